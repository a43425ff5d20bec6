/*
 * Turns a register descriptor into a space, byte offset and width, and moves values between that
 * place and the unit's byte arrays. Decoding does the checking: it refuses descriptors it cannot
 * place, and the read and write functions then index storage without testing anything themselves.
 */
#include "register_file.h"

#include "register_map.h"

namespace qorsim {
namespace {

// Where the storage of a descriptor's space is; false for a space no board has.
bool ordinary_space(uint32_t space, Space *where) {
    switch (space) {
    case qor::regs::kBaseSpace:
        *where = kBase;
        return true;
    case qor::regs::kInterfaceSpace:
        *where = kInterface;
        return true;
    case qor::regs::kDmaSpace:
        *where = kDma;
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<RegisterLocation> decode_register(uint32_t descriptor) {
    using namespace qor::regs;
    RegisterLocation r{};
    // The driver takes descriptor 0 for the base space's first word.
    if (descriptor == kFlashPortSelect) return RegisterLocation{kBase, 0, 4};
    switch (class_of(descriptor)) {
    case kSecondRegionClass:
        r = {kSecondRegion, region_offset_of(descriptor), 4};
        break;
    case kIndirectClass:
        r = {kIndirect, offset_of(descriptor), 4};
        break;
    case kOrdinaryClass:
        r = {kBase, offset_of(descriptor), width_of(descriptor)};
        if (!ordinary_space(space_of(descriptor), &r.space)) return std::nullopt;
        if (r.width < 1 || r.width > 4) return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    // Keeps the last byte inside the space, not just the first, since an access touches offset to
    // offset + width - 1.
    if (r.offset + r.width > kSpaceSize) return std::nullopt;
    return r;
}

uint32_t read_register(StateData &state, const RegisterLocation &where) {
    const uint8_t *p = &state.registers[where.space][where.offset];
    // Built byte by byte, so host byte order and alignment do not matter: bytes 34 12 at width 2
    // read as 0x1234.
    uint32_t value = 0;
    for (uint32_t i = 0; i < where.width; ++i)
        value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

void write_register(StateData &state, const RegisterLocation &where, uint32_t value) {
    uint8_t *p = &state.registers[where.space][where.offset];
    // Only the low `width` bytes are stored: 0x12345678 at width 2 leaves 78 56, and the
    // neighbouring bytes keep their values.
    for (uint32_t i = 0; i < where.width; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace qorsim
