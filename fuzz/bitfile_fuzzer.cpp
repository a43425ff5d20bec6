// Fuzz target for the bitfile header reader. Bitfiles come from anywhere: whatever the bytes,
// parsing from memory and loading from a file must stay inside the bytes given, terminate
// every text field, and accept a header only when the stream it announces lies in the file,
// so that a loader can hand config_data and config_size to the board as they are.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libqor.h"
#include "scratch_file.h"

namespace {

void check_at(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "bitfile_fuzzer: check at line %d failed\n", line);
    std::abort();
}

#define check(ok) check_at((ok), __LINE__)

bool terminated(const char *text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void check_header(const QorFpgaFileHeader &h, int offset, size_t size) {
    check(offset == h.data_offset && offset > 0);
    check(static_cast<uint64_t>(offset) + h.data_size <= size);
    check(h.file_size == static_cast<int>(size));
    check(h.magic_type == 1 || h.magic_type == 2);
    check(terminated(h.design_name, sizeof h.design_name) &&
          terminated(h.part_name, sizeof h.part_name) && terminated(h.date, sizeof h.date) &&
          terminated(h.time, sizeof h.time) && terminated(h.id_string, sizeof h.id_string));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzz::ScratchFile scratch("bitfile-fuzz");
    // The short-file report goes to standard output, once per input.
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    QorFpgaFile memory;
    qor_bitfile_init(&memory);
    check(qor_bitfile_load_array(&memory, bytes.data(), static_cast<int>(size)) == 0);
    QorFpgaFileHeader h;
    int offset = qor_get_bitfile_header(&memory, &h);
    if (offset >= 0) check_header(h, offset, size);
    check(qor_bitfile_tell(&memory) == 0);
    qor_bitfile_destroy(&memory);

    scratch.hold(data, size);
    QorFpgaFile file;
    qor_bitfile_init(&file);
    int rc = qor_bitfile_load_file(&file, scratch.path.c_str());
    check((rc == 0) == (offset >= 0));
    if (rc == 0) {
        check_header(file.header, offset, size);
        check(file.config_data == file.data + offset);
        check(static_cast<size_t>(offset) + static_cast<size_t>(file.config_size) <= size);
    }
    qor_bitfile_destroy(&file);
    return 0;
}
