// The exported label tables: the register map's bit labels and trace names as C tables, for
// applications and for the dump and trace decoder's C interface. They are made from the
// register map's own tables at compile time, so no label or descriptor is written twice.
//
// A C table ends with an entry whose label is null. Each table here is a fixed-size array
// filled from its source table and padded with such ends, which keeps the tables constant data
// without a hand-kept count per table; the static assertions keep at least one end in each.

#include <cstddef>
#include <iterator>

#include "abi/register_labels.h"
#include "libqor.h"

namespace {

namespace regs = qor::regs;

constexpr size_t kBitTableEntries = 16;
constexpr size_t kNameTableEntries = 128;

template <size_t N> constexpr RegisterLabel bit_entry(const regs::BitLabel (&table)[N], size_t i) {
    static_assert(N < kBitTableEntries, "a bit table outgrew its C table");
    return i < N ? RegisterLabel{table[i].label, table[i].mask, nullptr}
                 : RegisterLabel{nullptr, 0, nullptr};
}

constexpr const RegisterLabel *exported_bits(std::span<const regs::BitLabel> bits);

constexpr RegisterLabel name_entry(size_t i) {
    static_assert(regs::kRegisterNames.size() < kNameTableEntries,
                  "the register names outgrew their C table");
    if (i >= regs::kRegisterNames.size()) return {nullptr, 0, nullptr};
    const regs::RegisterLabel &r = regs::kRegisterNames[i];
    return {r.label, r.descriptor, exported_bits(r.bits)};
}

} // namespace

#define QOR_ENTRIES_1(make, i) make(i)
#define QOR_ENTRIES_2(make, i) QOR_ENTRIES_1(make, i), QOR_ENTRIES_1(make, i + 1)
#define QOR_ENTRIES_4(make, i) QOR_ENTRIES_2(make, i), QOR_ENTRIES_2(make, i + 2)
#define QOR_ENTRIES_8(make, i) QOR_ENTRIES_4(make, i), QOR_ENTRIES_4(make, i + 4)
#define QOR_ENTRIES_16(make, i) QOR_ENTRIES_8(make, i), QOR_ENTRIES_8(make, i + 8)
#define QOR_ENTRIES_32(make, i) QOR_ENTRIES_16(make, i), QOR_ENTRIES_16(make, i + 16)
#define QOR_ENTRIES_64(make, i) QOR_ENTRIES_32(make, i), QOR_ENTRIES_32(make, i + 32)
#define QOR_ENTRIES_128(make, i) QOR_ENTRIES_64(make, i), QOR_ENTRIES_64(make, i + 64)

#define QOR_BIT_TABLE(name, source)                                                                \
    const RegisterLabel name[kBitTableEntries] = {                                                 \
        QOR_ENTRIES_16([](size_t i) { return bit_entry(regs::source, i); }, 0)}

QOR_BIT_TABLE(BL_SG_NXT_CNT, kSgNxtCntBits);
QOR_BIT_TABLE(BL_DMA_CFG, kDmaCfgBits);
QOR_BIT_TABLE(BL_DAX_STAT, kDaxStatBits);
QOR_BIT_TABLE(BL_DAX_CFG, kDaxCfgBits);
QOR_BIT_TABLE(BL_DAX_UTIL3, kDaxUtil3Bits);
QOR_BIT_TABLE(BL_DAX_DATA_PATH, kDataPathBits);
QOR_BIT_TABLE(BL_DAXCL_MODE_CNTL, kClModeCntlBits);
QOR_BIT_TABLE(BL_DAX_MODE_CNTL, kModeCntlBits);
QOR_BIT_TABLE(BL_DAX_SERIAL_DATA_STAT, kSerialDataStatBits);
QOR_BIT_TABLE(BL_DAX_SERIAL_DATA_CNTL, kSerialDataCntlBits);
QOR_BIT_TABLE(BL_DAX_BYTESWAP, kByteSwapBits);
QOR_BIT_TABLE(BL_DAXA_UTIL2, kUtil2ABits);
QOR_BIT_TABLE(BL_DAX_UTIL2, kUtil2Bits);
QOR_BIT_TABLE(BL_DAX_SHIFT, kShiftBits);
QOR_BIT_TABLE(BL_DAX_ROICTL, kRoiCtlBits);
QOR_BIT_TABLE(BL_DAX_LHS_CONTROL, kLhsControlBits);
QOR_BIT_TABLE(BL_DAX_CL_CFG, kClCfgBits);
QOR_BIT_TABLE(BL_DAX_CL_CFG2, kClCfg2Bits);
QOR_BIT_TABLE(BL_DAX_CLSIM_CFGA, kClsimCfgABits);
QOR_BIT_TABLE(BL_DAX_CLSIM_CFGB, kClsimCfgBBits);
QOR_BIT_TABLE(BL_DAX_CLSIM_CFGC, kClsimCfgCBits);
QOR_BIT_TABLE(BL_DAX_CL_MGTSPEED, kClMgtSpeedBits);
QOR_BIT_TABLE(BL_DMA_INTCFG_ONLY, kDmaIntcfgOnlyBits);
QOR_BIT_TABLE(BL_SG_NXT_CNT_WRITE, kSgNxtCntWriteBits);
QOR_BIT_TABLE(BL_SG_LIST_CNTL, kSgListCntlBits);
QOR_BIT_TABLE(BL_DMA_CFG_WRITE, kDmaCfgWriteBits);
QOR_BIT_TABLE(BL_X_PROG, kXProgBits);
QOR_BIT_TABLE(BL_DMA_STATUS, kDmaStatusBits);
QOR_BIT_TABLE(BL_DAX_CMD, kDaxCmdBits);
QOR_BIT_TABLE(BL_DAX_UTILITY, kUtilityBits);
QOR_BIT_TABLE(BL_DAX_MCTL_AIA, kModeCntlAiaBits);

namespace {

// The C table of a register's bit table. Every bit table a named register carries is
// exported, so an unexported one is a mistake the build catches.
constexpr const RegisterLabel *exported_bits(std::span<const regs::BitLabel> bits) {
    struct Pair {
        const regs::BitLabel *source;
        const RegisterLabel *table;
    };
    constexpr Pair kPairs[] = {
        {regs::kSgNxtCntBits, BL_SG_NXT_CNT},      {regs::kDmaCfgBits, BL_DMA_CFG},
        {regs::kClsimCfgABits, BL_DAX_CLSIM_CFGA}, {regs::kClsimCfgBBits, BL_DAX_CLSIM_CFGB},
        {regs::kClsimCfgCBits, BL_DAX_CLSIM_CFGC},
    };
    if (bits.empty()) return nullptr;
    for (const Pair &p : kPairs)
        if (p.source == bits.data()) return p.table;
    throw "a named register carries a bit table that is not exported";
}

} // namespace

const RegisterLabel BL_REGISTERS[kNameTableEntries] = {
    QOR_ENTRIES_128([](size_t i) { return name_entry(i); }, 0)};
