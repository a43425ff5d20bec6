// dax: one program for the everyday jobs on a board, one command per job.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli.h"

namespace {

using dax_tool::Command;

// Drives both the help and the dispatch: print_help lists the entries in this order, and main runs
// the first whose name equals the first argument. A new command needs its run function declared in
// cli.h and an entry here; its options must also be described by hand in print_help, which takes
// just the name, synopsis and summary from the table. Names must be unique, as a second entry with
// the same name would never be reached. The listing of boards has no entry because it runs when no
// command is given, so "dax list" is an unknown command.
constexpr Command kCommands[] = {
    {"info", "[DEVICE]", "open a unit and channel and print what was found (default dax0)",
     dax_tool::run_info},
    {"init", "[OPTIONS] FILE [DEVICE]",
     "set a channel up completely from a camera file (default dax0)", dax_tool::run_init},
    {"camera", "[-q] DEVICE [SETTING [VALUE]]",
     "show or set the camera's exposure, gain, black level, binning or mode", dax_tool::run_camera},
    {"serial", "[OPTIONS] DEVICE [COMMAND]",
     "send COMMAND (or each line of standard input) to the camera and print its reply",
     dax_tool::run_serial},
    {"take", "[OPTIONS] [DEVICE]",
     "acquire images (default 10 from dax0), save the first few, report frame statistics",
     dax_tool::run_take},
    {"prom", "[OPTIONS] DEVICE ACTION", "identify, read, program or label the board's PROM",
     dax_tool::run_prom},
    {"bitload", "[OPTIONS] DEVICE NAME", "configure the board's FPGA from a bitfile or its PROM",
     dax_tool::run_bitload},
    {"timecode", "[OPTIONS] DEVICE [SETTING VALUE]",
     "show a board's IRIG time and timecode unit, or set the unit", dax_tool::run_timecode},
    {"sample", "[OPTIONS] [DEVICE]", "measure a camera's frame and line timing (default dax0)",
     dax_tool::run_sample},
    {"record", "[OPTIONS] [DEVICE]",
     "record images from a channel (default 100 from dax0) to a raw file", dax_tool::run_record},
    {"play", "[OPTIONS] [DEVICE]",
     "play a raw file into a Camera Link simulator's channel (default dax1)", dax_tool::run_play},
    {"clsim", "FILE [DEVICE]",
     "program a Camera Link simulator from a camera file and show its state", dax_tool::run_clsim},
    {"twowire", "[OPTIONS] DEVICE ... REG [VALUE]",
     "read (or write, then read back) a two-wire device's byte registers", dax_tool::run_twowire},
    {"clock", "[-n NOMINAL] DEVICE [FREQUENCY]",
     "show or set the board's output clock (Si570 or AV9110)", dax_tool::run_clock},
    {"regs", "DEVICE [NAME [VALUE]]", "dump the registers, or read or write one by name",
     dax_tool::run_regs},
    {"trace", "[OPTIONS] [DEVICE]", "decode the driver's trace, live or from a file",
     dax_tool::run_trace},
    {"boards", "[PREFIX] [-u UNIT]", "find every board with its PROM and identity",
     dax_tool::run_boards},
    {"id", "[OPTIONS] DEVICE", "enter the board's identity into its PROM", dax_tool::run_id},
};

// Writes the whole help to the given stream: standard output when the user asked for it, so that
// it can be piped to a pager, and standard error when it follows an argument error, so that it
// stays out of a command's redirected output.
void print_help(FILE *out) {
    // The heading ends in a newline after "Commands:" so that the first table row starts on its
    // own line. What dax does with no command is stated here because that case has no row in the
    // table.
    std::fprintf(out, "usage: dax [COMMAND [ARGS]]\n\n"
                      "With no command, dax lists the boards it can open.\n\nCommands:\n");
    // The widths are minimums that line up the columns; a longer name or synopsis is printed whole
    // and pushes the rest of its row to the right, never cut. The leading two spaces and the
    // separators are part of the format, so a typical summary starts at column 2 + 7 + 1 + 30 + 1
    // = 41, counted from zero.
    for (const Command &c : kCommands)
        std::fprintf(out, "  %-7s %-30s %s\n", c.name, c.args, c.summary);
    // One string literal, joined by the compiler from its pieces and used as the format itself. A
    // percent sign meant for the reader must therefore be doubled: frame_%%03d.bmp prints as
    // frame_%03d.bmp, while a single one would make fprintf read an argument that is not passed.
    // Each line needs its own newline inside the quotes, since the line breaks of the source add
    // none. Defaults and ranges are repeated here by hand, such as the 10 frames, 4 buffers and
    // shift of 0 to 8 of dax take, so a change to a command's Options or limits must be made here
    // too.
    std::fprintf(
        out,
        "\nA DEVICE is a family name with a unit and an optional channel: dax0, dax0_1, "
        "fex1.\nSet QORSIM=1 to work on the virtual board instead of installed boards.\n"
        "\ninit options:\n"
        "  -d, --bitdir DIR     look for the camera's bitfile in DIR first\n"
        "  -q, --quiet          print only failures\n"
        "  The camera's FPGA configuration is loaded on boards that take one, the interface\n"
        "  registers are programmed, the driver keeps the record for later programs, and the\n"
        "  camera is sent the file's serial list. dax init exits with status 1 on failure.\n"
        "\ncamera settings (with none, dax camera shows them):\n"
        "  exposure N, gain N, level N   set through the protocol the camera file named\n"
        "  binning HxV          bin the camera (factors 1 or even)\n"
        "  mode NAME            switch a DVC, Kodak or Atmel camera's mode\n"
        "  defaults             the exposure, gain and level the camera file gave as defaults\n"
        "  -q, --query          ask the camera for its settings first (families that answer)\n"
        "\nserial options:\n"
        "  -x, --hex            COMMAND is hexadecimal bytes (\"02 a6 03\"), sent as they are\n"
        "  -r, --hex-reply      print the reply as hexadecimal bytes\n"
        "  -t, --timeout MS     wait up to MS milliseconds for a reply (default 1000)\n"
        "  -b, --baud RATE      run the serial line at RATE baud first (the board keeps it)\n"
        "  -i, --init FILE      send FILE's serial initialisation (its command list, with its\n"
        "                       prefix, terminator, format and rate) instead of a COMMAND\n"
        "  An ASCII command is sent with the prefix and terminator the channel's camera\n"
        "  file gave (none and CR on a channel never initialised). dax serial exits\n"
        "  with status 1 when a command got no reply.\n"
        "\ntake options:\n"
        "  -c, --config FILE    set the channel up from a camera file first, as dax init does\n"
        "  -n, --frames N       frames to acquire (default 10)\n"
        "  -b, --buffers N      ring buffers (default 4)\n"
        "  -t, --timeout MS     picture timeout (default: from the camera's readout time)\n"
        "  -o, --save NAME      save images (-k N of them, default 1) numbered as NAME_0000,\n"
        "                       NAME_0001, ... before the extension, or where NAME holds %%d or\n"
        "                       %%0Nd (frame_%%03d.bmp); .ras saves Sun raster, .bmp BMP and\n"
        "                       .raw (or none) the raw bytes\n"
        "  -f, --format FORMAT  ras, bmp or raw, whatever the name's extension\n"
        "  --shift N            9- to 16-bit images: bytes are samples >> N (0 to 8) instead of\n"
        "                       each image stretched from its darkest to its brightest pixel;\n"
        "                       24-bit images are saved in colour\n"
        "  --continuous         the driver restarts transfers back to back (frames the host\n"
        "                       falls behind on are overwritten and counted lost)\n"
        "  -s, --single         start one transfer at a time; -l, --last: continuous, and\n"
        "                       always the most recent image (older ones count as skipped)\n"
        "  By default the ring is kept full: one transfer started per image returned.\n"
        "  dax take exits with status 1 when frames were lost or timed out.\n"
        "\nprom actions:\n"
        "  identify             the PROM's code, chip, FPGA, sectors and segments\n"
        "  read FILE            copy a segment (or -r ADDR LEN) to FILE\n"
        "  program FILE         store FILE in a segment, verify it and keep its blocks\n"
        "  info                 show a segment's information blocks\n"
        "  set esn|osn|opt|mac VALUE   write one information block\n"
        "prom options:\n"
        "  -s, --segment N      the segment (default: the PROM's default segment)\n"
        "  -r, --range ADDR LEN read LEN bytes from address ADDR instead of a segment\n"
        "  -y, --yes            write without asking\n"
        "\nbitload:\n"
        "  dax bitload [-d DIR] [-v] DEVICE NAME    load NAME: a path, or a bitfile name\n"
        "                       searched for among the installation's files for the board's\n"
        "                       FPGA parts (under DIR, default $DAXHOME/camera_config)\n"
        "  dax bitload -p ADDR.LEN-ADDR.LEN DEVICE  load the configuration kept in the PROM\n"
        "  dax bitload -i FILE  show a bitfile's header\n"
        "  -v, --verbose        show each file tried and how the search went\n"
        "  dax bitload exits with status 1 when nothing was loaded.\n"
        "\ntimecode (the board's timecode microcontroller; camera boards: channel 0's unit, or\n"
        "the other channels' one):\n"
        "  with no setting      the IRIG time registers, a time packet (the output is switched\n"
        "                       on for it) and the IRIG status\n"
        "  enable on|off        the time packets; raw on|off: IRIG-B fields instead of seconds\n"
        "  offset N             seconds added to the decoded time (0 to 255)\n"
        "  year N|off           use year N instead of the signal's (2000 to 2063), or stop\n"
        "  clock internal|external HZ   the microcontroller's clock\n"
        "  -v, --version        also ask the firmware's version (pauses the output 2 s)\n"
        "  -w, --watch N        switch the time packets on and print them for N polls of\n"
        "                       the link (a poll that finds none waits 10 ms)\n"
        "  -b, --base HEX       the link's register base (default: the board's unit)\n"
        "  dax timecode exits with status 1 when the microcontroller refuses or is silent.\n"
        "\nsample options:\n"
        "  -n, --frames N       frames to measure (default 10)\n"
        "  -t, --timeout MS     give up waiting for the sampler's words after MS (default 1000)\n"
        "  --max-timeouts N     end after more than N such time-outs (default 3)\n"
        "  -m, --mask MASK      signals watched, bits 12-15 of each word (default 0x6000:\n"
        "                       line valid and frame valid)\n"
        "  -r, --restore        put the board's previous PCI firmware back afterwards\n"
        "  -o, --capture FILE   save the sampler's words to FILE\n"
        "  -i, --input FILE     measure words saved earlier instead of a board\n"
        "  -c, --clock MHZ      the sampling clock of saved words (default 20)\n"
        "  -v, --verbose        a line per measured frame; -q, --quiet: no banners\n"
        "  The board's PROM is given the sampler firmware tracefw with promtool (found on\n"
        "  the PATH) unless it holds it, which takes a while. dax sample exits with status 1\n"
        "  when no frame was measured.\n"
        "\ntwowire:\n"
        "  dax twowire DEVICE BUS ADDR REG [VALUE]  on hand-driven bus BUS (0 to 4), the device\n"
        "                       at 7-bit address ADDR\n"
        "  dax twowire -c BASE DEVICE SELECT REG [VALUE]  through the serial device controller\n"
        "                       at interface offset BASE, the device that SELECT selects\n"
        "  -n, --count N        read N consecutive registers (default 1)\n"
        "  Numbers may be given in hexadecimal (0x50). Each register read is printed as\n"
        "  REG: VALUE; dax twowire exits with status 1 when the device does not answer.\n"
        "\nclock:\n"
        "  The Camera Link simulator board's Si570 is read back and set; the older boards'\n"
        "  AV9110 is set to the closest frequency its dividers reach. FREQUENCY is in Hz, or\n"
        "  with k, M or G (40M, 12.5kHz); the frequency achieved is printed.\n"
        "  -n, --nominal F      the Si570's start-up frequency (default 100M, 125M on boards\n"
        "                       whose PROM has part type 14)\n"
        "\nregs:\n"
        "  dax regs DEVICE      every register of the board's group with its set bits\n"
        "  dax regs DEVICE NAME [VALUE]   read (or write, then read) one register, named as\n"
        "                       decoded traces name it (DAX_STAT) or by descriptor (0x01010001)\n"
        "\ntrace options:\n"
        "  -n, --count N        polls to wait without news before stopping (default 1; 0\n"
        "                       follows the trace until interrupted)\n"
        "  -o, --raw FILE       append raw 4096-byte snapshots to FILE instead of decoding\n"
        "  -i, --input FILE     decode a file of raw snapshots instead of a board\n"
        "  -f, --only CODES     show only these record codes (hexadecimal, comma-separated)\n"
        "  -x, --except CODES   show every record but these\n"
        "  --no-names           show register descriptors instead of their names\n"
        "\nboards:\n"
        "  dax boards [PREFIX] [-u UNIT]   every unit of every family (or of PREFIX), with its\n"
        "                       device id, PROM code and chip, and the identity in the PROM\n"
        "\nid options (each given value skips its question; --sn, --pn and --clock together\n"
        "skip them all):\n"
        "  --sn SN, --pn XXX-XXXXX-XX, --clock MHZ, --opt TEXT, --rev N\n"
        "  --macs MAC[,MAC...]  MAC addresses, XX:XX:XX:XX:XX:XX each\n"
        "  -s, --segment N      the PROM segment (default: the PROM's default segment)\n"
        "  -y, --yes            write without asking (and without the reload question)\n"
        "  --reload             ask the reload question even with --yes\n"
        "\nrecord options:\n"
        "  -n, --frames N       images to record (default 100; 0: until interrupted)\n"
        "  -o, --file NAME      the file, NAME.raw (default daxrecord.raw); replaced\n"
        "  -m, --in-memory      capture everything first, then save\n"
        "  -c, --config FILE    set the channel up from a camera file first\n"
        "  A status line shows transfers started, done and pending; each timeout and interface\n"
        "  overrun is reported with its image. dax record exits with status 1 when any image\n"
        "  was lost.\n"
        "\nplay options:\n"
        "  -l, --loops N        passes over the file (default 1; 0: until interrupted)\n"
        "  -o, --file NAME      the file, NAME.raw (default daxrecord.raw)\n"
        "  -m, --in-memory      load the whole file before playing\n"
        "  -c, --config FILE    program the simulator from a camera file first, as dax clsim\n"
        "  The file must hold whole images of the simulator's configured size. With the\n"
        "  virtual board's cable, frames played on dax1 arrive on dax0_2.\n"
        "\nExamples:\n"
        "  dax                    list the boards\n"
        "  dax info dax0_1        unit 0, channel 1 of the first frame grabber\n"
        "  QORSIM=1 dax info      the virtual board's first frame grabber\n"
        "  dax init examples/cameras/mono8_base.cfg dax0   set dax0 up for that camera\n"
        "  dax camera dax0 exposure 20    expose for 20 (the camera's unit; ms when timed by\n"
        "                                 the grabber)\n"
        "  dax serial dax0 'GAI 12'        set the gain of the camera on dax0, channel 0\n"
        "  dax serial -t 200 dax0_1 'ID?'  ask its identity, giving up after 200 ms\n"
        "  dax serial -b 115200 dax0 'ID?'  ask at 115200 baud, the rate the line keeps\n"
        "  dax serial -x -r dax0 '02 a6 03 a5 03'  send a frame, print the reply in hex\n"
        "  dax serial -i examples/cameras/mono8_base.cfg dax0  set the camera up as the file says\n"
        "  dax take -c examples/cameras/mono8_base.cfg -n 300 -o frame -k 3 dax0\n"
        "                         300 frames, the first three saved as frame_000N.raw\n"
        "  dax take -n 5 -k 5 -o shot_%%02d.bmp dax0   five frames as shot_00.bmp ... shot_04.bmp\n"
        "  dax take -k 2 -o deep.ras --shift 4 dax0   12-bit frames as deep_0000.ras, "
        "deep_0001.ras\n"
        "  dax prom dax0 identify             which PROM dax0 carries\n"
        "  dax prom -s 2 dax0 program cam.bit  store cam.bit in segment 2, asking first\n"
        "  dax prom --yes dax0 set osn 4711   set the second serial number\n"
        "  dax bitload -i mycam.bit           design, part, date and size of a bitfile\n"
        "  dax bitload dax0 mycam             find mycam.bit for dax0's FPGA and load it\n"
        "  dax bitload -p 100000.524288-0.0 dax0  load 512 KiB stored at 0x100000\n"
        "  dax timecode dax0                  the IRIG time of dax0's channel 0\n"
        "  dax timecode dax0 offset 2         add two seconds to the decoded time\n"
        "  dax timecode -w 10 fex0            watch the time packets of fex0's link\n"
        "  dax sample -n 20 -r -o cam.words dax0  measure 20 frames, save the words, and put\n"
        "                                        the grabber firmware back\n"
        "  dax sample -i cam.words -c 40          the same words again, sampled at 40 MHz\n"
        "  dax record -n 300 -o cam1 dax0      300 images from dax0 into cam1.raw\n"
        "  dax clsim examples/cameras/mono8_base.cfg dax1   make dax1 simulate that camera\n"
        "  dax play -l 5 -o cam1 dax1          play cam1.raw five times on dax1\n"
        "  dax play -l 0 -m -o cam1 dax1 & dax take -n 100 dax0_2   play and take through the\n"
        "                                      virtual board's cable\n"
        "  dax twowire dax0 0 0x50 0 -n 16  the first 16 bytes of the board's EEPROM\n"
        "  dax twowire -c 0x70 -n 6 dax1 0 7  the frequency registers of dax1's Si570\n"
        "  dax clock dax1 40M                run the simulator's pixel clock at 40 MHz\n"
        "  dax clock fex0 12.288M            the closest the AV9110 of fex0 gets to 12.288 MHz\n"
        "  dax regs dax0                      dump dax0's registers\n"
        "  dax regs dax0 DAX_CFG 0x05         write DAX_CFG, then show it with its bits\n"
        "  dax trace -n 0 -f 1042,1043 dax0   follow dax0's register accesses\n"
        "  dax trace -i trace.raw             decode snapshots saved with -o trace.raw\n"
        "  dax boards                         every board with its PROM and identity\n"
        "  dax id dax0                        enter dax0's identity, asking for each value\n"
        "  dax id --yes --sn AB123 --pn 019-00014-32 --clock 66 dax0   the same, scripted\n");
}

// Reports an argument error and returns the exit status for it, so that main can end with a single
// return. It serves two cases: a command name that is not in the table, and a command that itself
// returned kUsage. The text is only read during the call, so the caller may pass the contents of a
// temporary string.
int usage_error(const char *what) {
    // The reason comes first with a blank line after it, to set it apart from the long help that
    // follows. It goes through %s, so a percent sign in a mistyped command name is printed as it
    // is and not taken as a format.
    std::fprintf(stderr, "dax: %s\n\n", what);
    // The complete help is printed whichever command was wrong, as the option texts are not kept
    // per command.
    print_help(stderr);
    // Status 2, distinct from the 1 of a command that ran and failed, lets a script tell a
    // mistyped call from a board or camera problem.
    return dax_tool::kUsage;
}

} // namespace

// Chooses what to run from the first argument alone: nothing lists the boards, a help word prints
// the help, a name from the table runs that command, and anything else is an error. Options before
// the command name are not supported, so "dax -n 5 take" is reported as the unknown command '-n'.
// The value returned here is the exit status of the program.
int main(int argc, char **argv) {
    // Has to come before argv[1] is used, which is a null pointer when no argument was given. The
    // list function gets the arguments unshifted, unlike the commands in the table, and its result
    // becomes the exit status directly, without the usage handling below.
    if (argc < 2) return dax_tool::run_list(argc, argv);
    // A view makes the comparisons below compare characters; comparing the char pointers
    // themselves would compare addresses. Nothing is copied, and argv outlives the view. An empty
    // argument gives an empty name, which matches nothing and ends as an unknown command.
    std::string_view name = argv[1];
    // Looked at before the table, so a command could not be called "help". Only the first argument
    // counts: in "dax take -h" the -h goes to dax take, which rejects it as a wrong argument, so
    // the same help appears on standard error with status 2.
    if (name == "-h" || name == "--help" || name == "help") {
        print_help(stdout);
        // Asking for help is a success, so a script that checks the status does not see it as an
        // error.
        return dax_tool::kOk;
    }
    // A linear search is enough for a table this short, and it leaves the entries free to stand in
    // the order the help should show them.
    for (const Command &c : kCommands) {
        // The whole name must match, with the same case: "tak" and "Take" are both unknown
        // commands, and no abbreviation is tried.
        if (name != c.name) continue;
        // Dropping the program name makes argv[0] the command's own name, as the Command type
        // promises. For "dax take -n 5 dax1", argc goes from 5 to 4 and the command sees take, -n,
        // 5, dax1, so its parser can start at index 1 like that of a separate program.
        int rc = c.run(argc - 1, argv + 1);
        // Commands report bad arguments by returning kUsage, and the help is added here once for
        // all of them. For "dax take -n 0" the number is below its minimum of 1, so run_take
        // prints its short usage line and returns 2, and the reason and the full help follow. Any
        // other result passes through unchanged as the exit status. A command must therefore keep
        // kUsage for argument errors, or the user gets the help for a failure that has nothing to
        // do with the arguments.
        return rc == dax_tool::kUsage ? usage_error("wrong arguments") : rc;
    }
    // Reached only when no table entry matched. The joined string is a temporary that lives until
    // the end of the full expression, so the pointer from c_str() stays valid throughout
    // usage_error; storing that pointer first and passing it in a later statement would leave it
    // dangling. For "dax tkae" the message reads: dax: unknown command 'tkae'.
    return usage_error((std::string("unknown command '") + argv[1] + "'").c_str());
}
