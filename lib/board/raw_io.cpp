// The built-in store of record and playback: one plain file, "<base name>.raw", holding the
// images back to back. Reads and writes go on until the whole image has moved (a pipe or a
// signal may move it in pieces) and a short one is an error, never a success: a truncated file
// must not play stale memory as an image.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libdax.h"

namespace {

constexpr const char *kDefaultBase = "daxrecord";

// Bytes moved, stopping early only at the end of the file or on an error.
template <class Op> long move_all(Op op, long size) {
    long done = 0;
    while (done < size) {
        ssize_t n = op(done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Index 0 is the one place the store rewinds to; any other index carries on in order.
bool at_index(QorRawIo *io, int index) {
    if (!io || io->fd < 0) return false;
    return index != 0 || qor_raw_file_rewind(io->fd) == 0;
}

} // namespace

extern "C" {

void prepare_file_name(const char *base_name, char *name) {
    std::snprintf(name, QOR_RAW_NAME_SIZE, "%s.raw", base_name);
}

int qor_open_raw_input(const char *path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

// Recording replaces what the file held: a longer earlier recording would otherwise leave its
// tail behind, and a later playback would play those stale images too.
int qor_open_raw_output(const char *path) {
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

int64_t qor_raw_file_rewind(int fd) { return ::lseek(fd, 0, SEEK_SET); }

int qor_raw_io_init(QorRawIo *io, const char *base_name, int mode) {
    if (!io) return -1;
    std::snprintf(io->base_name, sizeof io->base_name, "%s", base_name ? base_name : kDefaultBase);
    prepare_file_name(io->base_name, io->file_name);
    io->fd = mode == 1 ? qor_open_raw_input(io->file_name) : qor_open_raw_output(io->file_name);
    if (io->fd >= 0) return 0;
    qor_msg(QOR_MSG_LIB_ERROR, "cannot open '%s': %s\n", io->file_name, std::strerror(errno));
    return -1;
}

int qor_raw_io_read(QorRawIo *io, int index, unsigned char *buffer, int *, int *, int *,
                    int *size) {
    if (!buffer || !size || *size < 0 || !at_index(io, index)) return -1;
    long got = move_all([&](long at, size_t n) { return ::read(io->fd, buffer + at, n); }, *size);
    if (got == *size) return 0;
    std::printf("Error: read %d bytes, should have been %d\n", static_cast<int>(got), *size);
    return -1;
}

int qor_raw_io_write(QorRawIo *io, int index, const unsigned char *image, int, int, int, int size) {
    if (!image || size < 0 || !at_index(io, index)) return -1;
    long put = move_all([&](long at, size_t n) { return ::write(io->fd, image + at, n); }, size);
    if (put == size) return 0;
    std::printf("Error: wrote %d bytes, should have been %d\n", static_cast<int>(put), size);
    return -1;
}

// The size from the file's status, so that the read position stays where it was.
int64_t qor_raw_io_get_size(QorRawIo *io) {
    struct stat st;
    if (!io || io->fd < 0 || ::fstat(io->fd, &st) != 0) return 0;
    return st.st_size;
}

void qor_raw_io_close(QorRawIo *io) {
    if (!io) return;
    if (io->fd >= 0) ::close(io->fd);
    std::free(io);
}

QorRawIo *new_raw_io(void) {
    auto *io = static_cast<QorRawIo *>(std::calloc(1, sizeof(QorRawIo)));
    if (!io) return nullptr;
    io->open_stream = qor_raw_io_init;
    io->read_image = qor_raw_io_read;
    io->write_image = qor_raw_io_write;
    io->close_stream = qor_raw_io_close;
    io->stream_size = qor_raw_io_get_size;
    io->fd = -1;
    std::snprintf(io->base_name, sizeof io->base_name, "%s", kDefaultBase);
    return io;
}

} // extern "C"
