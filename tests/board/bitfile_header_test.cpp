// Reading bitfiles: headers in the vendor's layout parse to their fields from a file and from
// memory; malformed headers of every kind are refused with their messages and never read past
// what the file holds; the buffer and candidate-list records behave as their users expect.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "libqor.h"
#include "support/bitfile_builder.h"
#include "support/capture.h"
#include "support/message_log.h"
#include "support/virtual_board.h"

namespace {

class BitfileHeader : public VirtualBoardTest {
  protected:
    // Two writes under the same name in one test go to the same path, so a test that needs several
    // files at once must name them.
    std::string write(const std::vector<uint8_t> &bytes, const std::string &name = "t.bit") {
        std::string p = path(name);
        write_bitfile(p, bytes);
        return p;
    }
};

// The same header read from a file and from memory.
enum class Source { File, Array };

class HeaderSources : public BitfileHeader, public ::testing::WithParamInterface<Source> {
  protected:
    // Both routes return the offset of the data after the header, so one expectation serves both.
    // The array route destroys its buffer before the caller looks at h, so the header must hold
    // its own copies of the strings and first bytes.
    int parse(const std::vector<uint8_t> &bytes, QorFpgaFileHeader *h) {
        if (GetParam() == Source::File)
            return qor_bitfile_read_header(write(bytes).c_str(), h, nullptr);
        QorFpgaFile b;
        qor_bitfile_init(&b);
        EXPECT_EQ(qor_bitfile_load_array(&b, bytes.data(), static_cast<int>(bytes.size())), 0);
        int offset = qor_get_bitfile_header(&b, h);
        EXPECT_EQ(qor_bitfile_tell(&b), 0) << "the read position is left at the start";
        qor_bitfile_destroy(&b);
        return offset;
    }
};

// The offset 88 is 13 bytes of preamble, sections of 29, 15, 14 and 12 bytes for a to d, then the
// letter e and a 4-byte size. A string section is a letter, a 2-byte length and the string with
// its terminator: for the part, 1 + 2 + 12 = 15. With 1000 data bytes the file is 1088 long.
TEST_P(HeaderSources, StandardLayoutParsesToItsFields) {
    BitfileContent content;
    content.data = config_stream(1000, 1);
    QorFpgaFileHeader h;
    ASSERT_EQ(parse(build_bitfile(content), &h), 88);
    EXPECT_EQ(std::string(h.field_ids, 5), "abcde");
    EXPECT_STREQ(h.design_name, "top.ncd");
    EXPECT_STREQ(h.part_name, "2v1000fg456");
    EXPECT_STREQ(h.date, "2006/01/02");
    EXPECT_STREQ(h.time, "12:00:00");
    EXPECT_EQ(h.data_size, 1000u);
    EXPECT_EQ(h.data_offset, 88);
    EXPECT_EQ(h.file_size, 1088);
    EXPECT_EQ(h.magic_type, 1);
    EXPECT_STREQ(h.id_string, "top.ncd 2v1000fg456 2006/01/02 12:00:00");
    EXPECT_EQ(0, std::memcmp(h.first_data, content.data.data(), sizeof h.first_data));
}

// The other preamble is as long as the standard one, so the offset stays 88 and magic_type is what
// tells the two apart.
TEST_P(HeaderSources, AlternatePreambleIsTypeTwo) {
    BitfileContent content;
    content.alternate_preamble = true;
    QorFpgaFileHeader h;
    ASSERT_EQ(parse(build_bitfile(content), &h), 88);
    EXPECT_EQ(h.magic_type, 2);
}

// h is not initialised here, so the 78 zeros after the 50 stream bytes must be written by the
// parser; first_data is 128 bytes long.
TEST_P(HeaderSources, ShortStreamFillsOnlyItsBytesOfFirstData) {
    BitfileContent content;
    content.data = config_stream(50, 2);
    QorFpgaFileHeader h;
    ASSERT_EQ(parse(build_bitfile(content), &h), 88);
    EXPECT_EQ(0, std::memcmp(h.first_data, content.data.data(), 50));
    EXPECT_EQ(std::vector<uint8_t>(h.first_data + 50, h.first_data + 128),
              std::vector<uint8_t>(78, 0));
}

INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, HeaderSources,
                         ::testing::Values(Source::File, Source::Array),
                         [](const auto &p) { return p.param == Source::File ? "file" : "array"; });

// Each raw header field stands beside the text expected from it. The label becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct DesignName {
    const char *label;
    const char *field;
    const char *design;
    const char *part_field;
    const char *part;
};

// A design name loses everything up to its last slash of either kind and everything from the first
// semicolon: "/home/x/top.ncd;UserID=0x1" gives "top.ncd". The part name is cut at its semicolon
// in the same way.
const DesignName kDesignNames[] = {
    {"plain", "top.ncd", "top.ncd", "2v1000fg456", "2v1000fg456"},
    {"windows_path", "C:\\work\\top.ncd", "top.ncd", "2v1000fg456", "2v1000fg456"},
    {"unix_path_with_user_id", "/home/x/top.ncd;UserID=0x1", "top.ncd", "2v1000fg456",
     "2v1000fg456"},
    {"mixed_slashes", "C:\\work/sub\\top.ncd", "top.ncd", "2v1000fg456", "2v1000fg456"},
    {"part_with_suffix", "top.ncd", "top.ncd", "2s400eft256;COMPRESS=TRUE", "2s400eft256"},
};

class DesignNames : public BitfileHeader, public ::testing::WithParamInterface<DesignName> {};

TEST_P(DesignNames, AreReducedToTheDesignAndPart) {
    BitfileContent content;
    content.design = GetParam().field;
    content.part = GetParam().part_field;
    QorFpgaFileHeader h;
    // The offset changes with the length of the strings, so it is only required to be positive.
    ASSERT_GT(qor_bitfile_read_header(write(build_bitfile(content)).c_str(), &h, nullptr), 0);
    EXPECT_STREQ(h.design_name, GetParam().design);
    EXPECT_STREQ(h.part_name, GetParam().part);
}

INSTANTIATE_TEST_SUITE_P(Names, DesignNames, ::testing::ValuesIn(kDesignNames),
                         [](const auto &p) { return std::string(p.param.label); });

// A malformed header, the message that must name the fault, and what goes to standard output.
struct Malformed {
    const char *label;
    // A function instead of a vector, so the bytes are built when a test asks for them and not
    // while the static table is set up. The test calls it twice and needs the same bytes both
    // times.
    std::function<std::vector<uint8_t>()> bytes;
    const char *message;
    // Only a file too short for the 13 magic bytes prints here; the other cases expect an empty
    // string.
    const char *printed;
};

// The change is applied to the default content before the build, so a case differs from a good
// file only in what it names.
std::vector<uint8_t> with(std::function<void(BitfileContent &)> change) {
    BitfileContent content;
    change(content);
    return build_bitfile(content);
}

// The size must be below that of the built file, since resize would otherwise append zeros.
// Callers add up section lengths: 13 + 29 + 15 + 5 = 62 ends inside the date string, which starts
// at byte 60 after its letter and length. The message gives the start of the item that did not
// fit, so it says 60 and not 62.
std::vector<uint8_t> cut(size_t size) {
    std::vector<uint8_t> b = build_bitfile(BitfileContent{});
    b.resize(size);
    return b;
}

// The counts in the messages include the terminating zero, so 256 characters of design name are
// reported as 257, 32 of part name as 33, and 16 of date or time as 17. The limits of 256, 32 and
// 16 therefore leave room for one character less than they say.
const Malformed kMalformed[] = {
    {"empty_file", [] { return std::vector<uint8_t>(); }, "invalid FPGA magic bytes in array\n",
     "Error reading 13 magic bytes got 0\n"},
    {"twelve_bytes", [] { return cut(12); }, "invalid FPGA magic bytes in array\n",
     "Error reading 13 magic bytes got 12\n"},
    {"wrong_preamble",
     [] {
         std::vector<uint8_t> b = build_bitfile(BitfileContent{});
         // All 13 bytes are present, so the comparison fails and not the read, and nothing goes to
         // standard output.
         b[3] = 0x00;
         return b;
     },
     "invalid FPGA magic bytes in array\n", ""},
    {"design_name_over_256",
     [] { return with([](BitfileContent &s) { s.design.assign(256, 'd'); }); },
     "invalid xilinx header string (count 257)\nError: bad xilinx header\n", ""},
    {"part_over_32", [] { return with([](BitfileContent &s) { s.part.assign(32, 'p'); }); },
     "invalid xilinx header string (count 33)\nError: bad xilinx header\n", ""},
    {"date_over_16", [] { return with([](BitfileContent &s) { s.date = "2006/01/02 long!"; }); },
     "invalid xilinx header string (count 17)\nError: bad xilinx header\n", ""},
    {"time_over_16", [] { return with([](BitfileContent &s) { s.time = "12:00:00.0000000"; }); },
     "invalid xilinx header string (count 17)\nError: bad xilinx header\n", ""},
    {"letter_f_for_e", [] { return with([](BitfileContent &s) { s.letters = "abcdf"; }); },
     "invalid xilinx field id: 'f' (0x66) s/b 'e' (0x65)\n", ""},
    {"letters_swapped", [] { return with([](BitfileContent &s) { s.letters = "bacde"; }); },
     "invalid xilinx field id: 'b' (0x62) s/b 'a' (0x61)\n", ""},
    {"cut_inside_the_date", [] { return cut(13 + 29 + 15 + 5); },
     "truncated xilinx header at byte 60\nError: bad xilinx header\n", ""},
    {"cut_inside_a_length", [] { return cut(13 + 1); },
     "truncated xilinx header at byte 14\nError: bad xilinx header\n", ""},
    {"cut_before_the_data_size", [] { return cut(13 + 29 + 15 + 14 + 12 + 3); },
     "truncated xilinx header at byte 84\nError: bad xilinx header\n", ""},
    {"data_size_beyond_the_file",
     [] {
         return with([](BitfileContent &s) {
             s.announce_data_size = false;
             // One more than the 1000 bytes the stream really has, the smallest excess that must
             // be refused.
             s.data_size = 1001;
         });
     },
     "Error: bitfile data size 1001 is larger than the 1000 bytes after its header\n", ""},
    {"data_size_of_four_gigabytes",
     [] {
         return with([](BitfileContent &s) {
             s.announce_data_size = false;
             // As a signed 32-bit number this would be -1, and adding the offset 88 in 32 bits
             // would wrap to 87. Either would slip past a size check, so the message must show the
             // full 4294967295.
             s.data_size = 0xFFFFFFFF;
         });
     },
     "Error: bitfile data size 4294967295 is larger than the 1000 bytes after its header\n", ""},
};

class MalformedHeaders : public BitfileHeader, public ::testing::WithParamInterface<Malformed> {};

// Each malformed file goes through the header reader, the array header call, a held buffer and the
// file loader, and each must refuse it. The text on both outputs is compared for the first route
// only.
TEST_P(MalformedHeaders, AreRefusedWithTheirMessage) {
    std::string file = write(GetParam().bytes());
    MessageLog log(QOR_MSG_ANY_ERROR | QOR_MSG_ANY_WARN | QOR_MSG_LIB_INFO);
    CaptureStream out(stdout);
    QorFpgaFileHeader h;
    char id[256] = "untouched";
    EXPECT_EQ(qor_bitfile_read_header(file.c_str(), &h, id), -1);
    EXPECT_EQ(out.finish(), GetParam().printed);
    EXPECT_EQ(log.text(), GetParam().message);
    // The file name is filled in even when the header is refused, so a caller can still say which
    // file was bad.
    EXPECT_STREQ(h.filename, file.c_str());

    // From memory the same bytes are refused the same way, and loading refuses them too.
    std::vector<uint8_t> bytes = GetParam().bytes();
    int size = static_cast<int>(bytes.size());
    // The short cases print their magic byte line again on the routes below; this capture keeps it
    // off the test's output and its text is dropped.
    CaptureStream quiet(stdout);
    EXPECT_EQ(qor_get_x_array_header(bytes.data(), id, &size), -1);
    QorFpgaFile held;
    qor_bitfile_init(&held);
    // Holding the bytes does not parse them, so this succeeds for malformed content too and the
    // refusal comes from the header call after it.
    ASSERT_EQ(qor_bitfile_load_array(&held, bytes.data(), size), 0);
    QorFpgaFileHeader again;
    EXPECT_EQ(qor_get_bitfile_header(&held, &again), -1);
    EXPECT_EQ(qor_bitfile_tell(&held), 0) << "a refused header leaves the position at the start";
    qor_bitfile_destroy(&held);
    QorFpgaFile b;
    qor_bitfile_init(&b);
    // Loading a file does parse the header, so it fails here and must leave no stream behind: size
    // 0 and a null pointer.
    EXPECT_EQ(qor_bitfile_load_file(&b, file.c_str()), -1);
    EXPECT_EQ(b.config_size, 0);
    EXPECT_EQ(b.config_data, nullptr);
    qor_bitfile_destroy(&b);
    quiet.finish();
}

INSTANTIATE_TEST_SUITE_P(Headers, MalformedHeaders, ::testing::ValuesIn(kMalformed),
                         [](const auto &p) { return std::string(p.param.label); });

struct Trailer {
    size_t extra;
    bool warned;
};

class TrailingBytes : public BitfileHeader, public ::testing::WithParamInterface<Trailer> {};

// Up to twelve bytes after the announced data pass silently and the thirteenth draws the warning.
// The warning does not refuse the file, so the offset is 88 in all four cases.
TEST_P(TrailingBytes, MoreThanTwelveDrawTheSizeWarning) {
    BitfileContent content;
    content.extra.assign(GetParam().extra, 0xFF);
    std::string file = write(build_bitfile(content));
    MessageLog log(QOR_MSG_ANY_WARN);
    QorFpgaFileHeader h;
    EXPECT_EQ(qor_bitfile_read_header(file.c_str(), &h, nullptr), 88);
    // The EOF figure is counted from the end of the header, so 13 extra bytes give 1000 + 13 =
    // 1013.
    std::string warning = "Warning! dsize/file size mismatch (dsize 1000, EOF @ +" +
                          std::to_string(1000 + GetParam().extra) + " (may work anyway)\n";
    EXPECT_EQ(log.text(), GetParam().warned ? warning : "");
}

INSTANTIATE_TEST_SUITE_P(Extra, TrailingBytes,
                         ::testing::Values(Trailer{0, false}, Trailer{12, false}, Trailer{13, true},
                                           Trailer{20, true}));

TEST_F(BitfileHeader, FilesThatCannotBeReadAreReportedAtDebugLevel) {
    // A directory with a bitfile's name shows that a path which exists but cannot be read as a
    // file is reported with its own reason.
    std::filesystem::create_directories(path("dir.bit"));
    struct Case {
        std::string file;
        std::string reason;
    };
    for (const Case &c : {Case{path("missing.bit"), "No such file or directory"},
                          Case{path("dir.bit"), "Is a directory"}}) {
        MessageLog log;
        QorFpgaFileHeader h;
        char id[256];
        EXPECT_EQ(qor_bitfile_read_header(c.file.c_str(), &h, id), -1);
        EXPECT_EQ(log.text(QOR_MSG_LIB_DEBUG), c.file + ": " + c.reason + "\n");
        // Nothing may appear at another level, so probing for files that do not exist stays quiet
        // unless debug messages are on.
        EXPECT_EQ(log.text(~QOR_MSG_LIB_DEBUG), "");
        // Starting from 7 proves that the failing call itself writes the 0.
        int size = 7;
        EXPECT_EQ(qor_get_x_file_header(c.file.c_str(), id, &size), -1);
        EXPECT_EQ(size, 0);
    }
}

TEST_F(BitfileHeader, FileHeaderGivesIdStringAndSize) {
    std::string file = write(build_bitfile(BitfileContent{}));
    char id[256] = {};
    int size = 0;
    EXPECT_EQ(qor_get_x_file_header(file.c_str(), id, &size), 88);
    EXPECT_STREQ(id, "top.ncd 2v1000fg456 2006/01/02 12:00:00");
    // This is the size of the whole file, 88 bytes of header and 1000 of data, and not the data
    // size alone.
    EXPECT_EQ(size, 1088);
}

// The size is 88 + 3000 + 5 = 3093, while config_size leaves out the five trailing bytes. The
// contents are in memory after the load, so is_file is 0 and fd is -1.
TEST_F(BitfileHeader, LoadingAFileNamesItsStream) {
    BitfileContent content;
    content.data = config_stream(3000, 3);
    content.extra.assign(5, 0);
    std::string file = write(build_bitfile(content));
    QorFpgaFile b;
    qor_bitfile_init(&b);
    ASSERT_EQ(qor_bitfile_load_file(&b, file.c_str()), 0);
    EXPECT_EQ(b.is_file, 0);
    EXPECT_EQ(b.fd, -1);
    EXPECT_EQ(b.size, 3093);
    EXPECT_STREQ(b.filename, file.c_str());
    EXPECT_STREQ(b.header.filename, file.c_str());
    ASSERT_EQ(b.config_size, 3000);
    EXPECT_EQ(std::vector<uint8_t>(b.config_data, b.config_data + 3000), content.data);
    qor_bitfile_destroy(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.filename, nullptr);
}

// Unlike the header reader, which reports such paths at debug level, the loader reports them as
// errors. The buffer can still be destroyed after the failed load.
TEST_F(BitfileHeader, LoadingWhatIsNoFileFails) {
    std::filesystem::create_directories(path("dir.bit"));
    for (const std::string &file : {path("missing.bit"), path("dir.bit")}) {
        MessageLog log;
        QorFpgaFile b;
        qor_bitfile_init(&b);
        EXPECT_EQ(qor_bitfile_load_file(&b, file.c_str()), -1);
        EXPECT_EQ(log.text(QOR_MSG_ANY_ERROR),
                  "qor_bitfile_load_file: Unable to open file " + file + "\n");
        qor_bitfile_destroy(&b);
    }
}

// Reads return how many bytes they delivered: 4, then the 6 that are left of the 16 asked for,
// then 0. A seek returns the position it ends at, so a refused one gives back the old position,
// and 10, just past the last byte, is still allowed.
TEST_F(BitfileHeader, ArrayReadsStopAtTheEndAndSeeksStayInside) {
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QorFpgaFile b;
    qor_bitfile_init(&b);
    ASSERT_EQ(qor_bitfile_load_array(&b, bytes, 10), 0);
    unsigned char got[16] = {};
    EXPECT_EQ(qor_bitfile_read(&b, got, 4), 4);
    EXPECT_EQ(qor_bitfile_tell(&b), 4);
    EXPECT_EQ(qor_bitfile_read(&b, got, 16), 6);
    EXPECT_EQ(got[5], 10);
    EXPECT_EQ(qor_bitfile_read(&b, got, 16), 0);
    EXPECT_EQ(qor_bitfile_seek(&b, 11), 10) << "past the end leaves the position";
    EXPECT_EQ(qor_bitfile_seek(&b, -1), 10);
    EXPECT_EQ(qor_bitfile_seek(&b, 3), 3);
    EXPECT_EQ(qor_bitfile_seek(&b, 10), 10);
    EXPECT_EQ(qor_bitfile_size(&b), 10);
    qor_bitfile_destroy(&b);
}

TEST_F(BitfileHeader, OpenFileReadsThroughTheFile) {
    std::string file = write(build_bitfile(BitfileContent{}));
    QorFpgaFile b;
    qor_bitfile_init(&b);
    ASSERT_EQ(qor_bitfile_open_file(&b, file.c_str(), 0), 0);
    EXPECT_EQ(b.is_file, 1);
    EXPECT_EQ(qor_bitfile_size(&b), 1088);
    QorFpgaFileHeader h;
    EXPECT_EQ(qor_get_bitfile_header(&b, &h), 88);
    // The seek goes to the data explicitly, so the byte read next is the first of the
    // configuration stream whatever position the header call left.
    EXPECT_EQ(qor_bitfile_seek(&b, 88), 88);
    unsigned char first = 0;
    EXPECT_EQ(qor_bitfile_read(&b, &first, 1), 1);
    EXPECT_EQ(first, 0x5A);
    EXPECT_EQ(qor_bitfile_close_file(&b), 0);
    EXPECT_EQ(b.is_file, 0);
    EXPECT_EQ(b.fd, -1);
    qor_bitfile_destroy(&b);
}

// A request for the same size keeps both the block and its contents, which the 7 written below
// shows. Size 0 releases the block and a negative size is refused.
TEST_F(BitfileHeader, AllocationKeepsAnArrayOfTheSameSize) {
    QorFpgaFile b;
    qor_bitfile_init(&b);
    ASSERT_EQ(qor_bitfile_allocate(&b, 64), 0);
    EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + 64), std::vector<uint8_t>(64, 0));
    b.data[0] = 7;
    unsigned char *kept = b.data;
    ASSERT_EQ(qor_bitfile_allocate(&b, 64), 0);
    EXPECT_EQ(b.data, kept);
    EXPECT_EQ(b.data[0], 7);
    ASSERT_EQ(qor_bitfile_allocate(&b, 0), 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(qor_bitfile_allocate(&b, -1), -1);
    qor_bitfile_destroy(&b);
}

TEST_F(BitfileHeader, ListsCopyHeadersAndSizeTheBufferForTheLargest) {
    QorFpgaFileList list;
    bf_init(&list);
    QorFpgaFileHeader h;
    bfh_init(&h);
    // The largest size is in the middle, so a buffer sized from the first or the last entry would
    // fail the check for 900.
    for (int size : {300, 900, 500}) {
        h.file_size = size;
        std::snprintf(h.filename, sizeof h.filename, "f%d.bit", size);
        ASSERT_EQ(bf_add_entry(&list, &h), 0);
    }
    // h was reused for the three entries and is changed once more here; the entries keep their
    // values only if the list holds copies.
    h.file_size = 1;
    ASSERT_EQ(list.count, 3);
    EXPECT_STREQ(list.entries[1].filename, "f900.bit");
    EXPECT_EQ(list.entries[2].file_size, 500);
    QorFpgaFile b;
    qor_bitfile_init(&b);
    ASSERT_EQ(bf_allocate_max_buffer(&list, &b), 0);
    EXPECT_EQ(b.allocated, 900);
    qor_bitfile_destroy(&b);
    bf_destroy(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.entries, nullptr);
}

} // namespace
