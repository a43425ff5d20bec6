// PCI configuration space access and the configuration reload. Reloading the bus-interface
// chip's configuration returns the board's PCI header to its power-on values, which leaves the
// board unreachable until the words the system firmware programmed (address decoders, command
// register, interrupt line) are written back; so both reload forms save the header first and
// restore it afterwards.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "abi/register_map.h"
#include "core/driver_command.h"

namespace {

using qor::abi::RegRequest;

// Offsets are in bytes and name 32-bit words, so the last word starts at 60 and the count is 60 /
// 4 + 1 = 16 words, 64 bytes in all.
constexpr uint32_t kLastOffset = 60;
constexpr uint32_t kWords = kLastOffset / 4 + 1;
// The word whose cache-line byte shows whether the restore reached the board.
constexpr uint32_t kCheckedOffset = 12;

// The saved header. The word at byte offset 4 * i sits in w[i], so offset 12 is w[3].
struct Words {
    uint32_t w[kWords];
};

// Saved files are made fresh and never through a link someone left in the directory.
FILE *create_save_file(const char *name) {
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE *f = ::fdopen(fd, "wb");
    // Once fdopen succeeds, the stream owns the descriptor and fclose releases both; only when it
    // fails must the descriptor be closed here.
    if (!f) ::close(fd);
    return f;
}

// Bytes go out lowest first whatever the host's byte order, so 0x12345678 is stored as 78 56 34
// 12.
void append_word(FILE *f, uint32_t word) {
    unsigned char bytes[4] = {
        static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
        static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
    std::fwrite(bytes, 1, sizeof bytes, f);
}

// Configuration access for the library form, which reports through the message facility.
uint32_t read_word(QorDev *dev, uint32_t offset) {
    RegRequest r{.value = 0, .address = offset, .extra = 0};
    int status = qor::send_command(dev, {.code = qor::abi::QORG_CONFIG,
                                         .in = &r,
                                         .in_size = sizeof r,
                                         .out = &r,
                                         .out_size = sizeof r});
    // A failed read gives 0 after the warning, so the caller sees the same result as for a word
    // that holds 0.
    if (status != 0) {
        qor_msg_perror(QOR_MSG_LIB_WARN, "QORG_CONFIG");
        return 0;
    }
    return static_cast<uint32_t>(r.value);
}

// The outcome is not returned; qor_pci_reboot reads each word back after writing it instead.
void write_word(QorDev *dev, uint32_t offset, uint32_t value) {
    RegRequest r{.value = value, .address = offset, .extra = 0};
    if (qor::send_command(dev, {.code = qor::abi::QORS_CONFIG, .in = &r, .in_size = sizeof r}) != 0)
        qor_msg_perror(QOR_MSG_LIB_WARN, "QORS_CONFIG");
}

// An error outranks a change. Saved 5, reset 0 and read back 5 gives "changed"; 5, 5, 5 gives an
// empty string; a read-back that differs from the saved word gives "ERROR".
const char *verdict(uint32_t copy, uint32_t before, uint32_t after) {
    if (copy != after) return "ERROR";
    return before == after ? "" : "changed";
}

} // namespace

extern "C" {

uint32_t qor_read_pci_config(QorDev *dev, uint32_t offset) {
    if (offset > kLastOffset) {
        std::puts("pr_cfg: addr out of range");
        return 0;
    }
    RegRequest r{.value = 0, .address = offset, .extra = 0};
    if (qor::send_command(dev, {.code = qor::abi::QORG_CONFIG,
                                .in = &r,
                                .in_size = sizeof r,
                                .out = &r,
                                .out_size = sizeof r}) != 0)
        std::perror("QORG_CONFIG");
    // The value starts at 0, so a failed command that leaves the request untouched returns 0, the
    // same as an offset out of range.
    return static_cast<uint32_t>(r.value);
}

void qor_write_pci_config(QorDev *dev, uint32_t offset, uint32_t value) {
    if (offset > kLastOffset) {
        std::puts("pw_cfg: addr out of range");
        return;
    }
    RegRequest r{.value = value, .address = offset, .extra = 0};
    if (qor::send_command(dev, {.code = qor::abi::QORS_CONFIG, .in = &r, .in_size = sizeof r}) != 0)
        std::perror("QORS_CONFIG");
}

// The console form: it reports on standard output and returns no result, so only the verbose table
// shows whether a word failed to come back.
void qor_reboot_pci(QorDev *dev, int verbose) {
    const char *name = "./pdb_reboot.cfg";
    FILE *f = create_save_file(name);
    // The file is opened before the board is touched, so giving up here leaves its configuration
    // as it was.
    if (!f) {
        std::fputs("cfgr: Couldn't write to ./pdb_reboot.cfg\n", stderr);
        return;
    }
    Words copy;
    for (uint32_t i = 0; i < kWords; ++i) {
        copy.w[i] = qor_read_pci_config(dev, 4 * i);
        append_word(f, copy.w[i]);
    }
    // Closing the file flushes the saved words out of the process before the reload puts the
    // board's own copy at risk.
    std::fclose(f);
    std::printf("Wrote config space state out to %s\n", name);
    // From here until the loop below has finished, the only good header is the one in copy, so no
    // early return may be added in between.
    qor_reg_write(dev, PCI_RELOAD_REG, qor::regs::kReloadConfiguration);
    qor_msleep(500);
    if (verbose) std::printf("\t old\t   copy\t     new\n");
    for (uint32_t i = 0; i < kWords; ++i) {
        // This must be read before the write below, which replaces the power-on value. It is used
        // only for the table.
        uint32_t old = qor_read_pci_config(dev, 4 * i);
        // Configuration commands are used because they do not depend on the address decoders,
        // which are themselves among the words being restored.
        qor_write_pci_config(dev, 4 * i, copy.w[i]);
        uint32_t now = qor_read_pci_config(dev, 4 * i);
        if (verbose)
            std::printf("%02x:  %08x  %08x  %08x\t %s\n", 4 * i, old, copy.w[i], now,
                        verdict(copy.w[i], old, now));
    }
    std::printf("PCI firmware reconfigured...\n");
    qor_msleep(2000);
}

// The library form: -1 when the save file cannot be created, in which case nothing is reloaded, or
// when the checked word shows no restore; otherwise 0.
int qor_pci_reboot(QorDev *dev) {
    const char *name = "TMPfPciReboot.cfg";
    FILE *f = create_save_file(name);
    if (!f) {
        qor_msg(QOR_MSG_LIB_ERROR, "qor_pci_reboot: Couldn't write to temp file %s\n", name);
        return -1;
    }
    Words copy;
    for (uint32_t i = 0; i < kWords; ++i) {
        copy.w[i] = read_word(dev, 4 * i);
        append_word(f, copy.w[i]);
    }
    std::fclose(f);
    qor_msg(QOR_MSG_LIB_DEBUG, "Wrote config space state out to %s\n", name);
    qor_reg_write(dev, PCI_RELOAD_REG, qor::regs::kReloadConfiguration);
    qor_msleep(2000);
    qor_msg(QOR_MSG_LIB_DEBUG, "\t copy     reset     new\n");
    int result = 0;
    for (uint32_t i = 0; i < kWords; ++i) {
        uint32_t reset = read_word(dev, 4 * i);
        write_word(dev, 4 * i, copy.w[i]);
        uint32_t now = read_word(dev, 4 * i);
        qor_msg(QOR_MSG_LIB_DEBUG, "%02x:  %08x  %08x  %08x\t %s\n", 4 * i, copy.w[i], reset, now,
                verdict(copy.w[i], reset, now));
        // The byte read back is compared with its power-on value, not with the saved one: reset
        // 0x00 and now 0x10 passes, while 0x00 both times gives -1. The test therefore presumes
        // that the saved byte differs from the power-on one. The loop goes on after a failure so
        // that the remaining words are still written.
        if (4 * i == kCheckedOffset && (now & 0xFF) == (reset & 0xFF)) result = -1;
    }
    return result;
}

} // extern "C"
