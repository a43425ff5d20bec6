// Board families and DMA channel counts by device id.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "abi/driver_abi.h"
#include "libqor.h"

namespace {

constexpr std::array kFexIds{17u, 18u,  19u,  33u,  34u,  35u,  37u,  38u,  39u, 58u,
                             59u, 64u,  65u,  68u,  69u,  70u,  71u,  78u,  80u, 81u,
                             96u, 150u, 151u, 152u, 154u, 156u, 160u, 161u, 162u};
constexpr std::array kDaxIds{16u, 20u,  21u,  22u,  36u,  48u,  52u,  56u,  57u,  72u,  73u, 74u,
                             76u, 144u, 145u, 146u, 147u, 148u, 149u, 155u, 157u, 158u, 159u};

template <size_t N> bool listed(const std::array<uint32_t, N> &ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

extern "C" {

// The two lists share no id, so the order of their tests does not matter. The open sequence lets a
// board of unknown family through under either family name.
uint32_t qor_devtype_from_id(uint32_t id) {
    if (id == DMY_ID || id == 129) return QOR_FAMILY_DUMMY;
    if (id == 0) return QOR_FAMILY_VUNA;
    if (id == 1) return QOR_FAMILY_SORM;
    if (listed(kFexIds, id)) return QOR_FAMILY_FEX;
    if (listed(kDaxIds, id)) return QOR_FAMILY_DAX;
    return QOR_FAMILY_UNKNOWN;
}

int qor_check_1_vs_4(QorDev *dev) {
    // The variants of these boards differ only in the configuration the PROM holds, whose
    // file name ends in the channel count.
    char name[128];
    qor_flash_get_fname(dev, name);
    size_t n = std::strlen(name);
    // An empty name, or one that does not end in a digit, counts as four channels.
    if (n == 0 || !std::isdigit(static_cast<unsigned char>(name[n - 1]))) return 4;
    // A name ending in "x16" gives 1 * 10 + 6 = 16, while one ending in "x4" falls through to 4.
    if (n >= 2 && std::isdigit(static_cast<unsigned char>(name[n - 2])))
        return (name[n - 2] - '0') * 10 + (name[n - 1] - '0');
    return name[n - 1] - '0';
}

// kChannelsFromProm is a marker rather than a count, and only that result leads to a look at the
// file name in flash. The handle's devid must be set before the call.
int qordev_channels_from_type(QorDev *dev) {
    if (!dev) return 1;
    int n = qor::abi::dma_channels_for_id(dev->devid);
    return n == qor::abi::kChannelsFromProm ? qor_check_1_vs_4(dev) : n;
}

uint32_t qor_device_id(QorDev *handle) { return handle ? handle->devid : 0xffffffffu; }

void qor_set_port(QorDev *handle, int port) {
    if (handle) handle->port_no = static_cast<uint32_t>(port);
}

int qor_get_port(QorDev *handle) { return handle ? static_cast<int>(handle->port_no) : -1; }

} // extern "C"
