// The register dump: every register that matters for the open board's group, with the names of
// its set bits, on standard output. The lists are the register map's; what the dump adds is
// the order of the groups and the lines it computes itself.

#include "msg/register_dump.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "abi/driver_abi.h"

namespace {

using namespace qor::regs;
// The register map's entry; the C interface's entry of the same name is not used here.
using Label = qor::regs::RegisterLabel;

bool one_of(uint32_t id, std::initializer_list<uint32_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The board groups by device id.
constexpr uint32_t kNoDmaEngine = 32;
constexpr uint32_t kVunaBoard = 0;
constexpr uint32_t kSormBoard = 1;
constexpr uint32_t kFiberOpticBoard = 48;
constexpr uint32_t kNoLineHandshake = 36;
bool camera_group(uint32_t id) {
    return one_of(id, {16, 20, 21, 36, 52, 56, 57, 72, 73, 74, 76, 144, 145, 146, 147, 155, 159});
}
bool general_purpose_group(uint32_t id) {
    return one_of(id, {17, 18, 19, 33, 34,  35,  37,  39,  64,  65,  68, 69,
                       70, 71, 80, 81, 151, 152, 154, 156, 160, 161, 162});
}
bool camera_link_mode_control(uint32_t id) { return one_of(id, {52, 76, 144, 145, 146, 147}); }
bool rs232_util2(uint32_t id) { return one_of(id, {72, 76, 144, 146}); }
bool camera_link_registers(uint32_t id) {
    return one_of(id, {52, 74, 76, 144, 145, 146, 147, 155});
}
bool simulator(uint32_t id) { return one_of(id, {74, 155}); }
bool mgt_speed(uint32_t id) { return one_of(id, {144, 146}); }
bool sixteen_channel(uint32_t id) { return one_of(id, {39, 65, 81}); }

void print_list(QorDev *dev, std::span<const Label> list) {
    for (const Label &r : list)
        std::fputs(qor::register_line(r, qor_reg_read(dev, r.descriptor)).c_str(), stdout);
}

// The interface FIFO's fill, from the flag and count fields of a fresh DMA_CFG read: bit 28
// says the count in bits 24-27 is valid, in units of four words less one.
void print_fifo_count(QorDev *dev) {
    uint32_t cfg = qor_reg_read(dev, DMA_CFG);
    uint32_t fill = cfg & 0x10000000 ? (cfg >> 24 & 0xF) * 4 + 4 : 0;
    std::printf("       fifocnt             : %u\n", fill);
}

void print_bitfile(QorDev *dev) {
    char path[128] = {};
    qor_get_bitpath(dev, path, sizeof path);
    path[sizeof path - 1] = '\0';
    std::printf("Interface bitfile   : %s\n", path);
}

void dump_camera_board(QorDev *dev, uint32_t id) {
    print_list(dev, kDumpDmaConfig);
    print_fifo_count(dev);
    print_list(dev, kDumpDmaStatus);
    print_list(dev, kDumpCameraInterface);
    print_list(dev, camera_link_mode_control(id) ? std::span<const Label>(kDumpClModeControl)
                                                 : kDumpModeControl);
    print_list(dev, kDumpCameraSerial);
    // The command register reads back as the design's revision once it has been written.
    qor_reg_write(dev, kDaxCmd, 0);
    print_list(dev, kDumpCameraRevision);
    print_list(dev, rs232_util2(id) ? std::span<const Label>(kDumpUtil2A) : kDumpUtil2);
    print_list(dev, kDumpCameraWindow);
    if (id != kNoLineHandshake) print_list(dev, kDumpLineHandshake);
    if (camera_link_registers(id)) print_list(dev, kDumpCameraLink);
    if (simulator(id)) print_list(dev, kSimulatorRegisters);
    if (mgt_speed(id)) print_list(dev, kDumpClMgtSpeed);
    print_bitfile(dev);
    uint8_t fval_done = 0;
    constexpr uint32_t kGetFvalDone =
        qor::abi::command_word(qor::abi::QOR_CMD_GET_FVAL_DONE, 1, qor::abi::kGetFlag);
    qor_ioctl(dev, kGetFvalDone, &fval_done);
    if (fval_done) std::printf("Fval Done enabled\n");
}

void dump_general_purpose_board(QorDev *dev, uint32_t id) {
    print_list(dev, kDumpDmaConfig);
    print_fifo_count(dev);
    print_list(dev, kDumpDmaStatus);
    print_list(dev, kDumpGeneralPurpose);
    if (sixteen_channel(id)) print_list(dev, kDumpSixteenChannel);
    print_bitfile(dev);
}

} // namespace

namespace qor {

using Label = regs::RegisterLabel;

std::string flags_string(std::span<const qor::regs::BitLabel> bits, uint32_t value) {
    std::string text;
    for (const qor::regs::BitLabel &b : bits) {
        if (!(value & b.mask)) continue;
        if (!text.empty()) text += ' ';
        text += b.label;
    }
    return text;
}

std::string register_line(const Label &r, uint32_t value) {
    uint32_t width = r.descriptor >> 24 & 3;
    if (width == 0) width = 4;
    uint32_t offset = r.descriptor & 0xFF;
    char line[160];
    int n = width == 1 ? std::snprintf(line, sizeof line, "%02x     ", offset)
                       : std::snprintf(line, sizeof line, "%02x-%02x  ", offset,
                                       (offset + width - 1) & 0xFF);
    n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%-20s: %0*x", r.label,
                       static_cast<int>(2 * width), value);
    std::string text(line, static_cast<size_t>(n));
    if (!r.bits.empty()) text += " " + flags_string(r.bits, value);
    return text + "\n";
}

} // namespace qor

extern "C" void qor_dump_registers(QorDev *dev) {
    if (!dev) return;
    uint32_t id = dev->devid;
    if (id != kNoDmaEngine) print_list(dev, kDumpDmaEngine);
    if (id == kVunaBoard) print_list(dev, kDumpVuna);
    if (id == kSormBoard) print_list(dev, kDumpSorm);
    if (camera_group(id))
        dump_camera_board(dev, id);
    else if (general_purpose_group(id))
        dump_general_purpose_board(dev, id);
    else if (id == kFiberOpticBoard)
        print_list(dev, kDumpFiberOptic);
    std::printf("Interrupt mask: ");
    std::printf(" %s\n\n", qor::flags_string(kDmaIntcfgOnlyBits, qor_get_intr_mask(dev)).c_str());
}
