// A bitfile held for loading: read from an open file or from memory through one read
// position, so the header parser works the same on both. Arrays are plain heap memory, as the
// buffer is a C record the caller may destroy with qor_bitfile_destroy only.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/bitfile_internal.h"
#include "libqor.h"

namespace qor::bitfile {

// Holds a bitfile either as an open descriptor or as a heap array, and serves reads, seeks and
// size queries from whichever is active. A descriptor counts only while is_file is set and fd is
// not negative; otherwise data, size and position are used. Loading a file opens it, copies it
// whole into the array, closes it and then parses the header from memory, which leaves config_data
// pointing into data. A record must go through qor_bitfile_init before other calls, because they
// close fd and free the pointers they find. The list functions at the end collect headers and size
// one buffer for them all.
int open_regular(const char *path, int64_t *size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    *size = st.st_size;
    return fd;
}

} // namespace qor::bitfile

namespace {

char *copy_name(const char *path) {
    size_t n = std::strlen(path) + 1;
    char *name = static_cast<char *>(std::malloc(n));
    if (name) std::memcpy(name, path, n);
    return name;
}

void set_name(QorFpgaFile *b, const char *path) {
    std::free(b->filename);
    b->filename = copy_name(path);
}

int allocate_or_report(QorFpgaFile *b, int size) {
    if (qor_bitfile_allocate(b, size) == 0) return 0;
    qor_msg(QOR_MSG_ANY_ERROR, "qor_bitfile_load_file: Unable to allocate %d bytes\n", size);
    return -1;
}

// Reads until count bytes or the end of the file; the count read, or -1 on an error.
int read_fd(int fd, unsigned char *dst, int count) {
    // A single read may return fewer bytes than asked, so the loop continues from done until count
    // is met or the file ends.
    int done = 0;
    while (done < count) {
        ssize_t n = ::read(fd, dst + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // An error after some bytes have arrived is reported as a short count, so callers compare
        // the result with the count they wanted.
        if (n < 0) return done ? done : -1;
        if (n == 0) break;
        done += static_cast<int>(n);
    }
    return done;
}

// The whole open file into the array; false with the message when it cannot be.
bool read_whole(QorFpgaFile *b, int fd, int64_t size) {
    // Sizes and positions in the record are int, so a longer file cannot be represented.
    if (size > INT_MAX) {
        qor_msg(QOR_MSG_ANY_ERROR, "qor_bitfile_load_file: Unable to allocate %lld bytes\n",
                static_cast<long long>(size));
        return false;
    }
    int bytes = static_cast<int>(size);
    // The block only grows here: with 5000 bytes allocated, a 3000-byte file reuses it and just
    // sets size to 3000.
    if (b->allocated < bytes && allocate_or_report(b, bytes) != 0) return false;
    if (read_fd(fd, b->data, bytes) != bytes) {
        qor_msg(QOR_MSG_ANY_ERROR, "qor_bitfile_load_file: Unable to read all %d bytes\n", bytes);
        return false;
    }
    b->size = bytes;
    b->position = 0;
    return true;
}

} // namespace

extern "C" {

void qor_bitfile_init(QorFpgaFile *b) {
    std::memset(b, 0, sizeof *b);
    // Zero is a valid descriptor, so the cleared record needs -1 to mean that no file is open.
    b->fd = -1;
}

int qor_bitfile_open_file(QorFpgaFile *b, const char *path, int mode) {
    if (!b || !path) return -1;
    qor_bitfile_close_file(b);
    int fd = qor_open_datafile(nullptr, path, 0, mode, 0);
    if (fd < 0) return -1;
    b->fd = fd;
    b->is_file = 1;
    set_name(b, path);
    return 0;
}

int qor_bitfile_close_file(QorFpgaFile *b) {
    if (b->fd >= 0) qor_close_datafile(b->fd);
    // Resetting fd makes a second close harmless and sends later reads to the array.
    b->fd = -1;
    b->is_file = 0;
    return 0;
}

void qor_bitfile_destroy(QorFpgaFile *b) {
    if (!b) return;
    qor_bitfile_close_file(b);
    std::free(b->data);
    std::free(b->filename);
    // config_data points into data, so it is cleared with it and never freed itself.
    b->data = b->config_data = nullptr;
    b->filename = nullptr;
    b->size = b->allocated = b->position = b->config_size = 0;
}

int qor_bitfile_allocate(QorFpgaFile *b, int size) {
    if (!b || size < 0) return -1;
    // An exact match keeps the block with its old contents; only a new block starts zeroed.
    if (size == b->allocated && (b->data || size == 0)) return 0;
    unsigned char *fresh = nullptr;
    if (size > 0) {
        fresh = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(size), 1));
        if (!fresh) return -1;
    }
    // The old block goes only once the new one exists, so a failed allocation leaves the record
    // unchanged. Its contents are not carried over.
    std::free(b->data);
    b->data = fresh;
    b->allocated = size;
    b->config_data = nullptr;
    b->config_size = 0;
    // Shrinking pulls both marks inside the new block: size 100 and position 80 both become 40
    // when 40 bytes are allocated.
    if (b->size > size) b->size = size;
    if (b->position > b->size) b->position = b->size;
    return 0;
}

int qor_bitfile_load_array(QorFpgaFile *b, const unsigned char *bytes, int size) {
    if (!b || (!bytes && size > 0) || size < 0) return -1;
    if (allocate_or_report(b, size) != 0) return -1;
    if (size > 0) std::memcpy(b->data, bytes, static_cast<size_t>(size));
    b->size = size;
    b->position = 0;
    b->is_file = 0;
    return 0;
}

int qor_bitfile_load_file(QorFpgaFile *b, const char *path) {
    if (!b || !path) return -1;
    qor_bitfile_close_file(b);
    int64_t file_size = 0;
    int fd = qor::bitfile::open_regular(path, &file_size);
    if (fd < 0) {
        qor_msg(QOR_MSG_ANY_ERROR, "qor_bitfile_load_file: Unable to open file %s\n", path);
        return -1;
    }
    b->fd = fd;
    b->is_file = 1;
    set_name(b, path);
    bool read = read_whole(b, fd, file_size);
    // Closing clears is_file, which is what makes the header parser below read from the array
    // instead of the descriptor.
    qor_bitfile_close_file(b);
    // A reused block does not pass through qor_bitfile_allocate, so the previous stream's pointer
    // and length must be dropped here.
    b->config_data = nullptr;
    b->config_size = 0;
    if (!read) return -1;
    // The header is parsed from the bytes just read, so what is loaded is what was checked
    // even when the file changes on disk meanwhile.
    int offset = qor_get_bitfile_header(b, &b->header);
    // Parsing zeroes the header first, so the path is stored afterwards, even when the parse
    // failed.
    std::snprintf(b->header.filename, sizeof b->header.filename, "%s", path);
    if (offset < 0) return -1;
    b->config_data = b->data + offset;
    // The parser has checked that data_size fits in the bytes after the header: with 1000 bytes
    // and an offset of 100, it is at most 900.
    b->config_size = static_cast<int>(b->header.data_size);
    return 0;
}

int qor_bitfile_read(QorFpgaFile *b, void *dst, int count) {
    if (!b || !dst || count <= 0) return 0;
    if (b->is_file && b->fd >= 0) return read_fd(b->fd, static_cast<unsigned char *>(dst), count);
    int n = b->size - b->position;
    if (n > count) n = count;
    if (n <= 0) return 0;
    std::memcpy(dst, b->data + b->position, static_cast<size_t>(n));
    b->position += n;
    return n;
}

int qor_bitfile_seek(QorFpgaFile *b, int offset) {
    if (b->is_file && b->fd >= 0) {
        if (offset >= 0) qor_file_seek(b->fd, static_cast<uint64_t>(offset));
        return qor_bitfile_tell(b);
    }
    // An offset equal to size is allowed and means the end; one outside the range leaves the
    // position as it was.
    if (offset >= 0 && offset <= b->size) b->position = offset;
    return b->position;
}

int qor_bitfile_tell(QorFpgaFile *b) {
    if (b->is_file && b->fd >= 0) return static_cast<int>(qor_get_file_position(b->fd));
    return b->position;
}

int qor_bitfile_size(QorFpgaFile *b) {
    if (b->is_file && b->fd >= 0) {
        int64_t size = qor_get_file_size(b->fd);
        return size > INT_MAX ? INT_MAX : static_cast<int>(size);
    }
    return b->size;
}

void bf_init(QorFpgaFileList *list) {
    list->count = 0;
    list->entries = nullptr;
}

void bf_destroy(QorFpgaFileList *list) {
    std::free(list->entries);
    bf_init(list);
}

int bf_add_entry(QorFpgaFileList *list, const QorFpgaFileHeader *header) {
    size_t n = static_cast<size_t>(list->count) + 1;
    // Growing may move the array, so pointers to earlier entries do not survive an add. On failure
    // the old array and count stay valid.
    void *grown = std::realloc(list->entries, n * sizeof *list->entries);
    if (!grown) return -1;
    list->entries = static_cast<QorFpgaFileHeader *>(grown);
    list->entries[list->count++] = *header;
    return 0;
}

void bfh_init(QorFpgaFileHeader *header) { std::memset(header, 0, sizeof *header); }

int bf_allocate_max_buffer(QorFpgaFileList *list, QorFpgaFile *b) {
    int largest = 0;
    for (int i = 0; i < list->count; ++i)
        if (list->entries[i].file_size > largest) largest = list->entries[i].file_size;
    // Sizing for the largest entry up front lets successive loads share one block; an empty list
    // asks for zero bytes.
    return qor_bitfile_allocate(b, largest);
}

} // extern "C"
