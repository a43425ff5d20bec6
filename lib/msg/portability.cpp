// A thin layer over the operating system: aligned memory for DMA buffers, sleeping and time,
// data files, directories and paths, console input with a time limit, running a command.

#include <dirent.h>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "libqor.h"

namespace {

constexpr int kPageSize = 4096;
constexpr int kPollMs = 10;

double dtime_start = 0.0; // shared by qor_dtime and qor_usec_busywait
double elapsed_start = 0.0;
bool elapsed_started = false;

int sleep_for(long sec, long nsec) {
    timespec ts{sec, nsec};
    return nanosleep(&ts, nullptr);
}

void replace_char(char *s, char from, char to) {
    if (!s) return;
    for (; *s; ++s)
        if (*s == from) *s = to;
}

bool stdin_has_input() {
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(STDIN_FILENO, &fds);
    timeval none{0, 0};
    return select(STDIN_FILENO + 1, &fds, nullptr, nullptr, &none) > 0;
}

ssize_t read_byte(char &c) {
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &c, 1);
    } while (got < 0 && errno == EINTR);
    return got;
}

// One line from the descriptor itself, a byte at a time, up to size - 1 characters, without
// its line end. Reading through stdio would pull the following lines into stdio's buffer,
// where the readiness check above cannot see them: the next call would time out with a line
// already typed. 0 at the end of input before any character.
int read_console_line(char *buf, int size) {
    int n = 0;
    char c = 0;
    ssize_t got = 0;
    while (n < size - 1 && (got = read_byte(c)) == 1 && c != '\n')
        buf[n++] = c;
    buf[n] = '\0';
    buf[std::strcspn(buf, "\r")] = '\0';
    return n > 0 || got == 1 ? 1 : 0;
}

} // namespace

extern "C" {

unsigned char *qor_alloc(int size) {
    if (size <= 0) return nullptr;
    void *p = nullptr;
    if (posix_memalign(&p, kPageSize, static_cast<size_t>(size)) != 0) return nullptr;
    auto *bytes = static_cast<unsigned char *>(p);
    // Touch every page so the memory is present before the board writes into it.
    for (int off = 0; off < size; off += kPageSize)
        bytes[off] = 0xA5;
    return bytes;
}

void qor_free(void *p) { std::free(p); }

void *qor_alloc_aligned(int size) {
    if (size <= 0) return nullptr;
    void *p = nullptr;
    return posix_memalign(&p, 512, static_cast<size_t>(size)) == 0 ? p : nullptr;
}

void qor_free_aligned(void *p) { std::free(p); }

double qor_timestamp(void) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

double qor_dtime(void) {
    double now = qor_timestamp();
    double delta = now - dtime_start;
    dtime_start = now;
    return delta;
}

double qor_elapsed(int reset) {
    double now = qor_timestamp();
    if (reset || !elapsed_started) {
        elapsed_start = now;
        elapsed_started = true;
    }
    return now - elapsed_start;
}

int qor_usec_busywait(uint32_t usec) {
    dtime_start = qor_timestamp();
    double total = 0.0;
    double limit = static_cast<double>(usec) * 1e-6;
    while (total < limit)
        total += qor_dtime();
    return 0;
}

int qor_usleep(int usec) { return sleep_for(usec / 1000000, (usec % 1000000) * 1000L); }

int qor_msleep(int msec) { return sleep_for(msec / 1000, (msec % 1000) * 1000000L); }

int qor_get_datestr(char *buf, int size) {
    if (!buf || size <= 0) return 0;
    time_t now = time(nullptr);
    tm local;
    char text[32] = "";
    if (localtime_r(&now, &local)) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    std::snprintf(buf, static_cast<size_t>(size), "%s", text);
    return 0;
}

int qor_open_datafile(const char *dir, const char *name, int for_write, int direct, int truncate) {
    char path[256];
    if (dir)
        std::snprintf(path, sizeof path, "%s/%s", dir, name ? name : "");
    else
        std::snprintf(path, sizeof path, "%s", name ? name : "");
    int flags = for_write ? O_RDWR | O_CREAT : O_RDONLY;
    if (for_write && truncate) flags |= O_TRUNC;
    // O_DIRECT needs block-aligned buffers and sizes the callers do not promise; O_SYNC gives
    // the unbuffered write-through the flag asks for on every file system.
    if (direct) flags |= O_SYNC;
    int fd = open(path, flags, 0777);
    if (fd < 0) {
        std::perror("Open");
        qor_msg(QOR_MSG_ANY_ERROR, "Failed to open %s for %s\n", path,
                for_write ? "write" : "read");
        return -1;
    }
    return fd;
}

int qor_read_datafile(int fd, void *buf, int size) {
    return static_cast<int>(read(fd, buf, static_cast<size_t>(size)));
}

int qor_write_datafile(int fd, const void *data, int size) {
    int n = static_cast<int>(write(fd, data, static_cast<size_t>(size)));
    if (n < 0) {
        std::printf("Write Error");
        std::printf("Error on file %d\n", fd);
    }
    return n;
}

int qor_close_datafile(int fd) { return close(fd); }

int qor_file_seek(int fd, uint64_t offset) {
    off_t pos = lseek(fd, static_cast<off_t>(offset), SEEK_SET);
    return pos == static_cast<off_t>(offset) ? 0 : 1;
}

int64_t qor_get_file_position(int fd) { return lseek(fd, 0, SEEK_CUR); }

int64_t qor_get_file_size(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : -1;
}

uint64_t qor_disk_free(const char *path) {
    struct statvfs vfs;
    if (!path || statvfs(path, &vfs) != 0) return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

void *qor_opendir(const char *path) { return path ? opendir(path) : nullptr; }

int qor_readdir(void *dir, char *name) {
    if (!dir) return 0;
    dirent *entry = readdir(static_cast<DIR *>(dir));
    if (!entry) return 0;
    std::snprintf(name, 256, "%s", entry->d_name);
    return 1;
}

int qor_closedir(void *dir) { return dir ? closedir(static_cast<DIR *>(dir)) : -1; }

int qor_access(char *path, int mode) {
    if (!path) return -1;
    qor_correct_slashes(path);
    return access(path, mode);
}

int qor_fwd_to_back(char *s) {
    replace_char(s, '/', '\\');
    return 0;
}

int qor_back_to_fwd(char *s) {
    replace_char(s, '\\', '/');
    return 0;
}

int qor_correct_slashes(char *s) { return qor_back_to_fwd(s); }

int qor_wait_for_console_input(char *buf, int msec, int size) {
    if (!buf || size <= 0) return 0;
    for (int waited = 0; waited < msec; waited += kPollMs) {
        if (stdin_has_input()) return read_console_line(buf, size);
        qor_msleep(kPollMs);
    }
    return 0;
}

int qor_wait_event_timeout(sem_t *sem, int msec) {
    for (int waited = 0;; waited += kPollMs) {
        if (sem_trywait(sem) == 0) return 0;
        if (waited >= msec) return 1;
        qor_msleep(kPollMs);
    }
}

int qor_system(const char *command) {
    int status = std::system(command);
    if (status == -1 || !WIFEXITED(status)) return -1;
    // The shell reports a command it could not run as status 127.
    return WEXITSTATUS(status);
}

} // extern "C"
