// The driver ABI: what the library and whatever stands in the driver's place (a kernel driver,
// or the virtual board in sim/) agree on. The request block, the command codes with their
// parameter sizes, the shared parameter layouts and the Linux character-device ioctls live
// here and nowhere else; the virtual board includes this header and nothing else of the
// library. Everything is little-endian and laid out byte for byte.
#pragma once

#include <sys/ioctl.h>

#include <cstddef>
#include <cstdint>

namespace qor::abi {

// The 40-byte block that frames every driver command; the same block travels to the driver
// and back. The parameter memory stays the caller's: the driver copies in from in_ptr and out
// to out_ptr, at most out_size bytes, and stores the count in bytes_returned.
struct RequestBlock {
    uint32_t tag;  // the handle's channel; fd for commands 29 and 30 and the raw form
    uint32_t code; // command number, 0 to 1023
    uint32_t in_size;
    uint32_t out_size;
    uint32_t bytes_returned; // 0 on the way in
    uint16_t unit;
    uint16_t channel;
    uint64_t in_ptr;
    uint64_t out_ptr;
};
static_assert(sizeof(RequestBlock) == 40);
static_assert(offsetof(RequestBlock, tag) == 0);
static_assert(offsetof(RequestBlock, code) == 4);
static_assert(offsetof(RequestBlock, in_size) == 8);
static_assert(offsetof(RequestBlock, out_size) == 12);
static_assert(offsetof(RequestBlock, bytes_returned) == 16);
static_assert(offsetof(RequestBlock, unit) == 20);
static_assert(offsetof(RequestBlock, channel) == 22);
static_assert(offsetof(RequestBlock, in_ptr) == 24);
static_assert(offsetof(RequestBlock, out_ptr) == 32);

// A command word names a command with its parameter size and direction in one value.
constexpr uint32_t kCodeMask = 0x3ff;
constexpr uint32_t kSizeShift = 10;
constexpr uint32_t kSizeMask = 0x3fff;
constexpr uint32_t kGetFlag = 1u << 24; // the driver writes the parameter back
constexpr uint32_t kSetFlag = 1u << 25; // the driver reads the parameter
constexpr uint32_t kMaxCode = 1023;

constexpr uint32_t word_code(uint32_t word) { return word & kCodeMask; }
constexpr uint32_t word_size(uint32_t word) { return (word >> kSizeShift) & kSizeMask; }
constexpr uint32_t command_word(uint32_t code, uint32_t size, uint32_t flags) {
    return code + (size << kSizeShift) + flags;
}

// Register request: commands 14, 15, 49, 50, 58, 59, 64, 65, 93, 94, 129, 130, 144, 181, 182,
// 187 to 190, 212 and 213.
struct RegRequest {
    uint64_t value;   // datum written, or read back in the low 32 bits
    uint32_t address; // register descriptor, PCI configuration offset or selector
    uint32_t extra;   // commands 187 to 190, 212 and 213 only
};
static_assert(sizeof(RegRequest) == 16);
static_assert(offsetof(RegRequest, address) == 8 && offsetof(RegRequest, extra) == 12);

// Buffer descriptor: commands 27, 38 and 169.
struct BufferDescriptor {
    uint64_t address; // user address of the buffer, or 0
    uint32_t index;   // ring slot
    uint32_t size;
    uint32_t write_flag;
    uint32_t reserved;
};
static_assert(sizeof(BufferDescriptor) == 24);
static_assert(offsetof(BufferDescriptor, index) == 8 && offsetof(BufferDescriptor, size) == 12);

// Serial receive parameter: command 30.
struct SerialReceiveParam {
    uint32_t serial_channel;
    uint32_t max_bytes;
    uint32_t reserved[2];
};
static_assert(sizeof(SerialReceiveParam) == 16);

// Serial send parameter: command 29; in_size is byte_count + 16.
constexpr uint32_t kSerialSendMax = 2048;
struct SerialSendParam {
    uint32_t serial_channel;
    uint32_t byte_count;
    uint32_t flags; // always 2
    uint32_t reserved;
    uint8_t data[kSerialSendMax];
};
static_assert(offsetof(SerialSendParam, data) == 16);

// Mezzanine id parameter: commands 184 and 185; the driver copies the descriptor from or to
// the address.
struct MezzIdParam {
    uint64_t descriptor_address;
    uint32_t reserved[2];
};
static_assert(sizeof(MezzIdParam) == 16);

// The mezzanine board identity the address of a MezzIdParam points to (the handle's mezz).
struct MezzDescriptor {
    int32_t id;               // 0xFFFF = not read yet, -1 = the read-out failed
    int32_t n_extended_words; // -1 = none
    int32_t extended_rev;
    uint32_t extended_data[32];
};
static_assert(sizeof(MezzDescriptor) == 140);

// Scatter-gather list of a ring slot: command 71.
struct SgListParam {
    uint64_t list_address;
    uint32_t slot;
    uint32_t count;
    uint32_t reserved[2];
};
static_assert(sizeof(SgListParam) == 24);

// Completion time of a buffer: command 87 (the buffer number goes in, all three come back).
struct TimestampParam {
    uint32_t number;
    uint32_t seconds;
    uint32_t microseconds;
};
static_assert(sizeof(TimestampParam) == 12);

// A pair of 32-bit answers: the reference time (91, seconds and microseconds) and the buffer
// byte count (102, the count and a second word).
struct WordPair {
    uint32_t first;
    uint32_t second;
};
static_assert(sizeof(WordPair) == 8);

// FPGA load request: command 197. The board reads count bytes of configuration stream from
// the caller's address and answers in mode_status: 0 when the FPGA took the stream, 22 when
// it refused it. The mode going in says where the stream came from: 0 the host's file, 1 the
// board's own PROM.
struct FpgaLoadParam {
    uint64_t address;
    uint32_t mode_status;
    uint32_t count;
    uint32_t reserved[2];
};
static_assert(sizeof(FpgaLoadParam) == 24);
static_assert(offsetof(FpgaLoadParam, mode_status) == 8 && offsetof(FpgaLoadParam, count) == 12);
constexpr uint32_t kFpgaRefused = 22;

// Size of the per-channel slot that holds the camera configuration record (31, 32) and of the
// FPGA file name slots (140, 141, 170, 171).
constexpr uint32_t kConfigSlotSize = 4096;
constexpr uint32_t kBitpathSize = 128;

// The driver version text (command 142) that matches this library.
constexpr char kDriverVersion[] = "5.4.1.5";

// Parameter size of a command whose size depends on the call (29 in, 30 out).
constexpr int kVariableSize = -1;

// clang-format off
#define QOR_DRIVER_COMMANDS(X) \
    X(10, QOR_CMD_SET_DEBUG, 4, 0) \
    X(11, QOR_CMD_GET_DEBUG, 0, 4) \
    X(14, QOR_CMD_REG_WRITE, 16, 0) \
    X(15, QOR_CMD_REG_READ, 16, 16) \
    X(21, QOR_CMD_SET_LOAD_MODE, 4, 0) \
    X(27, QOR_CMD_ALLOC_KERNEL_MEM, 24, 24) \
    X(29, QOR_CMD_SERIAL_SEND, kVariableSize, 0) \
    X(30, QOR_CMD_SERIAL_RECEIVE, 16, kVariableSize) \
    X(31, QOR_CMD_SET_DEPENDENT, 4096, 0) \
    X(32, QOR_CMD_GET_DEPENDENT, 0, 4096) \
    X(33, QOR_CMD_GET_DEVICE_ID, 0, 4) \
    X(34, QOR_CMD_SET_READ_TIMEOUT, 4, 0) \
    X(35, QOR_CMD_SET_WRITE_TIMEOUT, 4, 0) \
    X(36, QOR_CMD_GET_DONE_COUNT, 0, 4) \
    X(37, QOR_CMD_SET_NUM_BUFFERS, 4, 0) \
    X(38, QOR_CMD_SET_BUFFER, 24, 0) \
    X(39, QOR_CMD_START_BUFFERS, 4, 0) \
    X(40, QOR_CMD_WAIT_BUFFERS, 4, 4) \
    X(41, QOR_CMD_FREE_BUFFER, 4, 0) \
    X(42, QOR_CMD_STOP_BUFFERS, 4, 0) \
    X(44, QORG_BYTECOUNT, 0, 4) \
    X(45, QOR_CMD_SET_DONE_COUNT, 4, 0) \
    X(47, QOR_CMD_GET_TIMEOUTS, 0, 4) \
    X(48, QOR_CMD_GET_TRACE, 0, 4096) \
    X(49, QOR_CMD_SET_START_DMA_REG, 16, 0) \
    X(50, QOR_CMD_SET_END_DMA_REG, 16, 0) \
    X(55, QOR_CMD_GET_READ_TIMEOUT, 0, 4) \
    X(56, QOR_CMD_GET_WRITE_TIMEOUT, 0, 4) \
    X(57, QOR_CMD_SET_EODMA_INT, 4, 0) \
    X(58, QOR_CMD_SERIAL_WAIT, 16, 16) \
    X(59, QOR_CMD_SET_STATSIG, 16, 0) \
    X(60, QOR_CMD_GET_OVERFLOW, 0, 4) \
    X(61, QOR_CMD_SET_AUTODIR, 4, 0) \
    X(62, QOR_CMD_SET_FIRSTFLUSH, 4, 0) \
    X(64, QORG_CONFIG, 16, 16) \
    X(65, QORS_CONFIG, 16, 0) \
    X(71, QOR_CMD_SET_SGLIST, 24, 0) \
    X(73, QORG_TIMECOUNT, 0, 4) \
    X(77, QOR_CMD_SET_START_ACTION, 4, 0) \
    X(78, QOR_CMD_SET_END_ACTION, 4, 0) \
    X(79, QOR_CMD_RESET_COUNTS, 4, 0) \
    X(80, QOR_CMD_RESET_SERIAL, 4, 0) \
    X(82, QOR_CMD_ENABLE_EVENT, 4, 0) \
    X(83, QOR_CMD_DISABLE_EVENT, 4, 0) \
    X(84, QOR_CMD_WAIT_EVENT_ONCE, 4, 0) \
    X(85, QOR_CMD_WAIT_EVENT, 4, 0) \
    X(87, QOR_CMD_GET_TIMESTAMP, 12, 12) \
    X(88, QOR_CMD_SET_TIMEOUT_ACTION, 4, 0) \
    X(89, QOR_CMD_GET_TIMEOUT_GOODBITS, 0, 4) \
    X(91, QOR_CMD_GET_REFTIME, 0, 8) \
    X(93, QOR_REG_OR, 16, 16) \
    X(94, QOR_REG_AND, 16, 16) \
    X(95, QOR_CMD_GET_GOODBITS, 0, 4) \
    X(96, QOR_CMD_SET_BURST_ENABLE, 4, 0) \
    X(97, QOR_CMD_GET_BURST_ENABLE, 0, 4) \
    X(98, QOR_CMD_GET_FIRSTFLUSH, 0, 4) \
    X(100, QOR_CMD_SYNC_FOR_DEVICE, 12, 0) \
    X(101, QOR_CMD_SYNC_FOR_CPU, 12, 0) \
    X(102, QORG_BUFBYTECOUNT, 0, 8) \
    X(103, QOR_CMD_DO_TIMEOUT, 4, 0) \
    X(104, QOR_CMD_REF_TIMESTAMP, 4, 0) \
    X(105, QOR_CMD_SET_CONTINUOUS, 4, 0) \
    X(106, QOR_CMD_SET_DATAPATH, 4, 0) \
    X(107, QOR_CMD_RESET_EVENT_COUNTER, 4, 0) \
    X(108, QOR_CMD_DUMP_SGLIST, 4, 0) \
    X(109, QOR_CMD_GET_TODO, 0, 4) \
    X(110, QOR_CMD_RESUME, 4, 0) \
    X(111, QOR_CMD_SET_TIMETYPE, 4, 0) \
    X(113, QOR_CMD_SET_MAX_BUFFERS, 4, 0) \
    X(114, QOR_CMD_GET_MAX_BUFFERS, 0, 4) \
    X(115, QOR_CMD_WRITE_PIO, 4096, 0) \
    X(120, QOR_CMD_GET_DRIVERTYPE, 0, 4) \
    X(121, QOR_CMD_SET_DRIVERTYPE, 4, 0) \
    X(122, QOR_CMD_BUFFER_MODE, 4, 4) \
    X(123, QOR_CMD_SET_ABORTINTR, 4, 0) \
    X(127, QOR_CMD_SET_UMEM_LOCK, 4, 0) \
    X(128, QOR_CMD_GET_UMEM_LOCK, 0, 4) \
    X(129, QOR_CMD_SET_RCI_CHAN, 16, 0) \
    X(130, QOR_CMD_GET_RCI_CHAN, 16, 16) \
    X(140, QOR_CMD_SET_BITPATH, 128, 0) \
    X(141, QOR_CMD_GET_BITPATH, 0, 128) \
    X(142, QOR_CMD_GET_DRIVER_VERSION, 0, 128) \
    X(143, QOR_CMD_GET_DRIVER_BUILDID, 0, 128) \
    X(144, QOR_CMD_SET_WAITCHAR, 16, 0) \
    X(146, QOR_CMD_GET_MAPPABLE_SIZE, 0, 4) \
    X(147, QOR_CMD_SET_DIRECTION, 4, 0) \
    X(150, QOR_CMD_SET_MERGE, 16, 0) \
    X(152, QOR_CMD_SET_FVAL_DONE, 1, 0) \
    X(153, QOR_CMD_GET_FVAL_DONE, 0, 1) \
    X(154, QOR_CMD_GET_XFER_SIZE, 4, 4) \
    X(156, QOR_CMD_RELEASE_BUFFERS, 4, 0) \
    X(158, QOR_CMD_GET_SERIAL_SPACE, 0, 4) \
    X(159, QOR_CMD_USER_DMA_WAKEUP, 4, 0) \
    X(160, QOR_CMD_HAD_USER_DMA_WAKEUP, 0, 4) \
    X(161, QOR_CMD_GET_WAIT_STATUS, 0, 4) \
    X(162, QOR_CMD_CLEAR_WAIT_STATUS, 0, 4) \
    X(163, QOR_CMD_SET_TIMEOUT_OK, 4, 0) \
    X(164, QOR_CMD_GET_TIMEOUT_OK, 0, 4) \
    X(169, QOR_CMD_SET_MMAP_BUFFER, 24, 24) \
    X(170, QOR_CMD_SET_MEZZ_BITPATH, 128, 0) \
    X(171, QOR_CMD_GET_MEZZ_BITPATH, 0, 128) \
    X(172, QOR_CMD_GET_DMA_INFO, 0, 4456) \
    X(178, QOR_CMD_SET_IGNORE_SIGNALS, 4, 0) \
    X(179, QOR_CMD_SET_TRACE_REGS, 4, 0) \
    X(181, QOR_REG_BIT_CLEARSET, 16, 0) \
    X(182, QOR_REG_BIT_SETCLEAR, 16, 0) \
    X(184, QOR_CMD_SET_MEZZ_ID, 16, 0) \
    X(185, QOR_CMD_GET_MEZZ_ID, 16, 16) \
    X(186, QOR_CMD_GET_NUMBUFS, 0, 4) \
    X(187, QOR_CMD_SET_READ_START_ACTION, 16, 0) \
    X(188, QOR_CMD_SET_READ_END_ACTION, 16, 0) \
    X(189, QOR_CMD_SET_WRITE_START_ACTION, 16, 0) \
    X(190, QOR_CMD_SET_WRITE_END_ACTION, 16, 0) \
    X(191, QOR_CMD_SET_READ_START_WORD, 4, 0) \
    X(192, QOR_CMD_SET_READ_END_WORD, 4, 0) \
    X(193, QOR_CMD_SET_WRITE_START_WORD, 4, 0) \
    X(194, QOR_CMD_SET_WRITE_END_WORD, 4, 0) \
    X(197, QOR_CMD_LOAD_FPGA, 24, 24) \
    X(200, QOR_CMD_SET_SYNC_INTERVAL, 4, 0) \
    X(208, QOR_CMD_GET_MAPPABLE_SIZE_2, 0, 4) \
    X(209, QOR_CMD_SET_DIRECTION_BIT, 4, 0) \
    X(210, QOR_CMD_SET_INTR_MASK, 4, 0) \
    X(211, QOR_CMD_GET_INTR_MASK, 0, 4) \
    X(212, QOR_CMD_IND2_WRITE, 16, 16) \
    X(213, QOR_CMD_IND2_READ, 16, 16) \
    X(220, QOR_CMD_INC_TIMEOUT, 4, 0)
// clang-format on

enum Command : uint32_t {
#define QOR_ABI_ENUM(code, name, in, out) name = code,
    QOR_DRIVER_COMMANDS(QOR_ABI_ENUM)
#undef QOR_ABI_ENUM
};

struct CommandInfo {
    uint32_t code;
    const char *name;
    int in_size;  // bytes the driver reads, 0 = none, kVariableSize = set by the call
    int out_size; // bytes the driver may write back
};

inline constexpr CommandInfo kCommands[] = {
#define QOR_ABI_INFO(code, name, in, out) {code, #name, in, out},
    QOR_DRIVER_COMMANDS(QOR_ABI_INFO)
#undef QOR_ABI_INFO
};

// The table entry of a command code, or null for a code no driver knows.
constexpr const CommandInfo *find_command(uint32_t code) {
    for (const CommandInfo &c : kCommands)
        if (c.code == code) return &c;
    return nullptr;
}

// Driver status: 0 is success; failures are negative, the negated system error number that
// describes them, so the library can set errno from a status and report it.
constexpr int kStatusIo = -5;            // EIO: the command failed on the board
constexpr int kStatusNotOpen = -9;       // EBADF: no open connection by that number
constexpr int kStatusNoDevice = -19;     // ENODEV: no such unit or channel
constexpr int kStatusInvalid = -22;      // EINVAL: malformed request or parameter
constexpr int kStatusNotSupported = -95; // EOPNOTSUPP: a command this driver does not know
constexpr int kStatusInterrupted = -4;   // EINTR: a blocking wait was released

// DMA channels of a board by device id, as the driver reports them to the library and the
// virtual board models them. 0 marks the boards whose count the library reads from the name of
// the PROM configuration file; every id not listed has one channel.
constexpr int kChannelsFromProm = 0;
constexpr int dma_channels_for_id(uint32_t id) {
    switch (id) {
    case 57:
    case 148:
    case 149:
    case 155:
        return 2;
    case 52:
    case 145:
    case 147:
    case 159:
        return 3;
    case 17:
    case 18:
    case 19:
    case 22:
    case 33:
    case 34:
    case 35:
    case 38:
    case 48:
    case 74:
    case 144:
    case 146:
        return 4;
    case 39:
    case 65:
    case 69:
    case 81:
    case 151:
    case 152:
    case 154:
    case 160:
    case 161:
    case 162:
        return 16;
    case 156:
        return 32;
    case 32:
    case 153:
        return 34;
    case 64:
    case 68:
    case 70:
    case 71:
    case 76:
    case 78:
    case 80:
        return kChannelsFromProm;
    default:
        return 1;
    }
}

// Linux character device: one node per unit and channel (/dev/dax0, /dev/dax0_1). Opening the
// node reaches the unit; the channel is then opened and closed explicitly, as on every
// platform, and each command travels as one ioctl carrying the request block.
constexpr unsigned long kIoctlOpenChannel = _IOW('q', 1, uint64_t);
constexpr unsigned long kIoctlCloseChannel = _IO('q', 2);
constexpr unsigned long kIoctlRequest = _IOWR('q', 3, RequestBlock);

} // namespace qor::abi
