// What the dax commands share: the command table, device strings, and opening a unit.
#pragma once

#include <memory>
#include <string>

#include "libdax.h"
#include "qorinc.h"

namespace dax_tool {

// Exit codes of every command.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

struct Command {
    const char *name;
    const char *args;                  // argument synopsis for the help
    const char *summary;               // one line for the help
    int (*run)(int argc, char **argv); // argv[0] is the command's name
};

struct HandleCloser {
    void operator()(QorDev *d) const { qor_close(d); }
};
using Handle = std::unique_ptr<QorDev, HandleCloser>;

// Opens the unit and channel a device string names ("dax0", "dax0_1", "fex1"); on failure the
// library reports why.
Handle open_device(const std::string &text);

struct ChannelCloser {
    void operator()(DaxDev *d) const { dax_close(d); }
};
using Channel = std::unique_ptr<DaxDev, ChannelCloser>;

// Opens the camera channel a device string names, with the record its last initialisation
// stored. quiet: the camera layer's open warnings are held back, and when the open fails the
// board layer's open is repeated with its reports on, so the user sees why.
Channel open_channel(const std::string &text, bool quiet = false);

// A readable name of a board family.
const char *family_name(uint32_t devtype);

// The driver's version text, or "not reported".
std::string driver_version(QorDev *dev);

// Sets the channel up completely from a camera file, as dax_initcam does; name is the device
// string for the reports. report: the library's step reports and a summary are printed. False
// (with a message) when the file cannot be read or the initialisation fails.
bool initialise_channel(DaxDev *dev, const std::string &name, const std::string &file,
                        const std::string &bitdir, bool report);

// Stores firmware `name` in the default segment of the unit's PROM under its file name: its
// bitfile is the first the installation's bitfile search finds for the PROM's FPGA part. Asks
// on standard input first, where a bare line end goes ahead. verbose: the search's steps and
// the progress. kOk, or kFailed with a message.
int store_firmware(QorDev *dev, const std::string &name, bool verbose);

int run_list(int argc, char **argv);
int run_info(int argc, char **argv);
int run_serial(int argc, char **argv);
int run_take(int argc, char **argv);
int run_prom(int argc, char **argv);
int run_init(int argc, char **argv);
int run_camera(int argc, char **argv);
int run_bitload(int argc, char **argv);
int run_timecode(int argc, char **argv);
int run_sample(int argc, char **argv);
int run_record(int argc, char **argv);
int run_play(int argc, char **argv);
int run_clsim(int argc, char **argv);
int run_twowire(int argc, char **argv);
int run_clock(int argc, char **argv);
int run_regs(int argc, char **argv);
int run_trace(int argc, char **argv);
int run_boards(int argc, char **argv);
int run_id(int argc, char **argv);

} // namespace dax_tool
