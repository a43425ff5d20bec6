// Names for the register map: the labels the register dump prints for each board group, the
// name table the trace decoder labels register accesses from, and the labels of the bits of
// each register that has them. Every entry refers to a descriptor of register_map.h, so a
// register keeps one descriptor however many lists and names it appears under.
//
// Bit tables keep their labels in the order they are printed. Several labels may share a mask
// (bits whose meaning depends on the camera), and a mask may cover several bits (a field): a
// label is printed when its mask shares a bit with the value, so a mask of 0 is never printed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "register_map.h"

namespace qor::regs {

struct BitLabel {
    const char *label;
    uint32_t mask;
};

struct RegisterLabel {
    const char *label;
    uint32_t descriptor;
    std::span<const BitLabel> bits; // empty for a register printed without bit labels
};

// ---- Bit tables of the registers the dump prints.

inline constexpr BitLabel kSgNxtCntBits[] = {
    {"NXTPG_INT", 0x10000},       {"CURPG_INT", 0x20000},    {"PG_INT", 0x40000},
    {"READ0_0", 0x80000},         {"READ0_1", 0x100000},     {"READ0_2", 0x200000},
    {"MN_NXT_EMP", 0x400000},     {"MN_DMA_DONE", 0x800000}, {"MN_BURST_EN", 0x1000000},
    {"MN_DMA_MEM_RD", 0x2000000}, {"READ0_3", 0x4000000},    {"DMA_RDY", 0x20000000},
    {"DMA_DONE", 0x40000000}};

inline constexpr BitLabel kDmaCfgBits[] = {{"FOI_XMT_EMP", 0x400},  {"FOI_RCV_RDY", 0x800},
                                           {"DMA_INTR", 0x1000},    {"RMT_INTR", 0x2000},
                                           {"RMT_EN_INTR", 0x4000}, {"PCI_EN_INTR", 0x8000}};

inline constexpr BitLabel kDaxStatBits[] = {
    {"OVERRUN", 0x01},  {"FRAME_VALID", 0x02}, {"EXPOSURE", 0x04},
    {"FIELD", 0x08},    {"SW_ARMED", 0x08},    {"CHAN_ID0", 0x10},
    {"CHAN_ID1", 0x20}, {"GRAB_ARMED", 0x40},  {"AQUIRE_IP", 0x80}};

inline constexpr BitLabel kDaxCfgBits[] = {{"DIS_SHUTTER", 0x01}, {"TRIG", 0x02},
                                           {"INV_SHUTTER", 0x04}, {"FIFO_RESET", kDaxCfgFifoReset},
                                           {"BAUD2", 0x10},       {"RESERVED1", 0x20},
                                           {"EN_DALSA", 0x40},    {"INT_ENAQ", 0x80}};

inline constexpr BitLabel kDaxUtil3Bits[] = {{"DAX_PTRIGINV", kDaxUtil3TriggerInvert},
                                             {"FV_INVERT", 0x02},
                                             {"FV_INT_INVERT", 0x04},
                                             {"DAX_TRIGINT", 0x08},
                                             {"DAX_MODE16", 0x10},
                                             {"DAX_FVADJ", 0x40},
                                             {"DAX_FRENA", 0x80}};

inline constexpr BitLabel kDataPathBits[] = {{"EXT_DEPTH", 0x01},
                                             {"DUAL_CHAN", 0x02},
                                             {"RES0", 0x02},
                                             {"RES1", 0x04},
                                             {"RES_MASK", 0x06},
                                             {"INVERT", 0x08},
                                             {"CONTINUOUS", kDataPathContinuous},
                                             {"INTERLACED", 0x20},
                                             {"DECADE0", kDataPathDecade0},
                                             {"DECADE1", kDataPathDecade1}};

// Mode control of Camera Link boards: the four camera control lines.
inline constexpr BitLabel kClModeCntlBits[] = {
    {"CC0", 0x01},         {"CC1", 0x02},         {"CC2", 0x04},         {"CC3", 0x08},
    {"EN_SHUTTER0", 0x10}, {"EN_SHUTTER1", 0x20}, {"EN_SHUTTER2", 0x40}, {"EN_SHUTTER3", 0x80}};

inline constexpr BitLabel kModeCntlBits[] = {
    {"AIA_MC0", 0x01},     {"AIA_MC1", 0x02},     {"AIA_MC2", 0x04},     {"AIA_MC3", 0x08},
    {"EN_SHUTTER0", 0x10}, {"EN_SHUTTER1", 0x20}, {"EN_SHUTTER2", 0x40}, {"EN_SHUTTER3", 0x80}};

inline constexpr BitLabel kSerialDataStatBits[] = {
    {"RECEIVE_RDY", 0x01}, {"TRANSMIT_RDY", 0x02}, {"LHS_DONE", 0x04},  {"LHS_INTERRUPT", 0x08},
    {"FVAL_INT", 0x10},    {"AQUIRE_INT", 0x20},   {"FVAL_INTA", 0x40}, {"INTFC_INT", 0x80}};

inline constexpr BitLabel kSerialDataCntlBits[] = {
    {"EN_RX", 0x01},     {"EN_TX", 0x02},      {"EN_RX_INT", 0x04},
    {"EN_TX_INT", 0x08}, {"EN_DEV_INT", 0x10}, {"CLR_RX_INT", 0x20},
    {"BAUD0", 0x40},     {"BAUD1", 0x80},      {"LHS_INTEN", 0x80}};

inline constexpr BitLabel kByteSwapBits[] = {
    {"BYTESWAP", 0x01}, {"SHORTSWAP", 0x08}, {"EN_IDVDLY", 0x80}};

// Utility register 2 of the boards with an RS-232 receive line in bit 6.
inline constexpr BitLabel kUtil2ABits[] = {
    {"PHOTO_TRIGGER", 0x01}, {"FLDID_TRIGGER", 0x02}, {"AQUIRE_MULTIPLE", 0x04}, {"INT_ENFV", 0x08},
    {"DBL_TRIG", 0x10},      {"PULNIX", 0x20},        {"RX232", 0x40},           {"SEL_MC4", 0x80}};

inline constexpr BitLabel kUtil2Bits[] = {
    {"PHOTO_TRIGGER", 0x01}, {"FLDID_TRIGGER", 0x02}, {"AQUIRE_MULTIPLE", 0x04},
    {"INT_ENFV", 0x08},      {"DBL_TRIG", 0x10},      {"PULNIX", 0x20},
    {"MC4", 0x40},           {"SEL_MC4", 0x80}};

inline constexpr BitLabel kShiftBits[] = {{"AIA_SWAP", 0x10}};

inline constexpr BitLabel kRoiCtlBits[] = {
    {"ROICTL_DALSA_LS", 0x80},       {"ROICTL_ROI_EN", kRoiCtlRoiEnable},
    {"ROICTL_SIM_SYNC", 0x20},       {"ROICTL_SIM_DAT", 0x10},
    {"ROICTL_DUAL_CHAN", 0x08},      {"ROICTL_PCLKSEL_MSK", 0x03},
    {"RIOCTL_PCLKSEL_DBL_CAM", 0x09}};

inline constexpr BitLabel kLhsControlBits[] = {{"LHS_RESET", 0x01},
                                               {"LHS_ENABLE", 0x02},
                                               {"DAC_LOAD", 0x10},
                                               {"DAC_DATA", 0x20},
                                               {"DAC_CLOCK", 0x40}};

inline constexpr BitLabel kClCfgBits[] = {{"RGB", 0x01},      {"IGNDVAL", 0x02},
                                          {"LINESCAN", 0x04}, {"ROIDIS", kClCfgRoiDisable},
                                          {"GENFVAL", 0x10},  {"DVINV", 0x20}};

inline constexpr BitLabel kClCfg2Bits[] = {
    {"SEPTRIG", 0x01}, {"OR_EXPOSE", 0x02}, {"OPTO_FRMTRIG", 0x04}, {"PCLVFREE", 0x08}};

inline constexpr BitLabel kClsimCfgABits[] = {
    {"LINESCAN", 0x80}, {"LVCONT", 0x40},  {"RVEN", 0x20},    {"UARTLOOP", 0x10},
    {"SMALLOK", 0x08},  {"INTLVEN", 0x04}, {"FIRSTFC", 0x02}, {"DATACNT", 0x01}};

inline constexpr BitLabel kClsimCfgBBits[] = {{"DVSKIP", 0xF0}, {"DVMODE", 0x0F}};

inline constexpr BitLabel kClsimCfgCBits[] = {
    {"LED", 0x80}, {"TRIGSRC", 0x08}, {"TRIGPOL", 0x04}, {"TRIGFRAME", 0x02}, {"TRIGLINE", 0x01}};

inline constexpr BitLabel kClMgtSpeedBits[] = {{"0001_2X", 0x01}, {"0203_2X", 0x02}};

// The interrupt enables as the driver's interrupt mask holds them (kDmaIntcfgOnly's byte).
inline constexpr BitLabel kDmaIntcfgOnlyBits[] = {
    {"TEMP_EN_INTR", 0x20}, {"RMT_EN_INTR", 0x40}, {"PCI_EN_INTR", 0x80}};

// ---- Bit tables for applications: what writes to these registers mean. The dump does not
// print them.

inline constexpr BitLabel kSgNxtCntWriteBits[] = {
    {"BURST_EN", 0x1000000},   {"DMA_MEM_RD", 0x2000000},  {"DMA_ABORT", 0x4000000},
    {"EN_SG_DONE", 0x8000000}, {"EN_MN_DONE", 0x10000000}, {"DMA_START", 0x20000000},
    {"EN_RDY", 0x80000000}};

inline constexpr BitLabel kSgListCntlBits[] = {{"LIST_PAGEINT", 0x10000}};

inline constexpr BitLabel kDmaCfgWriteBits[] = {
    {"RMT_ADDR", 0x7F},      {"RMT_AUTO_INCR", 0x80}, {"RFIFO_ENB", kDmaIntcfgFifoEnable},
    {"WRITE_STROBE", 0x200}, {"RMT_EN_INTR", 0x4000}, {"PCI_EN_INTR", 0x8000},
    {"RMT_DATA", 0x10000},   {"RMT_CCLK", 0x20000},   {"RMT_PROG", 0x40000},
    {"RMT_INIT", 0x80000},   {"RMT_DONE", 0x100000},  {"RMT_STATE", 0x200000},
    {"FIFO_CNT", 0xF000000}, {"FIFO_FLG", 0x10000000}};

inline constexpr BitLabel kXProgBits[] = {{"X_DATA", 0x10000},  {"X_CCLK", 0x20000},
                                          {"X_PROG", 0x40000},  {"X_INIT", 0x80000},
                                          {"X_DONE", 0x100000}, {"X_INITSTAT", 0x200000}};

inline constexpr BitLabel kDmaStatusBits[] = {
    {"PCI_INTR", 0x8000}, {"DMA_INTR", 0x1000}, {"RMT_INTR", 0x2000}};

inline constexpr BitLabel kDaxCmdBits[] = {{"RESET_INTFC", kDaxCmdResetInterface},
                                           {"ENABLE_GRAB", kDaxCmdEnableGrab},
                                           {"AQ_CLR", 0x04},
                                           {"CLR_CONT", 0x08}};

inline constexpr BitLabel kUtilityBits[] = {{"BSWAP", 0x01}, {"PAD0", 0x02},      {"PAD1", 0x04},
                                            {"SSWAP", 0x08}, {"DISABLEMD", 0x10}, {"GENDATA", 0x20},
                                            {"SKIP", 0x40},  {"VIDDIR", 0x80}};

// The AIA mode-control field: values of the low bits rather than flags.
inline constexpr BitLabel kModeCntlAiaBits[] = {
    {"MODE_CONTROLLED", 0x0}, {"MODE_TRG", 0x2}, {"MODE_CONT", 0x3}};

// ---- Register lists. Each board group's dump is a sequence of these lists, with the lines the
// dump computes itself (the FIFO fill, the interface revision, the bitfile) between them.

namespace detail {

// The lists joined end to end, in the order given.
template <size_t... N>
constexpr std::array<RegisterLabel, (N + ...)> join(const std::array<RegisterLabel, N> &...lists) {
    std::array<RegisterLabel, (N + ...)> all{};
    size_t next = 0;
    ((std::copy(lists.begin(), lists.end(), all.begin() + next), next += N), ...);
    return all;
}

constexpr uint32_t kDmaChannels = 4;

// The DMA engine registers of every channel, channel by channel; the count registers carry
// their status bits.
constexpr std::array<RegisterLabel, 8 * kDmaChannels> dma_channel_names() {
    std::array<RegisterLabel, 8 * kDmaChannels> all{};
    for (uint32_t n = 0; n < kDmaChannels; ++n) {
        std::array<RegisterLabel, 8> channel{{{"DMA_CUR_ADDR", DMA_CUR_ADDR(n), {}},
                                              {"DMA_NXT_ADDR", DMA_NXT_ADDR(n), {}},
                                              {"DMA_CUR_CNT", DMA_CUR_CNT(n), kSgNxtCntBits},
                                              {"DMA_NXT_CNT", DMA_NXT_CNT(n), kSgNxtCntBits},
                                              {"SG_CUR_ADDR", SG_CUR_ADDR(n), {}},
                                              {"SG_NXT_ADDR", SG_NXT_ADDR(n), {}},
                                              {"SG_CUR_CNT", SG_CUR_CNT(n), kSgNxtCntBits},
                                              {"SG_NXT_CNT", SG_NXT_CNT(n), kSgNxtCntBits}}};
        std::copy(channel.begin(), channel.end(), all.begin() + 8 * n);
    }
    return all;
}

// The base registers in trace-name order. Three byte and word views of DMA_CFG are listed
// twice; a lookup takes the first match, so the repeats never win.
inline constexpr auto kBaseNames = std::to_array<RegisterLabel>({
    {"GP_OUTPUT", GP_OUTPUT, {}},
    {"DMA_CFG", DMA_CFG, kDmaCfgBits},
    {"DMA_INTCFG", DMA_INTCFG, {}},
    {"DMA_INTCFG_ONLY", kDmaIntcfgOnly, {}},
    {"REMOTE_OFFSET", kRemoteOffset, {}},
    {"DMA_INTCFG_ONLY", kDmaIntcfgOnly, {}},
    {"DMA_INTCFG", DMA_INTCFG, {}},
    {"REMOTE_OFFSET", kRemoteOffset, {}},
    {"DMA_STATUS", DMA_STATUS, {}},
    {"REMOTE_DATA", kRemoteData, {}},
    {"FLASHROM_ADDR", FLASHROM_ADDR, {}},
    {"FLASHROM_DATA", FLASHROM_DATA, {}},
    {"CHAN0", CHAN0, {}},
    {"CHAN1", CHAN1, {}},
    {"CHAN2", CHAN2, {}},
    {"CHAN3", CHAN3, {}},
    {"WRITECMD", WRITECMD, {}},
});

// The camera interface registers in trace-name order. The command register has both its
// names; a lookup finds DAX_CMD.
inline constexpr auto kInterfaceNames = std::to_array<RegisterLabel>({
    {"DAX_CMD", kDaxCmd, {}},
    {"DAX_REV", kDaxCmd, {}},
    {"DAX_STAT", kDaxStat, {}},
    {"DAX_CFG", DAX_CFG, {}},
    {"SHUTTER", kShutter, {}},
    {"SHUTTER_LEFT", kShutterLeft, {}},
    {"DAX_UTIL3", kDaxUtil3, {}},
    {"FRAME_PERIOD0", kFramePeriod0, {}},
    {"FRAME_PERIOD1", kFramePeriod1, {}},
    {"FRAME_PERIOD2", kFramePeriod2, {}},
    {"DATA_PATH", kDataPath, {}},
    {"MODE_CNTL", kModeCntl, {}},
    {"DATA_MSB", kDataMsb, {}},
    {"DATA_LSB", kDataLsb, {}},
    {"FIXEDLEN", kFixedLen, {}},
    {"SERIAL_DATA", kSerialData, {}},
    {"SERIAL_DATA_STAT", kSerialDataStat, {}},
    {"SERIAL_DATA_CNTL", kSerialDataCntl, {}},
    {"SERIAL_CNTL2", kSerialCntl2, {}},
    {"BYTESWAP", kByteSwap, {}},
    {"UTILITY", kByteSwap, {}},
    {"UTIL2", kUtil2, {}},
    {"SHIFT", kShift, {}},
    {"MASK", kMask, {}},
    {"MASK_LO", kMaskLow, {}},
    {"MASK_HI", kMaskHigh, {}},
    {"ROICTL", kRoiCtl, {}},
    {"HSKIP", kHskip, {}},
    {"HACTV", kHactv, {}},
    {"VSKIP", kVskip, {}},
    {"VACTV", kVactv, {}},
    {"XOPT", kXopt, {}},
});

} // namespace detail

// The Camera Link simulator's registers: dumped on simulator boards and named in traces.
inline constexpr auto kSimulatorRegisters = std::to_array<RegisterLabel>({
    {"CLSIM_CFGA", kClsimCfgA, kClsimCfgABits}, {"CLSIM_CFGB", kClsimCfgB, kClsimCfgBBits},
    {"CLSIM_CFGC", kClsimCfgC, kClsimCfgCBits}, {"CLSIM_EXSYNCDLY", kClsimExsyncDelay, {}},
    {"CLSIM_FILLA", kClsimFillA, {}},           {"CLSIM_FILLB", kClsimFillB, {}},
    {"CLSIM_HCNTMAX", kClsimHcntMax, {}},       {"CLSIM_VACTV", kClsimVactv, {}},
    {"CLSIM_VCNTMAX", kClsimVcntMax, {}},       {"CLSIM_HFVSTART", kClsimHfvStart, {}},
    {"CLSIM_HFVEND", kClsimHfvEnd, {}},         {"CLSIM_HLVSTART", kClsimHlvStart, {}},
    {"CLSIM_HLVEND", kClsimHlvEnd, {}},         {"CLSIM_HRVSTART", kClsimHrvStart, {}},
    {"CLSIM_HRVEND", kClsimHrvEnd, {}},         {"CLSIM_TAP0START", kClsimTap0Start, {}},
    {"CLSIM_TAP0DELTA", kClsimTap0Delta, {}},   {"CLSIM_TAP1START", kClsimTap1Start, {}},
    {"CLSIM_TAP1DELTA", kClsimTap1Delta, {}},   {"CLSIM_TAP2START", kClsimTap2Start, {}},
    {"CLSIM_TAP2DELTA", kClsimTap2Delta, {}},   {"CLSIM_TAP3START", kClsimTap3Start, {}},
    {"CLSIM_TAP3DELTA", kClsimTap3Delta, {}},
});

// The name table decoded traces label register accesses from.
inline constexpr auto kRegisterNames = detail::join(detail::dma_channel_names(), detail::kBaseNames,
                                                    detail::kInterfaceNames, kSimulatorRegisters);

// The name a trace gives a descriptor: the first entry of kRegisterNames that has it, or null.
constexpr const RegisterLabel *register_name(uint32_t desc) {
    for (const RegisterLabel &r : kRegisterNames)
        if (r.descriptor == desc) return &r;
    return nullptr;
}

// ---- The register dump's lists, group by group.

// Channel 0's DMA engine, dumped first on every board that has one.
inline constexpr auto kDumpDmaEngine = std::to_array<RegisterLabel>({
    {"DMA_CUR_ADDR", DMA_CUR_ADDR(0), {}},
    {"DMA_NXT_ADDR", DMA_NXT_ADDR(0), {}},
    {"DMA_CUR_CNT", DMA_CUR_CNT(0), {}},
    {"DMA_NXT_CNT", DMA_NXT_CNT(0), {}},
    {"SG_NXT_CNT", SG_NXT_CNT(0), kSgNxtCntBits},
    {"SG_NXT_ADDR", SG_NXT_ADDR(0), {}},
    {"SG_CUR_CNT", SG_CUR_CNT(0), {}},
    {"SG_CUR_ADDR", SG_CUR_ADDR(0), {}},
    {"DMA_CFG", DMA_CFG, kDmaCfgBits},
    {"DMA_STATUS", DMA_STATUS, {}},
});

// The command blocks of the two older bus-interface chips.
inline constexpr auto kDumpVuna = std::to_array<RegisterLabel>({
    {"VUNA_CONFIG", kVunaConfig, {}},
    {"VUNA_COMMAND", DMA_INTCFG, {}},
    {"VUNA_STATUS", kVunaStatus, {}},
    {"VUNA_DATA", kVunaData, {}},
    {"VUNA_COUNT", kVunaCount, {}},
});
inline constexpr auto kDumpSorm = std::to_array<RegisterLabel>({
    {"SORM_CONFIG", kVunaConfig, {}},
    {"SORM_COMMAND", DMA_INTCFG, {}},
    {"SORM_STATUS", kVunaStatus, {}},
    {"SORM_DATA", kVunaData, {}},
});

// Camera and general-purpose boards open with these two, the FIFO fill between them.
inline constexpr auto kDumpDmaConfig = std::to_array<RegisterLabel>({{"DMA_CFG", DMA_CFG, {}}});
inline constexpr auto kDumpDmaStatus =
    std::to_array<RegisterLabel>({{"DMA_STATUS", DMA_STATUS, {}}});

// Camera boards, in dump order.
inline constexpr auto kDumpCameraInterface = std::to_array<RegisterLabel>({
    {"DAX_STAT", kDaxStat, kDaxStatBits},
    {"DAX_CFG", DAX_CFG, kDaxCfgBits},
    {"DAX_SHUTTER_LEFT", kShutterLeft, {}},
    {"DAX_UTIL3", kDaxUtil3, kDaxUtil3Bits},
    {"DAX_FRAME_PERIOD", kFramePeriod, {}},
    {"DAX_DATA_PATH", kDataPath, kDataPathBits},
});
// The mode control: Camera Link boards drive camera control lines, the others AIA lines.
inline constexpr auto kDumpClModeControl =
    std::to_array<RegisterLabel>({{"DAX_MODE_CNTL", kModeCntl, kClModeCntlBits}});
inline constexpr auto kDumpModeControl =
    std::to_array<RegisterLabel>({{"DAX_MODE_CNTL", kModeCntl, kModeCntlBits}});
inline constexpr auto kDumpCameraSerial = std::to_array<RegisterLabel>({
    {"DAX_DATA_MSB", kDataMsb, {}},
    {"DAX_DATA_LSB", kDataLsb, {}},
    {"DAX_SERIAL_DATA", kSerialData, {}},
    {"DAX_SERIAL_DATA_STAT", kSerialDataStat, kSerialDataStatBits},
    {"DAX_SERIAL_DATA_CNTL", kSerialDataCntl, kSerialDataCntlBits},
    {"DAX_SERIAL_CNTL2", kSerialCntl2, {}},
    {"DAX_BRATE", kBaudRate, {}},
    {"DAX_BYTESWAP", kByteSwap, kByteSwapBits},
});
// Read back after the dump has written 0 to the command register.
inline constexpr auto kDumpCameraRevision =
    std::to_array<RegisterLabel>({{"DAX_REV", kDaxCmd, {}}});
// Utility register 2, with or without the RS-232 receiver select.
inline constexpr auto kDumpUtil2A =
    std::to_array<RegisterLabel>({{"DAX_UTIL2", kUtil2, kUtil2ABits}});
inline constexpr auto kDumpUtil2 =
    std::to_array<RegisterLabel>({{"DAX_UTIL2", kUtil2, kUtil2Bits}});
inline constexpr auto kDumpCameraWindow = std::to_array<RegisterLabel>({
    {"DAX_SHIFT", kShift, kShiftBits},
    {"DAX_MASK", kMask, {}},
    {"DAX_ROICTL", kRoiCtl, kRoiCtlBits},
    {"DAX_REV", kDaxCmd, {}},
    {"DAX_XOPT", kXopt, {}},
});
inline constexpr auto kDumpLineHandshake = std::to_array<RegisterLabel>({
    {"DAX_LHS_CONTROL", kLhsControl, kLhsControlBits},
    {"DAX_LHS_DELAY", kLhsDelay, {}},
    {"DAX_LHS_PERIOD", kLhsPeriod, {}},
    {"DAX_LHS_COUNT_LOW", kLhsCountLow, {}},
    {"DAX_LHS_COUNT_HI", kLhsCountHigh, {}},
});
inline constexpr auto kDumpCameraLink = std::to_array<RegisterLabel>({
    {"DAX_CL_DATA_PATH", kClDataPath, {}},
    {"DAX_CL_CFG", kClCfg, kClCfgBits},
    {"DAX_CL_CFG2", kClCfg2, kClCfg2Bits},
    {"DAX_HSKIP", kHskip, {}},
    {"DAX_HACTV", kHactv, {}},
    {"DAX_VSKIP", kVskip, {}},
    {"DAX_VACTV", kVactv, {}},
    {"LINESPERFRAME", kLinesPerFrame, {}},
    {"CLOCKSSPERLINE", kClocksPerLine, {}},
});
// Simulator boards then dump kSimulatorRegisters.
inline constexpr auto kDumpClMgtSpeed =
    std::to_array<RegisterLabel>({{"DAX_CL_MGTSPEED", kClMgtSpeed, kClMgtSpeedBits}});

// General-purpose I/O boards, after kDumpDmaConfig and kDumpDmaStatus.
inline constexpr auto kDumpGeneralPurpose = std::to_array<RegisterLabel>({
    {"FEX_CMD", kDaxCmd, {}},
    {"FEX_DATA_PATH_STAT", kDaxStat, {}},
    {"FEX_FUNCT", FEX_FUNCT, {}},
    {"FEX_STAT", kShutter, {}},
    {"FEX_STAT_POLARITY", kShutterLeft, {}},
    {"FEX_OPTION", kDaxUtil3, {}},
    {"FEX_DIRA", FEX_DIRA, {}},
    {"FEX_DIRB", FEX_DIRB, {}},
    {"FEX_CONFIG", kByteSwap, {}},
    {"FEX_CYCLE_CNT", kFexCycleCount, {}},
    {"QOR_REF_SCALE", kRefScale, {}},
    {"QOR_OUT_SCALE", kOutScale, {}},
    {"FEX_BYTESWAP", kByteSwap, kByteSwapBits},
});
// The 16-channel I/O boards' channel registers.
inline constexpr auto kDumpSixteenChannel = std::to_array<RegisterLabel>({
    {"16_CHEN", REG_16_CHEN, {}},
    {"16_CHDIR", kMask, {}},
    {"16_CHEDGE", kSixteenEdge, {}},
    {"16_LSB", kSixteenLsb, {}},
    {"16_UNDER", kHskip, {}},
    {"16_OVER", kHactv, {}},
});

// The fiber-optic interface board: only its status carries bit labels.
inline constexpr auto kDumpFiberOptic = std::to_array<RegisterLabel>({
    {"DMA_CFG", DMA_CFG, {}},
    {"DMA_STATUS", DMA_STATUS, {}},
    {"FOI_MSG", GP_OUTPUT, {}},
    {"DAX_REV", kDaxCmd, {}},
    {"DAX_STAT", kDaxStat, kDaxStatBits},
    {"DAX_UTIL2", kUtil2, {}},
    {"DAX_SHIFT", kShift, {}},
    {"DAX_MASK", kMask, {}},
    {"DAX_DATA_PATH", kDataPath, {}},
    {"DAX_MODE_CNTL", kModeCntl, {}},
    {"DAX_ROICTL", kRoiCtl, {}},
});

} // namespace qor::regs
