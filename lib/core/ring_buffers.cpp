// The DMA ring of a handle: where its buffers' memory comes from, how each slot is registered
// with the driver, and how slots and the whole ring are released.
//
// The driver writes into registered memory on its own schedule, so memory is freed only after
// the driver has let go of the slot: it answers the release (command 41), or the registration
// of another buffer in the slot (command 38), once no transfer touches the old memory any
// more. When the driver refuses either command it may still be writing there, so the memory
// is kept, leaked rather than handed back to the heap for the board to overwrite.

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/driver_command.h"
#include "core/ring_state.h"
#include "libqor.h"

namespace {

using namespace qor::abi;

constexpr uint32_t kPage = 4096;
constexpr uint32_t kModeMmap = 2;
constexpr uint32_t kModePersistent = 4;
constexpr uint32_t kQueryMode = 0xFFFFFFFFu;

int invalid(const char *text) {
    errno = EINVAL;
    qor_msg_perror(QOR_MSG_LIB_ERROR, text);
    return -1;
}

uint32_t round_up(uint64_t value, uint32_t granularity) {
    if (granularity == 0) return static_cast<uint32_t>(value);
    return static_cast<uint32_t>((value + granularity - 1) / granularity * granularity);
}

// The ring may not exceed the driver's maximum nor the handle's slot table.
int max_ring(QorDev *dev) {
    if (qor::is_dummy(dev)) return MAX_DMA_BUFFERS;
    uint32_t max = qor::get_u32(dev, QOR_CMD_GET_MAX_BUFFERS);
    return max > MAX_DMA_BUFFERS ? MAX_DMA_BUFFERS : static_cast<int>(max);
}

uint32_t mode_word(QorDev *dev, uint32_t value) {
    uint32_t word = value;
    qor::send_command(dev, {.code = QOR_CMD_BUFFER_MODE,
                            .in = &word,
                            .in_size = sizeof word,
                            .out = &word,
                            .out_size = sizeof word});
    return word;
}

int set_mode_bit(QorDev *dev, uint32_t bit, int on) {
    if (qor::is_dummy(dev)) return 0;
    uint32_t word = mode_word(dev, kQueryMode);
    word = on ? (word | bit) : (word & ~bit);
    return qor::send_command(dev, {.code = QOR_CMD_BUFFER_MODE,
                                   .in = &word,
                                   .in_size = sizeof word,
                                   .out = &word,
                                   .out_size = sizeof word});
}

// Memory the driver allocates and maps into the process; 0 when it has none.
uint64_t driver_memory(QorDev *dev, uint32_t size) {
    BufferDescriptor d{.address = 0, .index = 0, .size = size, .write_flag = 0, .reserved = 0};
    qor::send_command(dev, {.code = QOR_CMD_ALLOC_KERNEL_MEM,
                            .in = &d,
                            .in_size = sizeof d,
                            .out = &d,
                            .out_size = sizeof d});
    return d.address;
}

// Checks the arguments and the buffer mode; -1 after the report when the ring cannot be made.
int check_ring(QorDev *dev, int bufsize, int numbufs, bool caller_memory) {
    if (bufsize % 2 != 0)
        return invalid("qor_configure_ring_buffers: bufsize must be an even number of bytes\n");
    if (bufsize < 0) return invalid("qor_configure_ring_buffers: bufsize must not be negative\n");
    if (numbufs < 1)
        return invalid("qor_configure_ring_buffers: number of bufs must be at least 1\n");
    if (numbufs > max_ring(dev)) {
        invalid("qor_configure_ring_buffers: number of bufs exceeds maximum\n");
        qor_msg_perror(QOR_MSG_LIB_ERROR, "use qor_set_max_buffers to increase max\n");
        return -1;
    }
    dev->mmap_buffers = qor::is_dummy(dev) ? 0 : (mode_word(dev, kQueryMode) & kModeMmap) != 0;
    if (!dev->mmap_buffers) return 0;
    if (dev->buffer_granularity < kPage) dev->buffer_granularity = kPage;
    if (caller_memory)
        return invalid("qor_configure_ring_buffers: can't pass in user pointer when using mmap "
                       "kernel buffers\n");
    return 0;
}

// One block for the whole ring, each buffer fullbufsize bytes apart; false when no memory.
bool lay_out(QorDev *dev, int bufsize, int numbufs, unsigned char *memory,
             unsigned char **addresses) {
    dev->fullbufsize =
        round_up(static_cast<uint64_t>(static_cast<uint32_t>(bufsize)) + dev->header_size,
                 dev->buffer_granularity);
    uint64_t total = static_cast<uint64_t>(numbufs) * dev->fullbufsize;
    dev->totalsize = static_cast<uint32_t>(total);
    if (dev->base_buffer && !dev->mmap_buffers) qor_free(dev->base_buffer);
    dev->base_buffer = nullptr;
    unsigned char *block = memory;
    if (!block && total > 0 && total <= INT32_MAX) {
        dev->ring_buffers_allocated = 1;
        block = dev->mmap_buffers ? reinterpret_cast<unsigned char *>(
                                        static_cast<uintptr_t>(driver_memory(dev, dev->totalsize)))
                                  : qor_alloc(static_cast<int>(total));
        dev->base_buffer = block;
    }
    if (!block) {
        qor_msg_perror(QOR_MSG_LIB_ERROR, "Unable to allocate buffer memory\n");
        return false;
    }
    if (dev->header_offset < 0) block += dev->header_size;
    for (int i = 0; i < numbufs; ++i)
        addresses[i] = block + static_cast<size_t>(i) * dev->fullbufsize;
    dev->ring_buffers_allocated = !memory && !dev->mmap_buffers;
    return true;
}

// The driver's block as mapped into the process, its pages made present. The data of each
// buffer starts after its header when the header lies before the data, as the driver was
// told when the slots were registered.
int map_driver_block(QorDev *dev, int numbufs) {
    auto *base = static_cast<unsigned char *>(qor_map_dmamem(dev));
    if (!base) return -1;
    dev->base_buffer = base;
    size_t shift = dev->header_offset < 0 ? dev->header_size : 0;
    for (int i = 0; i < numbufs; ++i)
        qor::set_slot_address(dev, static_cast<uint32_t>(i),
                              base + shift + static_cast<size_t>(i) * dev->fullbufsize);
    for (uint32_t off = 0; off < dev->totalsize; off += kPage)
        base[off] = 0x5A;
    return 0;
}

int register_slot(QorDev *dev, int index, int size, int write_flag, unsigned char *address) {
    BufferDescriptor d{.address = reinterpret_cast<uintptr_t>(address),
                       .index = static_cast<uint32_t>(index),
                       .size = static_cast<uint32_t>(size),
                       .write_flag = static_cast<uint32_t>(write_flag),
                       .reserved = 0};
    if (dev->mmap_buffers) {
        int status = qor::send_command(dev, {.code = QOR_CMD_SET_MMAP_BUFFER,
                                             .in = &d,
                                             .in_size = sizeof d,
                                             .out = &d,
                                             .out_size = sizeof d});
        if (status != 0) {
            qor_msg(QOR_MSG_ANY_ERROR, "Unable to configure ring buffer\n");
            qor_msg(QOR_MSG_ANY_ERROR, "rc = %d\n", status);
        }
        return status;
    }
    return qor::send_command(dev, {.code = QOR_CMD_SET_BUFFER, .in = &d, .in_size = sizeof d}) ? -1
                                                                                               : 0;
}

} // namespace

extern "C" {

int qor_setup_ring_buffers(QorDev *dev, int bufsize, int numbufs, int write_flag,
                           unsigned char *memory, unsigned char **bufarray) {
    if (!dev) {
        qor_msg_perror(QOR_MSG_LIB_ERROR, "Invalid qor handle\n");
        return -1;
    }
    if (check_ring(dev, bufsize, numbufs, memory || bufarray) != 0) return -1;
    if (dev->ring_buffers_configured) qor_disable_ring_buffers(dev);
    dev->nextwbuf = 0;
    dev->donecount = 0;
    dev->ring_buffer_bufsize = static_cast<uint32_t>(bufsize);
    qor::set_ring_size(dev, static_cast<uint32_t>(numbufs));
    qor_set_direction(dev, write_flag != 0);
    dev->write_flag = static_cast<uint32_t>(write_flag);
    qor::set_u32(dev, QOR_CMD_SET_NUM_BUFFERS, static_cast<uint32_t>(numbufs));
    unsigned char **addresses = bufarray;
    unsigned char *laid_out[MAX_DMA_BUFFERS];
    if (!bufarray) {
        if (!lay_out(dev, bufsize, numbufs, memory, laid_out)) return -1;
        addresses = laid_out;
    }
    for (int i = 0; i < numbufs; ++i)
        if (qor_configure_ring_buffer(dev, i, bufsize, write_flag, addresses[i]) != 0) return -1;
    if (dev->mmap_buffers && map_driver_block(dev, numbufs) != 0) return -1;
    dev->ring_buffers_configured = 1;
    return 0;
}

int qor_configure_ring_buffers(QorDev *dev, int bufsize, int numbufs, int write_flag,
                               unsigned char **bufarray) {
    return qor_setup_ring_buffers(dev, bufsize, numbufs, write_flag, nullptr, bufarray);
}

int qor_configure_channel_ring_buffers(QorDev *dev, int bufsize, int numbufs, int write_flag,
                                       unsigned char **bufarray) {
    return qor_setup_ring_buffers(dev, bufsize, numbufs, write_flag, nullptr, bufarray);
}

int qor_configure_block_buffers_mem(QorDev *dev, int bufsize, int numbufs, int write_flag,
                                    int header_size, int header_before, unsigned char *memory) {
    if (!dev) return qor_setup_ring_buffers(dev, bufsize, numbufs, write_flag, memory, nullptr);
    if (header_before && header_size % static_cast<int>(kPage) != 0)
        header_size = static_cast<int>(round_up(static_cast<uint32_t>(header_size), kPage));
    dev->header_size = static_cast<uint32_t>(header_size);
    dev->header_offset = header_before ? -header_size : bufsize;
    return qor_setup_ring_buffers(dev, bufsize, numbufs, write_flag, memory, nullptr);
}

int qor_configure_block_buffers(QorDev *dev, int bufsize, int numbufs, int write_flag,
                                int header_size, int header_before) {
    return qor_configure_block_buffers_mem(dev, bufsize, numbufs, write_flag, header_size,
                                           header_before, nullptr);
}

int qor_configure_ring_buffer(QorDev *dev, int index, int size, int write_flag,
                              unsigned char *buffer) {
    if (!dev) return -1;
    if (index < 0 || index >= MAX_DMA_BUFFERS) {
        errno = EINVAL;
        std::fprintf(stderr, "invalid buffer index %d < 0 or >= MAX_DMA_BUFFERS (%d)\n", index,
                     MAX_DMA_BUFFERS);
        return -1;
    }
    QorRingBuffer &slot = dev->rb_control[index];
    // A slot configured again lets go of memory the library allocated for it before, once the
    // driver holds the new buffer in its place.
    unsigned char *previous = slot.owned ? dev->ring_buffers[index] : nullptr;
    slot.size = size;
    slot.write_flag = static_cast<signed char>(write_flag);
    if (buffer || dev->mmap_buffers) {
        slot.owned = 0;
        slot.allocated_size = dev->fullbufsize ? static_cast<int>(dev->fullbufsize) : size;
    } else {
        buffer = qor_alloc(size);
        if (!buffer) return -1;
        slot.owned = 1;
        slot.allocated_size = size;
    }
    qor::set_slot_address(dev, static_cast<uint32_t>(index), buffer);
    int status = register_slot(dev, index, size, write_flag, buffer);
    if (status != 0 && previous)
        qor_msg(QOR_MSG_LIB_ERROR,
                "qor_configure_ring_buffer: the driver did not take buffer %d; the memory it may "
                "still use is kept\n",
                index);
    else if (previous && previous != buffer)
        qor_free(previous);
    return status;
}

int qor_add_ring_buffer(QorDev *dev, int size, int write_flag, unsigned char *buffer) {
    if (!dev || dev->mmap_buffers) return -1;
    for (int i = 0; i < MAX_DMA_BUFFERS; ++i) {
        if (dev->ring_buffers[i]) continue;
        qor::set_ring_size(dev, qor::ring_size(dev) + 1);
        qor::set_u32(dev, QOR_CMD_SET_NUM_BUFFERS, qor::ring_size(dev));
        qor_configure_ring_buffer(dev, i, size, write_flag, buffer);
        return i;
    }
    return -1;
}

// A slot the driver would not release is cleared all the same, its memory kept; the result is
// then the driver's status. A channel that is no longer open holds nothing: closing a channel
// ends its transfers and lets go of all its buffers.
int qor_disable_ring_buffer(QorDev *dev, int index) {
    if (!dev || index < 0) return 0;
    unsigned char *buffer = qor::slot_address(dev, static_cast<uint32_t>(index));
    if (!buffer) return 0;
    int status = qor::set_u32(dev, QOR_CMD_FREE_BUFFER, static_cast<uint32_t>(index));
    if (status == kStatusNotOpen) status = 0;
    qor_msg(QOR_MSG_LIB_DEBUG, "free buf %d\n", index);
    if (status != 0) {
        qor_msg_printf_perror(QOR_MSG_LIB_ERROR,
                              "qor_disable_ring_buffer: the driver did not release buffer %d; its "
                              "memory is kept",
                              index);
    } else if (dev->rb_control[index].owned) {
        qor_msg(QOR_MSG_LIB_DEBUG, "free user buf %d\n", index);
        qor_free(buffer);
    }
    qor::set_slot_address(dev, static_cast<uint32_t>(index), nullptr);
    return status;
}

// The ring is marked gone first, so that a thread the driver releases from a wait meanwhile
// finds no ring. The block the buffers lie in is freed only when the driver let go of every
// one of them.
int qor_disable_ring_buffers(QorDev *dev) {
    if (!dev) return 0;
    uint32_t n = qor::ring_size(dev);
    qor::set_ring_size(dev, 0);
    int status = 0;
    for (int i = static_cast<int>(n) - 1; i >= 0; --i)
        if (int st = qor_disable_ring_buffer(dev, i); st != 0 && status == 0) status = st;
    dev->ring_buffers_configured = 0;
    dev->ring_buffers_allocated = 0;
    if (status != 0 && dev->base_buffer && !dev->mmap_buffers)
        qor_msg(QOR_MSG_LIB_ERROR,
                "qor_disable_ring_buffers: buffers still held by the driver; the ring's memory is "
                "kept\n");
    else if (dev->base_buffer && !dev->mmap_buffers)
        qor_free(dev->base_buffer);
    dev->base_buffer = nullptr;
    qor::set_u32(dev, QOR_CMD_SET_NUM_BUFFERS, 1);
    qor::set_u32(dev, QOR_CMD_RELEASE_BUFFERS, 1);
    return status;
}

int qor_set_buffer_size(QorDev *dev, uint32_t index, uint32_t size, uint32_t write_flag) {
    if (!dev) return -1;
    if (index >= MAX_DMA_BUFFERS || !dev->ring_buffers[index])
        return invalid("qor_set_buffer_size: Attempt to set size on unallocated buffer\n");
    if (size > static_cast<uint32_t>(dev->rb_control[index].allocated_size))
        return invalid("qor_set_buffer_size: Attempt to set size greater than allocated\n");
    dev->rb_control[index].size = static_cast<int>(size);
    BufferDescriptor d{
        .address = 0, .index = index, .size = size, .write_flag = write_flag, .reserved = 0};
    return qor::send_command(dev, {.code = QOR_CMD_SET_BUFFER, .in = &d, .in_size = sizeof d});
}

int qor_set_sgbuf(QorDev *dev, uint32_t index, uint32_t size, uint32_t write_flag) {
    qor_set_buffer_size(dev, index, size, write_flag);
    return 0;
}

uint32_t qor_get_total_bufsize(QorDev *dev, uint32_t bufsize, uint32_t header_size) {
    return round_up(static_cast<uint64_t>(bufsize) + header_size,
                    dev ? dev->buffer_granularity : 0);
}

int qor_allocated_size(QorDev *dev, int index) {
    if (!dev || index < 0 || static_cast<uint32_t>(index) >= qor::ring_size(dev)) return 0;
    return dev->rb_control[index].allocated_size;
}

void qor_set_buffer_granularity(QorDev *dev, uint32_t granularity) {
    if (dev) dev->buffer_granularity = granularity;
}

unsigned char **qor_buffer_addresses(QorDev *dev) { return dev ? dev->ring_buffers : nullptr; }

// Without a ring there is no slot to hand out.
uint32_t qor_next_writebuf_index(QorDev *dev) {
    uint32_t n = dev ? qor::ring_size(dev) : 0;
    if (n == 0) return 0;
    uint32_t index = dev->nextwbuf % n;
    dev->nextwbuf = (index + 1) % n;
    return index;
}

unsigned char *qor_next_writebuf(QorDev *dev) {
    if (!dev || qor::ring_size(dev) == 0) return nullptr;
    return qor::slot_address(dev, qor_next_writebuf_index(dev));
}

int qor_get_numbufs(QorDev *dev) {
    return dev ? static_cast<int>(qor::get_u32(dev, QOR_CMD_GET_NUMBUFS)) : 0;
}

int qor_get_max_buffers(QorDev *dev) {
    if (!dev) return 0;
    if (qor::is_dummy(dev)) return MAX_DMA_BUFFERS;
    return static_cast<int>(qor::get_u32(dev, QOR_CMD_GET_MAX_BUFFERS));
}

int qor_set_max_buffers(QorDev *dev, int max) {
    if (!dev) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_set_max_buffers\n");
    return qor::set_u32(dev, QOR_CMD_SET_MAX_BUFFERS, static_cast<uint32_t>(max));
}

int qor_get_kernel_buffers(QorDev *dev) {
    if (!dev || qor::is_dummy(dev)) return 0;
    return static_cast<int>(mode_word(dev, kQueryMode));
}

int qor_set_kernel_buffers(QorDev *dev, int value) {
    if (!dev) return -1;
    if (qor::is_dummy(dev)) return value;
    return static_cast<int>(mode_word(dev, static_cast<uint32_t>(value)));
}

int qor_get_mmap_buffers(QorDev *dev) {
    return qor_get_kernel_buffers(dev) & static_cast<int>(kModeMmap);
}

int qor_get_persistent_buffers(QorDev *dev) {
    return qor_get_kernel_buffers(dev) & static_cast<int>(kModePersistent);
}

int qor_set_mmap_buffers(QorDev *dev, int on) {
    return dev ? set_mode_bit(dev, kModeMmap, on) : -1;
}

int qor_set_persistent_buffers(QorDev *dev, int on) {
    return dev ? set_mode_bit(dev, kModePersistent, on) : -1;
}

void *qor_reserve_kernel_mem(QorDev *dev, int size) {
    if (!dev || qor::is_dummy(dev)) return nullptr;
    return reinterpret_cast<void *>(
        static_cast<uintptr_t>(driver_memory(dev, static_cast<uint32_t>(size))));
}

int qor_use_umem_lock(QorDev *dev, int method) {
    if (!dev) return -1;
    if (dev->ring_buffers_configured) {
        std::printf("Can't change umem lock method when ring buffers active");
        return 1;
    }
    qor_msg(QOR_MSG_LIB_DEBUG, "use umem lock %d ", method);
    int status = qor::set_u32(dev, QOR_CMD_SET_UMEM_LOCK, static_cast<uint32_t>(method));
    qor_msg(QOR_MSG_LIB_DEBUG, "returns %d\n", status);
    if (status != 0) {
        qor_msg(QOR_MSG_LIB_DEBUG, "Can't use Umem lock expect on solaris 2.8 or above\n");
        return status;
    }
    qor_msg(QOR_MSG_LIB_DEBUG, "Setting umem lock\n");
    return 0;
}

int qor_get_umem_lock(QorDev *dev) {
    if (!dev) return 0;
    int method = static_cast<int>(qor::get_u32(dev, QOR_CMD_GET_UMEM_LOCK));
    qor_msg(QOR_MSG_LIB_DEBUG, "Using lock returns %d\n", method);
    return method;
}

int qor_set_sglist(QorDev *dev, int index, void *list, int count) {
    if (!dev) return -1;
    SgListParam p{.list_address = reinterpret_cast<uintptr_t>(list),
                  .slot = static_cast<uint32_t>(index),
                  .count = static_cast<uint32_t>(count),
                  .reserved = {0, 0}};
    return qor::send_command(dev, {.code = QOR_CMD_SET_SGLIST, .in = &p, .in_size = sizeof p});
}

int qor_dump_sglist(QorDev *dev, int index) {
    return dev ? qor::set_u32(dev, QOR_CMD_DUMP_SGLIST, static_cast<uint32_t>(index)) : -1;
}

// The driver maps its ring memory into the process when it allocates it (command 27 answers
// with the process address), so the mapping is the block the ring was laid out in.
void *qor_map_dmamem(QorDev *dev) { return dev && dev->mmap_buffers ? dev->base_buffer : nullptr; }

int qor_unmap_dmamem(QorDev *) { return 0; }

void *qor_mapmem(QorDev *, uint32_t offset, uint32_t) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(offset));
}

} // extern "C"
