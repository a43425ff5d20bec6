// Which board this is: model names by device id, the library's and the driver's versions, and
// two small helpers the identity and flash code share.

#include <cstdio>
#include <cstring>

#include "core/driver_command.h"

namespace {

struct Model {
    uint32_t id;
    const char *name;
};

// Names by bus, what the board connects to and its DMA channel count; a letter tells apart
// boards that would otherwise share a name.
constexpr Model kModels[] = {
    {0, "pci-legacy-dma"},
    {1, "pci-legacy-io"},
    {16, "pci-cam-1ch"},
    {17, "pci-io-4ch"},
    {18, "pci-io-4ch-b"},
    {19, "pci-io-4ch-c"},
    {20, "pci-cam-rs422"},
    {21, "pci-cam-lvds"},
    {22, "pci-cam-4ch"},
    {32, "pcie-34ch"},
    {33, "pcie-io-4ch"},
    {34, "pcie-io-4ch-b"},
    {35, "pcie-io-4ch-c"},
    {36, "pcie-cam-1ch"},
    {37, "pcie-io-1ch"},
    {38, "pcie-io-4ch-d"},
    {39, "pcie-io-16ch"},
    {48, "pcie-cam-4ch"},
    {52, "pcie-cl-3ch"},
    {56, "pcie-cam-1ch-b"},
    {57, "pcie-cam-2ch"},
    {58, "pcie-io-1ch-b"},
    {59, "pcie-io-1ch-c"},
    {64, "pcie-io-var"},
    {65, "pcie-io-16ch-b"},
    {68, "pcie-io-var-b"},
    {69, "pcie-io-16ch-c"},
    {70, "pcie-io-var-c"},
    {71, "pcie-io-var-d"},
    {72, "pcie-cam-1ch-c"},
    {73, "pcie-cam-1ch-d"},
    {74, "pcie-clsim-4ch"},
    {76, "pcie-fiber-cam"},
    {78, "pcie-fiber-io"},
    {80, "pcie-io-var-e"},
    {81, "pcie-io-16ch-d"},
    {128, "dummy"},
    {129, "dummy-b"},
    {144, "pcie-fiber-cam-4ch"},
    {145, "pcie-cl-3ch-b"},
    {146, "pcie-fiber-cam-4ch-b"},
    {147, "pcie-cl-3ch-c"},
    {150, "pcie-io-1ch-d"},
    {151, "pcie-io-16ch-e"},
    {152, "pcie-io-16ch-f"},
    {154, "pcie-io-16ch-g"},
    {155, "pcie-clsim-2ch"},
    {156, "pcie-io-32ch"},
    {159, "pcie-cam-3ch"},
    {160, "pcie-io-16ch-h"},
    {161, "pcie-io-16ch-i"},
    {162, "pcie-io-16ch-j"},
};

// Three boards were rebuilt around a larger configuration PROM (type code 14); the PROM is
// what tells the two builds apart, so they are named by it.
constexpr int kSecondGenerationProm = 14;
constexpr Model kSecondGenerationModels[] = {
    {145, "pcie-cl-3ch-b-gen2"},
    {147, "pcie-cl-3ch-c-gen2"},
    {155, "pcie-clsim-2ch-gen2"},
};

// The id's name in the table, or null.
template <size_t N> const char *name_in(const Model (&models)[N], uint32_t id) {
    for (const Model &m : models)
        if (m.id == id) return m.name;
    return nullptr;
}

constexpr char kLibraryVersion[] = QOR_LIBRARY_VERSION;
constexpr char kLibraryBuild[] = "0001 Aug  5 2013 10:32:05";

// "5.4.1.5" -> 0x05040105: one byte per dotted part, most significant first.
constexpr uint32_t pack_version(const char *text) {
    uint32_t packed = 0;
    uint32_t part = 0;
    for (const char *p = text;; ++p) {
        if (*p >= '0' && *p <= '9') {
            part = part * 10 + static_cast<uint32_t>(*p - '0');
        } else {
            packed = packed << 8 | (part & 0xFF);
            part = 0;
            if (*p == '\0') return packed;
        }
    }
}
static_assert(pack_version("5.4.1.5") == 0x05040105);

void copy_text(char *buf, int size, const char *text) {
    if (buf && size > 0) std::snprintf(buf, static_cast<size_t>(size), "%s", text);
}

int driver_text(QorDev *dev, uint32_t code, char *buf, int size) {
    char text[qor::abi::kBitpathSize] = {};
    int status = qor::send_command(dev, {.code = code, .out = text, .out_size = sizeof text});
    if (status != 0) text[0] = '\0';
    text[sizeof text - 1] = '\0';
    copy_text(buf, size, text);
    return status;
}

} // namespace

extern "C" {

const char *qor_idstr(uint32_t id) {
    const char *name = name_in(kModels, id);
    return name ? name : "unknown";
}

const char *qor_idstring(uint32_t id, int prom_code) {
    const char *name =
        prom_code == kSecondGenerationProm ? name_in(kSecondGenerationModels, id) : nullptr;
    return name ? name : qor_idstr(id);
}

int qor_get_library_version(QorDev *, char *buf, int size) {
    copy_text(buf, size, kLibraryVersion);
    return 0;
}

int qor_get_library_buildid(QorDev *, char *buf, int size) {
    copy_text(buf, size, kLibraryBuild);
    return 0;
}

uint32_t qor_get_version_number(void) { return pack_version(kLibraryVersion); }

int qor_get_driver_version(QorDev *dev, char *buf, int size) {
    return driver_text(dev, qor::abi::QOR_CMD_GET_DRIVER_VERSION, buf, size);
}

int qor_get_driver_buildid(QorDev *dev, char *buf, int size) {
    return driver_text(dev, qor::abi::QOR_CMD_GET_DRIVER_BUILDID, buf, size);
}

int qor_check_version(QorDev *dev) {
    char text[qor::abi::kBitpathSize];
    qor_get_driver_version(dev, text, sizeof text);
    return std::strncmp(text, kLibraryVersion, sizeof text - 1) == 0 ? 1 : 0;
}

uint32_t qor_flipbits(uint32_t byte) {
    uint32_t flipped = 0;
    for (int i = 0; i < 8; ++i)
        if (byte & (1u << i)) flipped |= 0x80u >> i;
    return flipped;
}

int qor_little_endian(void) {
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_endian: LITTLE (X86, AMD, SPARCv9)\n");
    return 1;
}

} // extern "C"
