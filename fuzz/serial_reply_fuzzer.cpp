// Fuzz target for the camera's replies as the serial link reads them. Whatever bytes arrive on
// the line, a Basler frame read, a Duncan frame read, a response read, a short read, a reply
// shown as text and a value query must end with a result inside their bounds, never a crash,
// an overrun or a wait past its limit.
//
// The bytes come from the virtual board (a Camera Link grabber with an echo plug on its serial
// lines), delivered as if the camera had sent them, and always enough of them that each read's
// waits end at once: a wait that ran to its limit would cost half a second per input. The
// exchanges send the bytes as a command, which the plug echoes as the reply.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "libdax.h"
#include "sim/qorsim.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kBaslerScratch = 128; // what a Basler frame read takes at first

int drop(void *, int, const char *) { return 0; }

// A private board for the life of the process, with the channel open on it.
struct Board {
    fs::path dir;
    DaxDev *dev = nullptr;
    Board() {
        char tmpl[] = "/tmp/serial-reply-fuzz-XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        std::ofstream(dir / "boards") << "board: dax\ndevice_id: 52\nserial: 0 loopback\n";
        setenv("QORSIM", (dir / "boards").c_str(), 1);
        setenv("QORSIM_DIR", (dir / "state").c_str(), 1);
        QorMsgHandle *h = qor_msg_default_handle();
        qor_msg_set_function(h, drop);
        qor_msg_set_level(h, 0xFFFu);
        dev = dax_open_channel("dax", 0, 0);
        if (!dev || !dev->dd_p) std::abort();
        dev->dd_p->serial_timeout = 1;
    }
    ~Board() {
        dax_close(dev);
        fs::remove_all(dir);
    }
    // Drops what an earlier read left and makes bytes arrive, at least min_size of them.
    void arrive(std::string bytes, size_t min_size) {
        dax_reset_serial(dev);
        if (bytes.size() < min_size) bytes.resize(min_size, '\0');
        qorsim::serial_arrive("dax0", 0, bytes);
    }
};

void check(bool ok) {
    if (!ok) std::abort();
}

void basler(Board &b, const std::string &bytes) {
    int count = 1 + static_cast<unsigned char>(bytes[0]) % 8;
    b.arrive(bytes, kBaslerScratch + static_cast<size_t>(count));
    unsigned char status = 0;
    int n = dax_read_basler_frame(b.dev, &status, count);
    check(n >= -1 && n <= static_cast<int>(kBaslerScratch));
    check(status == 0 || status == 0x06 || status == 0x15);
}

void duncan(Board &b, std::string bytes) {
    if (bytes.size() < 3) bytes.resize(3, '\0');
    size_t body = static_cast<unsigned char>(bytes[1]) | static_cast<unsigned char>(bytes[2]) << 8;
    b.arrive(bytes, 3 + std::min<size_t>(body, DAX_DUNCAN_BODY_MAX) + 1);
    unsigned char frame[4 + DAX_DUNCAN_BODY_MAX];
    int n = dax_read_duncan_frame(b.dev, frame);
    check(n >= -1 && n <= static_cast<int>(sizeof frame));
}

void response(Board &b, const std::string &bytes) {
    b.arrive(bytes, 0);
    char reply[2049];
    int n = dax_read_response(b.dev, reply);
    check(n >= 0 && n <= 2048 && reply[n] == '\0');
    char small[9];
    int cut = 1 + static_cast<unsigned char>(bytes[0]) % 8;
    b.arrive(bytes, 0);
    n = dax_serial_read(b.dev, small, cut);
    check(n >= 0 && n <= cut && small[n] == '\0');
}

void exchange(Board &b, const std::string &bytes) {
    std::string cmd = bytes.c_str();
    dax_reset_serial(b.dev);
    const char *shown = serial_tx_rx(b.dev, cmd.c_str(), bytes[0] & 1);
    check(std::strlen(shown) < 256);
    int value = 0;
    dax_reset_serial(b.dev);
    int n = kodak_query_serial(b.dev, cmd.c_str(), &value);
    check(n == 0 || (n >= 5 && n <= 15));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Board board;
    if (size == 0) return 0;
    std::string bytes(reinterpret_cast<const char *>(data), size);
    basler(board, bytes);
    duncan(board, bytes);
    response(board, bytes);
    exchange(board, bytes);
    return 0;
}
