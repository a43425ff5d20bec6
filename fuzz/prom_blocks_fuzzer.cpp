// Fuzz target for the information blocks as the library reads them from a PROM. Whatever bytes
// lie at the end of a segment, reading the blocks, walking the parameter blocks, parsing the
// serial-number text and deriving the configuration name must stay inside their records: no
// crash, no read past a block or a field, every text terminated.
//
// The bytes are put into a virtual board's chip (a second-generation boot controller with an
// S29GL064N) over the last 1 KiB of its default segment, where the blocks lie.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "libqor.h"
#include "sim/qorsim.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCode = 10;
constexpr int kSegment = 3;
constexpr uint32_t kArea = 1024;

int drop(void *, int, const char *) { return 0; }

struct Board {
    fs::path dir;
    QorDev *dev = nullptr;
    uint32_t area_start = 0;
    Board() {
        char tmpl[] = "/tmp/prom-blocks-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        std::ofstream(dir / "boards") << "board: dax\ndevice_id: 52\nprom: 10\n";
        setenv("QORSIM", (dir / "boards").c_str(), 1);
        setenv("QORSIM_DIR", (dir / "state").c_str(), 1);
        qor_msg_set_function(qor_msg_default_handle(), drop);
        qor_set_verbosity(0);
        dev = qor_open_device("dax", 0, 0, 0);
        if (!dev) std::abort();
        area_start = static_cast<uint32_t>(qor_get_id_addr(kCode, kSegment)) + 128 - kArea;
    }
    ~Board() {
        qor_close(dev);
        fs::remove_all(dir);
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

bool terminated(const char *text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Board board;
    std::vector<uint8_t> area(kArea, 0xFF);
    std::memcpy(area.data(), data, size < kArea ? size : kArea);
    if (!qorsim::set_flash_contents("dax0", board.area_start, area)) std::abort();

    QorPromData d;
    qor_read_prom_data(board.dev, kCode, kSegment, &d);
    check(terminated(d.id, sizeof d.id) && terminated(d.esn, sizeof d.esn) &&
          terminated(d.osn, sizeof d.osn) && terminated(d.opt, sizeof d.opt) &&
          terminated(d.maclist, sizeof d.maclist));
    check(d.extra_size >= 0 && d.extra_size <= QOR_PROM_EXTRA_MAX);
    void *block = qor_get_parms_block(&d, "GAIN");
    check(block == nullptr || block == reinterpret_cast<void *>(-1) ||
          (static_cast<uint8_t *>(block) >= d.extra &&
           static_cast<uint8_t *>(block) + 8 <= d.extra + QOR_PROM_EXTRA_MAX));
    void *added = qor_add_parmblock(&d, "NEW!", 16);
    check(added == nullptr || d.extra_size <= QOR_PROM_EXTRA_MAX);
    char name[128];
    qor_fname_from_id(d.id, name, 0);
    check(terminated(name, sizeof name));
    QorEmbeddedInfo info;
    if (qor_parse_devinfo(d.esn, &info) == 0)
        check(terminated(info.sn, sizeof info.sn) && terminated(info.pn, sizeof info.pn) &&
              terminated(info.fpga, sizeof info.fpga));
    return 0;
}
