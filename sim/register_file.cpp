#include "register_file.h"

namespace qorsim {

std::optional<RegisterLocation> decode_register(uint32_t descriptor) {
    uint32_t cls = descriptor >> 28;
    RegisterLocation r{};
    if (cls == 3) {
        r = {kSecondRegion, descriptor & 0x0FFFFFFFu, 4};
    } else if (cls == 1) {
        r = {kIndirect, descriptor & 0xFFFFu, 4};
    } else if (cls == 0) {
        uint32_t space = (descriptor >> 16) & 0xFFu;
        r.width = (descriptor >> 24) & 0xFu;
        r.offset = descriptor & 0xFFFFu;
        if (space == 0)
            r.space = kBase;
        else if (space == 1)
            r.space = kInterface;
        else if (space == 3)
            r.space = kDma;
        else
            return std::nullopt;
        if (r.width < 1 || r.width > 4) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (r.offset + r.width > kSpaceSize) return std::nullopt;
    return r;
}

uint32_t read_register(StateData &state, const RegisterLocation &where) {
    const uint8_t *p = &state.registers[where.space][where.offset];
    uint32_t value = 0;
    for (uint32_t i = 0; i < where.width; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

void write_register(StateData &state, const RegisterLocation &where, uint32_t value) {
    uint8_t *p = &state.registers[where.space][where.offset];
    for (uint32_t i = 0; i < where.width; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace qorsim
