// The register map: every register the library or the virtual board names, as the descriptor
// the driver decodes, and the bits of them that code acts on. Each descriptor is written here
// (or, for the registers applications name, in qor_registers.h) and nowhere else; the names,
// dump lists and bit labels that go with them are in register_labels.h.
//
// A descriptor packs where a register lies and how wide it is, so the driver needs no table of
// its own: byte offset in bits 0-15, space in bits 16-23, width in bytes (1 to 4) in bits
// 24-27, class in bits 28-31. The second memory region is a class of its own whose 28-bit
// offset addresses 32-bit words. One register may show through several descriptors (a 32-bit
// word and its 8- or 16-bit parts), and one descriptor may carry different names on
// different board families.
#pragma once

#include <cstdint>

#include "qor_registers.h"

namespace qor::regs {

// Spaces of an ordinary descriptor.
constexpr uint32_t kBaseSpace = 0;      // the bus-interface chip's own registers
constexpr uint32_t kInterfaceSpace = 1; // the interface FPGA behind the camera or I/O connector
constexpr uint32_t kDmaSpace = 3;       // the per-channel DMA engine registers

// Classes.
constexpr uint32_t kOrdinaryClass = 0;
constexpr uint32_t kIndirectClass = 1;
constexpr uint32_t kSecondRegionClass = 3;

// Every ordinary space is 64 KiB, addressed by the low 16 bits.
constexpr uint32_t kSpaceSize = 0x10000;

constexpr uint32_t offset_of(uint32_t desc) { return desc % kSpaceSize; }
constexpr uint32_t space_of(uint32_t desc) { return desc >> 16 & 0xFF; }
constexpr uint32_t width_of(uint32_t desc) { return desc >> 24 & 0xF; }
constexpr uint32_t class_of(uint32_t desc) { return desc >> 28; }
// The byte offset of a second-region descriptor.
constexpr uint32_t region_offset_of(uint32_t desc) { return desc & 0x0FFFFFFF; }

// An ordinary descriptor; the offset is taken modulo the space size, as the driver would.
constexpr uint32_t descriptor(uint32_t space, uint32_t width, uint32_t offset) {
    return width << 24 | space << 16 | offset % kSpaceSize;
}

constexpr uint32_t interface_register(uint32_t width, uint32_t offset) {
    return descriptor(kInterfaceSpace, width, offset);
}

// The second region is reached in whole 32-bit words: the low two offset bits are dropped.
constexpr uint32_t second_region(uint32_t offset) {
    return kSecondRegionClass << 28 | (offset & 0x0FFFFFFC);
}

// ---- Bus-interface (base) registers. WRITECMD, the configuration reload, the flash PROM
// port, GP_OUTPUT, DMA_CFG, DMA_INTCFG, DMA_STATUS and CHAN0-3 are in qor_registers.h.

// Writing this to PCI_RELOAD_REG makes the chip reload its PCI-side configuration, which puts
// the board's PCI header back to its power-on values.
constexpr uint32_t kReloadConfiguration = 0x40;

// Byte views of the DMA_CFG word: its low byte addresses a remote register, whose value
// kRemoteData shows; the next byte holds the interrupt enables.
constexpr uint32_t kRemoteOffset = 0x010000c4;
constexpr uint32_t kDmaIntcfgOnly = 0x010000c5;
constexpr uint32_t kRemoteData = 0x010000cc;
// DMA_INTCFG bit 8: the FIFO between the interface and the DMA engine is enabled.
constexpr uint32_t kDmaIntcfgFifoEnable = 0x100;

// The older bus-interface chips keep a command block in the same window (the two families
// name it VUNA_ and SORM_; the words are the same).
constexpr uint32_t kVunaConfig = 0x020000c6;
constexpr uint32_t kVunaStatus = 0x020000c8;
constexpr uint32_t kVunaData = 0x020000ca;
constexpr uint32_t kVunaCount = 0x040000cc;

// Descriptor 0, the base space's first word: boards with the 16-bit flash command interface
// take a write here to switch their flash port to it.
constexpr uint32_t kFlashPortSelect = 0;
// The 16-bit view of FLASHROM_DATA, through which an SPI PROM is bit-banged.
constexpr uint32_t kFlashRomData16 = 0x02000084;

// ---- Interface FPGA registers. Camera boards and general-purpose I/O boards load different
// designs into the same FPGA, so most offsets carry two names: the camera name first, the I/O
// board's in the comment. FEX_FUNCT (DAX_CFG), FEX_DIRA, FEX_DIRB, PLL_CONTROL_REG and
// REG_16_CHEN are in qor_registers.h.

// Command on write (FEX_CMD), the design's revision on read.
constexpr uint32_t kDaxCmd = 0x01010000;
constexpr uint32_t kDaxCmdResetInterface = 0x01;
constexpr uint32_t kDaxCmdEnableGrab = 0x02;
// On the general-purpose layout, bit 3 of the command register resets the FIFO.
constexpr uint32_t kFexCmdFifoReset = 0x08;
constexpr uint32_t kDaxStat = 0x01010001; // FEX_DATA_PATH_STAT
// DAX_STAT bit 0: the interface FIFO overflowed since it was last reset.
constexpr uint32_t kDaxStatOverrun = 0x01;
// DAX_CFG bit 3 resets the camera interface's FIFO.
constexpr uint32_t kDaxCfgFifoReset = 0x08;
// DAX_CFG bit 1 makes the interface trigger the camera; bit 2 inverts the exposure pulse.
constexpr uint32_t kDaxCfgTrig = 0x02;
constexpr uint32_t kDaxCfgInvShutter = 0x04;
constexpr uint32_t kShutter = 0x01010003;     // FEX_STAT
constexpr uint32_t kShutterLeft = 0x01010004; // FEX_STAT_POLARITY
constexpr uint32_t kDaxUtil3 = 0x01010005;    // FEX_OPTION
// DAX_UTIL3 bit 3 raises an interrupt at each trigger; frame-valid-done mode 8 keeps it.
constexpr uint32_t kDaxUtil3TrigInt = 0x08;
// The data path register is FEX_DIRA's offset, the mode control FEX_DIRB's.
constexpr uint32_t kDataPath = FEX_DIRA;
constexpr uint32_t kDataPathContinuous = 0x10;
constexpr uint32_t kModeCntl = FEX_DIRB;
// Mode control bit 3 (AIA_MC3) holds the camera's shutter; bit 4 lets the grabber time the
// exposure on the first control line.
constexpr uint32_t kModeCntlLock = 0x08;
constexpr uint32_t kModeCntlGrabberExposure = 0x10;
constexpr uint32_t kDataMsb = 0x01010008;
constexpr uint32_t kFixedLen = 0x02010008;
constexpr uint32_t kDataLsb = 0x01010009;
constexpr uint32_t kSerialData = 0x0101000a;
constexpr uint32_t kSerialDataStat = 0x0101000b;
constexpr uint32_t kSerialDataCntl = 0x0101000c;
// Serial control: the receiver and transmitter, their interrupts, and on boards without the
// baud-rate register the two old baud bits (00 9600, 01 19200, 10 38400, 11 57600).
constexpr uint32_t kSerialEnRx = 0x01;
constexpr uint32_t kSerialEnTx = 0x02;
constexpr uint32_t kSerialEnRxInt = 0x04;
constexpr uint32_t kSerialEnDevInt = 0x10;
constexpr uint32_t kSerialOldBaudBits = 0xc0;
constexpr uint32_t kSerialCntl2 = 0x0101000d;
constexpr uint32_t kFexCycleCount = 0x0101000e;
constexpr uint32_t kByteSwap = 0x0101000f; // UTILITY; FEX_CONFIG
// On the boards with a timecode unit, bit 7 makes the interface end each frame with the
// 32-byte timecode footer; bit 6 is the footer's other mode, cleared whenever it changes.
constexpr uint32_t kByteSwapTimecodeFooter = 0x80;
constexpr uint32_t kByteSwapFooterMode = 0x40;
constexpr uint32_t kUtil2 = 0x01010010;
// The serial transmit line is driven from two bits of utility register 2 while a break is sent:
// the first releases the line from the transmitter, the second holds it at space.
constexpr uint32_t kUtil2BreakRelease = 0x40;
constexpr uint32_t kUtil2BreakHold = 0x80;
constexpr uint32_t kShift = 0x01010011;
constexpr uint32_t kMask = 0x02010012; // 16_CHDIR
constexpr uint32_t kMaskLow = 0x01010012;
constexpr uint32_t kMaskHigh = 0x01010013;
// The frame period is a 24-bit value; its bytes are also named one by one.
constexpr uint32_t kFramePeriod = 0x03010014;
constexpr uint32_t kFramePeriod0 = 0x01010014;
constexpr uint32_t kFramePeriod1 = 0x01010015;
constexpr uint32_t kFramePeriod2 = 0x01010016;
constexpr uint32_t kSixteenEdge = 0x02010014; // 16_CHEDGE
constexpr uint32_t kSixteenLsb = 0x02010016;  // 16_LSB
constexpr uint32_t kRoiCtl = 0x01010017;
// ROICTL bit 6 makes the interface crop to the window below (boards without Camera Link).
constexpr uint32_t kRoiCtlRoiEnable = 0x40;
constexpr uint32_t kXopt = 0x01010018;
// The window the interface crops to: pixels skipped and kept per line, lines skipped and kept
// per frame. The kept counts are written less one. Camera Link boards count the horizontal
// (and, with vertical taps, the vertical) values in groups of one pixel per tap.
constexpr uint32_t kHskip = 0x02010018; // 16_UNDER
constexpr uint32_t kHactv = 0x0201001a; // 16_OVER
constexpr uint32_t kVskip = 0x0201001c;
constexpr uint32_t kRefScale = 0x0101001d;
constexpr uint32_t kVactv = 0x0201001e;
constexpr uint32_t kOutScale = 0x0101001e;
// The newer baud-rate divisor: the UART runs at 20 MHz / (16 x (divisor + 2)).
constexpr uint32_t kBaudRate = 0x01010024;
// Serial parity, on the boards that have it: 0 none, 1 even, 3 odd.
constexpr uint32_t kSerialParity = 0x01010025;

// Camera Link boards.
// The data path the interface expects: taps less one in the high nibble, bits per pixel less
// one in the low nibble.
// The frame-valid counter counts frames the camera sent; it shares its offset with the PLL
// control byte of other designs, whose byte-wide descriptor resets it (write 1, then 0).
constexpr uint32_t kFvCounter = 0x02010020;
constexpr uint32_t kFvCounterReset = PLL_CONTROL_REG;
constexpr uint32_t kClDataPath = 0x01010028;
constexpr uint32_t kClDataPathTapsShift = 4;
constexpr uint32_t kClDataPathBitsMask = 0x0F;
constexpr uint32_t kClCfg = 0x01010029;
// CL_CFG bit 3 switches the window off: the whole camera frame passes.
constexpr uint32_t kClCfgRoiDisable = 0x08;
constexpr uint32_t kLinesPerFrame = 0x0201002a;
constexpr uint32_t kClocksPerLine = 0x0201002c;
constexpr uint32_t kClCfg2 = 0x01010035;
constexpr uint32_t kClMgtSpeed = 0x010100f4;

// The line handshake and its DAC.
constexpr uint32_t kLhsDelay = 0x01010030;
constexpr uint32_t kLhsPeriod = 0x01010031;
constexpr uint32_t kLhsCountLow = 0x01010032;
constexpr uint32_t kLhsCountHigh = 0x01010033;
constexpr uint32_t kLhsControl = 0x01010034;
constexpr uint32_t kLhsCount = 0x02010032; // low and high count bytes written together
// LHS control: the strobe's enable, and the three lines of the strobe DAC's 16-bit shift
// register (load held while bits are clocked in, most significant first; latched when load
// falls). Boards with the one-shot strobe drive the same lines from the mode control register.
constexpr uint32_t kLhsEnable = 0x02;
constexpr uint32_t kLhsDacLoad = 0x10;
constexpr uint32_t kLhsDacData = 0x20;
constexpr uint32_t kLhsDacClock = 0x40;
// LHS_DONE in the serial status register: present on boards with the one-shot strobe.
constexpr uint32_t kSerialStatLhsDone = 0x04;
// DAX_CMD bit 5 starts one exposure.
constexpr uint32_t kDaxCmdStartExpose = 0x20;
// DAX_UTIL3: frame-valid interrupt polarity, and the frame period's two uses: stretching
// frame valid or free-running the camera at that period.
constexpr uint32_t kDaxUtil3FvIntInvert = 0x04;
// DAX_UTIL3 bit 0 makes the trigger input active low: its falling edge triggers.
constexpr uint32_t kDaxUtil3TriggerInvert = 0x01;
constexpr uint32_t kDaxUtil3FvAdjust = 0x40;
constexpr uint32_t kDaxUtil3FrameRate = 0x80;
// DAX_DATA_PATH bit 3 inverts the pixel data; bits 6 and 7 choose the unit the exposure
// timer counts in.
constexpr uint32_t kDataPathInvert = 0x08;
constexpr uint32_t kDataPathDecade0 = 0x40;
constexpr uint32_t kDataPathDecade1 = 0x80;
// Utility register 2's trigger sources: the photo trigger input and the field-id line.
constexpr uint32_t kUtil2PhotoTrigger = 0x01;
constexpr uint32_t kUtil2FieldIdTrigger = 0x02;
// CL_CFG2 bit 3 lets the clocks-per-line counter run free on the pixel clock.
constexpr uint32_t kClCfg2PixelClockFree = 0x08;

// The Camera Link simulator's timing generator.
constexpr uint32_t kClsimCfgA = 0x01010040;
constexpr uint32_t kClsimCfgB = 0x01010041;
constexpr uint32_t kClsimCfgC = 0x01010042;
constexpr uint32_t kClsimExsyncDelay = 0x01010043;
constexpr uint32_t kClsimFillA = 0x01010044;
constexpr uint32_t kClsimFillB = 0x01010046;
constexpr uint32_t kClsimHcntMax = 0x02010048;
constexpr uint32_t kClsimVactv = 0x0201004a;
constexpr uint32_t kClsimVcntMax = 0x0301004c;
constexpr uint32_t kClsimHfvStart = 0x02010050;
constexpr uint32_t kClsimHfvEnd = 0x02010052;
constexpr uint32_t kClsimHlvStart = 0x02010054;
constexpr uint32_t kClsimHlvEnd = 0x02010056;
constexpr uint32_t kClsimHrvStart = 0x02010058;
constexpr uint32_t kClsimHrvEnd = 0x0201005a;
constexpr uint32_t kClsimTap0Start = 0x02010060;
constexpr uint32_t kClsimTap0Delta = 0x02010062;
constexpr uint32_t kClsimTap1Start = 0x02010064;
constexpr uint32_t kClsimTap1Delta = 0x02010066;
constexpr uint32_t kClsimTap2Start = 0x02010068;
constexpr uint32_t kClsimTap2Delta = 0x0201006a;
constexpr uint32_t kClsimTap3Start = 0x0201006c;
constexpr uint32_t kClsimTap3Delta = 0x0201006e;

// The board-id register and the mezzanine behind it. A plain mezzanine shows its id in the low
// four bits; one with an extended id shows kBoardIdExtendedMark in the low five bits and
// carries a bit-serial device on three lines the host drives: enable, clock and data. The mode
// select chooses the device's second mode, in which some mezzanines only answer.
constexpr uint32_t kBoardId = 0x0101007f;
constexpr uint32_t kBoardIdMode = 0x01010084;
constexpr uint32_t kBoardIdEnable = 0x80;
constexpr uint32_t kBoardIdClock = 0x40;
constexpr uint32_t kBoardIdData = 0x20;
constexpr uint32_t kBoardIdMarkMask = 0x1F;
constexpr uint32_t kBoardIdExtendedMark = 0x12;
constexpr uint32_t kBoardIdPlainMask = 0x0F;

// ---- The SPI link to the timecode microcontroller, and the IRIG time registers.
// The link is three byte-wide registers: data, status and receive acknowledge. The general-
// purpose boards have them here; a camera board's timecode units have them at 0xB1 (channel
// 0) and 0x71 (the other channels). Reading the data register shows the oldest received byte;
// writing the acknowledge register takes it from the receive FIFO. On the timecode units the
// status register's second bit also resets the IRIG decoder's error latch.
constexpr uint32_t kSpiData = 0x01010060;
constexpr uint32_t kSpiStatus = 0x01010061;
constexpr uint32_t kSpiReceiveAck = 0x01010062;
constexpr uint32_t kSpiStatusFlush = 0x01;          // on write: empty both FIFOs
constexpr uint32_t kSpiStatusIrigErrorReset = 0x02; // on write, timecode units
constexpr uint32_t kSpiStatusReceiveEmpty = 0x02;
constexpr uint32_t kSpiStatusTransmitFull = 0x04;
constexpr uint32_t kSpiStatusTransmitEmpty = 0x08;
constexpr uint32_t kSpiStatusNotMaster = 0x80;
constexpr uint32_t kTimecodeSpiBase0 = 0xB1;
constexpr uint32_t kTimecodeSpiBase1 = 0x71;
constexpr uint32_t kTimecodeSpiData0 = 0x010100b1;
constexpr uint32_t kTimecodeSpiStatus0 = 0x010100b2;
constexpr uint32_t kTimecodeSpiAck0 = 0x010100b3;
constexpr uint32_t kTimecodeSpiData1 = 0x01010071;
constexpr uint32_t kTimecodeSpiStatus1 = 0x01010072;
constexpr uint32_t kTimecodeSpiAck1 = 0x01010073;
// The IRIG time registers: writing the data register latches the time; then the control
// register's low four bits select which of the 16 latched bytes the data register shows.
// Control bit 7 puts the unit in slave mode. The error reset is the SPI status register.
constexpr uint32_t kIrigControl0 = 0x010100b4;
constexpr uint32_t kIrigData0 = 0x010100b5;
constexpr uint32_t kIrigControl1 = 0x01010074;
constexpr uint32_t kIrigData1 = 0x01010075;
constexpr uint32_t kIrigErrorReset0 = kTimecodeSpiStatus0;
constexpr uint32_t kIrigErrorReset1 = kTimecodeSpiStatus1;
constexpr uint32_t kIrigSlave = 0x80;
constexpr uint32_t kIrigIndexMask = 0x0F;
constexpr uint32_t kIrigBytes = 16;
// The latched status byte: the decoder is locked to the signal; it saw an error since reset.
constexpr uint32_t kIrigStatusLocked = 0x01;
constexpr uint32_t kIrigStatusError = 0x02;

// ---- What channel initialisation programs from a camera file.

// Reading the command register gives the interface's register-set revision once DAX_STAT has
// been written.
constexpr uint32_t kDaxRev = kDaxCmd;
constexpr uint32_t kDaxCfg = DAX_CFG;
constexpr uint32_t kDaxCfgDisShutter = 0x01;
constexpr uint32_t kDaxCfgEnDalsa = 0x40;
constexpr uint32_t kDaxUtil3PtrigInv = 0x01;
constexpr uint32_t kDaxUtil3FvInvert = 0x02;
constexpr uint32_t kDaxUtil3Mode16 = 0x10;
constexpr uint32_t kDataPathExtDepth = 0x01;
constexpr uint32_t kDataPathRes1 = 0x04;
constexpr uint32_t kDataPathInterlaced = 0x20;
constexpr uint32_t kUtil2AcquireMultiple = 0x04;
constexpr uint32_t kUtil2DoubleTrigger = 0x10;
constexpr uint32_t kUtil2Pulnix = 0x20;
constexpr uint32_t kUtil2Mc4 = 0x40; // the RS-232 receive select on the RS-232 boards
constexpr uint32_t kUtil2SelMc4 = 0x80;
constexpr uint32_t kByteSwapShort = 0x08;
constexpr uint32_t kByteSwapNoModeOutputs = 0x10;
constexpr uint32_t kByteSwapGenerateData = 0x20;
constexpr uint32_t kByteSwapSkip = 0x40;
constexpr uint32_t kRoiCtlSimData = 0x10;
constexpr uint32_t kRoiCtlSimSync = 0x20;
constexpr uint32_t kRoiCtlDalsaLineScan = 0x80;
constexpr uint32_t kRoiCtlDoubleRate = 0x09; // the camera's pixel clock, doubled
constexpr uint32_t kClHmax = 0x0201002e;
// The generic simulator's timing, on the designs that carry it: some of its registers share
// their offsets with registers other designs use otherwise.
constexpr uint32_t kGenSimWidth = REG_16_CHEN;
constexpr uint32_t kGenSimLineDelay = kMask;
constexpr uint32_t kGenSimHeight = kSixteenEdge;
constexpr uint32_t kGenSimFrameDelay = kSixteenLsb;
constexpr uint32_t kGenSimPixelClock = 0x02010017;
constexpr uint32_t kGenSimConfig = 0x0101001f;
// Register-window test: on a design decoding too few address lines, the register at 0x32
// reads what was written to 0x12.
constexpr uint32_t kWrapProbeLow = kMaskLow;
constexpr uint32_t kWrapProbeHigh = kLhsCountLow;

// ---- The line sampler firmware: the grabber's interface registers with other meanings.
// Command: reset the sampler, then start it delivering transition words.
constexpr uint32_t kSamplerCmdReset = 0x80;
constexpr uint32_t kSamplerCmdStart = 0x02;
// DAX_CFG bits 0-3: the sampler ignores transition word bits 12-15 whose bit is set.
constexpr uint32_t kSamplerIgnore = DAX_CFG;
// The sampling clock in units of 100 Hz, low byte first, in three byte registers.
constexpr uint32_t kSamplerClockLow = kShutterLeft;
constexpr uint32_t kSamplerClockMid = kDaxUtil3;
constexpr uint32_t kSamplerClockHigh = kDataPath;
// ---- Board peripherals: the two-wire buses, the serial device controller and the AV9110.

// The hand-driven two-wire buses: one interface register per line pair, read to sample the
// lines and written to drive them. Buses 0 and 2 are the same pair of lines. The bus 1 and bus 3
// registers are the line-strobe period and count registers of the camera designs; a design
// carries one or the other.
constexpr uint32_t kTwoWireLinesA = 0x01010023;
constexpr uint32_t kTwoWireLinesB = kLhsCountHigh;
constexpr uint32_t kTwoWireLinesC = kLhsPeriod;
// The bit layout of buses 0 to 2: a push-pull clock and an open-drain data line.
constexpr uint32_t kTwoWireAScl = 0x02;
constexpr uint32_t kTwoWireASdaRelease = 0x08;
constexpr uint32_t kTwoWireASdaOut = 0x04;
constexpr uint32_t kTwoWireASdaIn = 0x10;
// Bus 3: both lines open-drain, so a device may hold the clock low.
constexpr uint32_t kTwoWireCScl = 0x04;
constexpr uint32_t kTwoWireCSdaRelease = 0x02;
constexpr uint32_t kTwoWireCSdaOut = 0x01;
constexpr uint32_t kTwoWireCSdaIn = 0x80;
constexpr uint32_t kTwoWireCSclRelease = 0x08;
constexpr uint32_t kTwoWireCSclIn = 0x40;

// The serial device controller: four byte registers from a base the design chooses. The
// simulator board's design puts it at 0x70, with its Si570 at device select 0.
constexpr uint32_t kSerialDevCommand = 0;   // write: device select, starts; read: bit 7 busy
constexpr uint32_t kSerialDevReadReg = 1;   // write: register to read; read: the data
constexpr uint32_t kSerialDevWriteReg = 2;  // register to write
constexpr uint32_t kSerialDevWriteData = 3; // the data; writing it performs the write
constexpr uint32_t kSerialDevBusy = 0x80;
constexpr uint32_t kClsimSerialDevBase = 0x01010070;

// The AV9110's serial port: three lines of the function register on the older boards, of the
// PLL control register on the others; the FPGA dividers after it.
constexpr uint32_t kAv9110Clock = 0x10;
constexpr uint32_t kAv9110Data = 0x20;
constexpr uint32_t kAv9110Enable = 0x40;
constexpr uint32_t kPllOutScale = 0x01010022;
constexpr uint32_t kPllRefScale = 0x01010021;
// The boards whose AV9110 hangs on the function register, with the dividers at the out-scale
// and ref-scale registers.
constexpr bool av9110_on_function_register(uint32_t devid) {
    constexpr uint32_t kIds[] = {17, 18, 19,  22,  33,  34,  35,  37,  38,  39,
                                 58, 59, 64,  65,  68,  69,  70,  71,  78,  80,
                                 81, 96, 150, 151, 152, 154, 156, 160, 161, 162};
    for (uint32_t id : kIds)
        if (id == devid) return true;
    return false;
}
// The crystal the AV9110 of each board model runs from, in Hz; 0 for a model not listed.
constexpr double av9110_crystal_hz(uint32_t devid) {
    switch (devid) {
    case 16:
    case 18:
    case 20:
    case 21:
    case 48:
        return 20e6;
    case 19:
    case 38:
    case 39:
    case 65:
        return 30e6;
    case 17:
        return 10e6;
    default:
        return 0;
    }
}

// ---- Second memory region.

// The 32-channel I/O board keeps its channel enables here instead of in REG_16_CHEN.
constexpr uint32_t kSecondRegionChannelEnable = 0x30000010;

} // namespace qor::regs
