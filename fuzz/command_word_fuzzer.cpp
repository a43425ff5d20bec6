// Fuzz target for the command words of camera configuration files: whatever text a word holds,
// the ASCII command text made of it and a value, and the bytes of a binary word, must stay
// within their bounds (a word of at most 31 characters and at most four conversions of two-
// digit width), never crash or overrun.
//
// The input's first four bytes are the value, the rest the word, cut as the record's field
// would cut it.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera/controls_internal.h"
#include "libdax.h"

namespace {

constexpr size_t kWordField = 32; // serial_exposure, serial_gain, serial_offset

int drop(void *, int, const char *) { return 0; }

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool quiet = [] {
        qor_msg_set_function(qor_msg_default_handle(), drop);
        return true;
    }();
    (void)quiet;
    if (size < 4) return 0;
    int32_t value;
    std::memcpy(&value, data, 4);
    std::string word(reinterpret_cast<const char *>(data + 4), size - 4);
    word = word.substr(0, std::min(word.find('\0'), kWordField - 1));
    if (auto text = dax::controls::command_text(word.c_str(), value))
        check(text->size() <= word.size() + 1 + 5 * 64);
    if (auto bytes = dax::controls::binary_word_bytes(word, value)) check(bytes->size() <= 17);
    return 0;
}
