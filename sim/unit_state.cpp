#include "unit_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pci_config_space.h"

namespace qorsim {
namespace {

constexpr char kMagic[8] = {'Q', 'O', 'R', 'S', 'I', 'M', 'S', 'T'};

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string system_error(const std::string &what) { return what + ": " + std::strerror(errno); }

// Creates the directory (and its parents) for this user. A directory that exists must be ours
// and closed to others, so another user cannot plant or read a board's state.
bool ensure_private_dir(const std::string &dir, std::string *error) {
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = system_error("cannot create " + part);
            return false;
        }
    }
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = dir + " is not a directory";
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0) {
        *error = dir + " belongs to another user or is writable by others";
        return false;
    }
    return true;
}

// Why an existing file cannot be used as it is; empty when it can.
std::string check_file(int fd, uint32_t devid) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return "cannot be examined";
    if (static_cast<uint64_t>(st.st_size) != sizeof(StateData)) return "has the wrong size";
    StateHeader h;
    if (::pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return "cannot be read";
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return "is not a board state file";
    if (h.layout_version != kStateLayoutVersion || h.header_size != sizeof(StateHeader) ||
        h.file_size != sizeof(StateData))
        return "was made by another version";
    if (h.devid != devid) return "belongs to a board with another device id";
    return {};
}

StateData *map_file(int fd) {
    void *p = ::mmap(nullptr, sizeof(StateData), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<StateData *>(p);
}

void init_lock(pthread_mutex_t *m) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

// Writes a fresh power-on state to a temporary file and renames it over the old one, so no
// process ever maps a half-made file.
bool create_file(const std::string &path, uint32_t devid, int channels, std::string *error) {
    std::string tmp = path + ".new";
    Fd f{::open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (f.fd < 0 || ::ftruncate(f.fd, sizeof(StateData)) != 0) {
        *error = system_error("cannot create " + tmp);
        return false;
    }
    StateData *d = map_file(f.fd);
    if (!d) {
        *error = system_error("cannot map " + tmp);
        return false;
    }
    init_lock(&d->header.lock);
    program_pci_config(d->pci_config, devid);
    d->header.layout_version = kStateLayoutVersion;
    d->header.header_size = sizeof(StateHeader);
    d->header.file_size = sizeof(StateData);
    d->header.devid = devid;
    d->header.channels = static_cast<uint32_t>(channels);
    std::memcpy(d->header.magic, kMagic, sizeof kMagic);
    ::munmap(d, sizeof(StateData));
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = system_error("cannot rename " + tmp);
        return false;
    }
    return true;
}

} // namespace

std::string state_directory() {
    if (const char *dir = std::getenv("QORSIM_DIR"); dir && *dir) return dir;
    if (const char *run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
        return std::string(run) + "/qorsim";
    return "/tmp/qorsim-" + std::to_string(::geteuid());
}

std::unique_ptr<UnitState> UnitState::open(const std::string &dir, const std::string &name,
                                           uint32_t devid, int channels, std::string *error) {
    if (!ensure_private_dir(dir, error)) return nullptr;
    std::string path = dir + "/" + name + ".state";
    // One process at a time decides whether the file is good and recreates it if not.
    Fd guard{::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (guard.fd < 0 || ::flock(guard.fd, LOCK_EX) != 0) {
        *error = system_error("cannot lock " + path);
        return nullptr;
    }
    Fd f{::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
    std::string problem = f.fd >= 0 ? check_file(f.fd, devid) : std::string();
    if (f.fd < 0 || !problem.empty()) {
        if (f.fd >= 0)
            std::fprintf(stderr, "qorsim: state file %s %s; recreating it\n", path.c_str(),
                         problem.c_str());
        if (!create_file(path, devid, channels, error)) return nullptr;
        ::close(f.fd);
        f.fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    StateData *d = f.fd >= 0 ? map_file(f.fd) : nullptr;
    if (!d) {
        *error = system_error("cannot map " + path);
        return nullptr;
    }
    return std::unique_ptr<UnitState>(new UnitState(d));
}

UnitState::~UnitState() { ::munmap(data_, sizeof(StateData)); }

UnitState::Lock::Lock(pthread_mutex_t *m) : m_(m) {
    // The previous holder died inside a read-modify-write; the state it left is as good as
    // any register write torn by a crash, so take it over.
    if (pthread_mutex_lock(m_) == EOWNERDEAD) pthread_mutex_consistent(m_);
}

UnitState::Lock::~Lock() { pthread_mutex_unlock(m_); }

} // namespace qorsim
