// FPGA command lists from a configuration file: writes to the camera interface's 8-bit
// registers that a camera needs before its first frame ("w <register> <value>", one per
// colon-separated command).

#include <cstdio>
#include <string>

#include "camera/serial_internal.h"

namespace {

constexpr size_t kCommandMax = 31;
// A bare register offset names an 8-bit register of the camera interface.
constexpr uint32_t kInterfaceByteRegister = 0x01010000;

void carry_out(DaxDev *dev, const std::string &cmd) {
    char word[32] = {};
    unsigned descriptor = 0;
    unsigned long value = 0;
    if (std::sscanf(cmd.c_str(), "%31s %x %lx", word, &descriptor, &value) < 1) return;
    if (descriptor < 0xffff) descriptor |= kInterfaceByteRegister;
    qor_msg(QOR_MSG_LIB_INFO, "%s %08x %02x\n", word, descriptor,
            static_cast<unsigned>(value & 0xff));
    if (std::string(word) == "w")
        qor_intfc_write(dev, descriptor & 0xffff, static_cast<uint32_t>(value & 0xff));
    else
        qor_msg(QOR_MSG_CAM_WARN, "unknown xilinx command %s\n", word);
}

} // namespace

extern "C" int send_xilinx_commands(DaxDev *dev, const char *list) {
    if (!dev || !list) return -1;
    qor_msg(QOR_MSG_LIB_INFO, "sending xilinx commands....\n");
    std::string text = list;
    for (size_t from = 0, at; (at = text.find(':', from)) != std::string::npos; from = at + 1) {
        std::string cmd = text.substr(from, at - from);
        if (cmd.size() > kCommandMax) {
            qor_msg(QOR_MSG_ANY_ERROR, "ERROR: xilinx cmd too long\n");
            return -1;
        }
        if (!cmd.empty()) carry_out(dev, cmd);
    }
    return 1;
}
