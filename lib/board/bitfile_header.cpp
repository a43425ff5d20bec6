// The bitfile header: a 13-byte preamble, then fields a (design name), b (part), c (date) and
// d (time), each a letter, a 16-bit big-endian length and that many bytes, then field e, a
// letter and the 32-bit big-endian length of the configuration stream that follows. The files
// come from anywhere, so every length is checked against its field's room and against the
// bytes the file really holds before anything is copied or loaded.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/bitfile_internal.h"
#include "libqor.h"

namespace {

constexpr int kMagicSize = 13;
constexpr unsigned char kVendorMagic[kMagicSize] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                                    0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
constexpr unsigned char kAlternateMagic[kMagicSize] = {0x00, 0x0E, 0x0D, 0x0F, 0x0A, 0x00, 0x0F,
                                                       0x0E, 0x08, 0x08, 0x0A, 0x00, 0x01};
constexpr char kLetters[] = "abcde";
// The design name may be a whole path; the other fields are short.
constexpr int kFieldLimits[] = {256, 32, 16, 16};
// Bytes after the stream that still count as the same file: padding some tools append.
constexpr uint32_t kTolerance = 12;

// Reads one header field through the buffer's read position.
class FieldReader {
  public:
    explicit FieldReader(QorFpgaFile *b) : b_(b) {}

    bool bytes(void *dst, int count) {
        if (qor_bitfile_read(b_, dst, count) != count) return false;
        read_ += count;
        return true;
    }
    bool u16(uint32_t *v) {
        unsigned char x[2];
        if (!bytes(x, 2)) return false;
        *v = (uint32_t{x[0]} << 8) | x[1];
        return true;
    }
    bool u32(uint32_t *v) {
        unsigned char x[4];
        if (!bytes(x, 4)) return false;
        *v = (uint32_t{x[0]} << 24) | (uint32_t{x[1]} << 16) | (uint32_t{x[2]} << 8) | x[3];
        return true;
    }
    int consumed() const { return read_; }

  private:
    QorFpgaFile *b_;
    int read_ = 0;
};

int bad_header() {
    qor_msg(QOR_MSG_ANY_ERROR, "Error: bad xilinx header\n");
    return -1;
}

// A text field: its letter, its length (within limit) and its bytes, terminated in text.
// Fails with the bad-header messages.
bool text_field(FieldReader &in, char *letter, int limit, std::string *text) {
    uint32_t length = 0;
    if (!in.bytes(letter, 1) || !in.u16(&length)) {
        qor_msg(QOR_MSG_LIB_INFO, "truncated xilinx header at byte %d\n",
                kMagicSize + in.consumed());
        return false;
    }
    if (length > static_cast<uint32_t>(limit)) {
        qor_msg(QOR_MSG_LIB_INFO, "invalid xilinx header string (count %u)\n", length);
        return false;
    }
    char field[257] = {};
    if (!in.bytes(field, static_cast<int>(length))) {
        qor_msg(QOR_MSG_LIB_INFO, "truncated xilinx header at byte %d\n",
                kMagicSize + in.consumed());
        return false;
    }
    *text = field; // up to the first NUL, as the vendor's tools write them
    return true;
}

void store(char *dst, size_t size, const std::string &text) {
    std::snprintf(dst, size, "%s", text.c_str());
}

// The design name without the directory the vendor's tools sometimes record.
std::string strip_path(std::string name) {
    if (name.find_first_of("/\\") == std::string::npos) return name;
    qor_msg(QOR_MSG_LIB_DEBUG, "stripping off xilinx header path\n");
    for (char &c : name)
        if (c == '\\') c = '/';
    return name.substr(name.find_last_of('/') + 1);
}

// Cuts a field at its first ';' (the tools append ";UserID=..." and the like).
void cut_at_semicolon(char *field, const char *label) {
    char *semi = std::strchr(field, ';');
    if (!semi) return;
    qor_msg(QOR_MSG_LIB_DEBUG, "FIXING: %s %s => ", label, field);
    *semi = '\0';
    qor_msg(QOR_MSG_LIB_DEBUG, "%s\n", field);
}

int read_magic(QorFpgaFile *b, QorFpgaFileHeader *h) {
    unsigned char magic[kMagicSize];
    int got = qor_bitfile_read(b, magic, kMagicSize);
    if (got == kMagicSize && std::memcmp(magic, kVendorMagic, kMagicSize) == 0) {
        h->magic_type = 1;
        qor_msg(QOR_MSG_LIB_DEBUG, "magic=%s (%d)\n", "XILINX", 1);
        return 0;
    }
    if (got == kMagicSize && std::memcmp(magic, kAlternateMagic, kMagicSize) == 0) {
        h->magic_type = 2;
        qor_msg(QOR_MSG_LIB_DEBUG, "magic=%s (%d)\n", "ALTERRA", 2);
        return 0;
    }
    if (got < kMagicSize) std::printf("Error reading %d magic bytes got %d\n", kMagicSize, got);
    h->magic_type = -1;
    qor_msg(QOR_MSG_ANY_ERROR, "invalid FPGA magic bytes in array\n");
    return -1;
}

// Fields a to e; false after the bad-header messages.
bool read_fields(FieldReader &in, QorFpgaFileHeader *h) {
    std::string text[4];
    for (int i = 0; i < 4; ++i)
        if (!text_field(in, &h->field_ids[i], kFieldLimits[i], &text[i])) return false;
    if (!in.bytes(&h->field_ids[4], 1) || !in.u32(&h->data_size)) {
        qor_msg(QOR_MSG_LIB_INFO, "truncated xilinx header at byte %d\n",
                kMagicSize + in.consumed());
        return false;
    }
    store(h->design_name, sizeof h->design_name, strip_path(text[0]));
    store(h->part_name, sizeof h->part_name, text[1]);
    store(h->date, sizeof h->date, text[2]);
    store(h->time, sizeof h->time, text[3]);
    cut_at_semicolon(h->design_name, "Xh.name");
    cut_at_semicolon(h->part_name, "Xh.id");
    return true;
}

bool letters_in_order(const QorFpgaFileHeader *h) {
    for (int i = 0; i < 5; ++i) {
        auto found = static_cast<unsigned char>(h->field_ids[i]);
        auto wanted = static_cast<unsigned char>(kLetters[i]);
        if (found == wanted) continue;
        qor_msg(QOR_MSG_ANY_ERROR, "invalid xilinx field id: '%c' (0x%02x) s/b '%c' (0x%02x)\n",
                found, found, wanted, wanted);
        return false;
    }
    return true;
}

// The stream must lie within the file: a loader trusts data_size to say how many bytes follow.
bool stream_fits(const QorFpgaFileHeader *h) {
    auto remaining = static_cast<uint32_t>(h->file_size - h->data_offset);
    if (h->data_size > remaining) {
        qor_msg(QOR_MSG_ANY_ERROR,
                "Error: bitfile data size %u is larger than the %u bytes after its header\n",
                h->data_size, remaining);
        return false;
    }
    if (h->data_size < remaining && uint64_t{h->data_size} + kTolerance < remaining)
        qor_msg(QOR_MSG_ANY_WARN,
                "Warning! dsize/file size mismatch (dsize %u, EOF @ +%u (may work anyway)\n",
                h->data_size, remaining);
    return true;
}

int parse_header(QorFpgaFile *b, QorFpgaFileHeader *h) {
    qor_msg(QOR_MSG_LIB_DEBUG, "qor_get_bitfile_header:\n");
    bfh_init(h);
    qor_bitfile_seek(b, 0);
    if (read_magic(b, h) != 0) return -1;
    FieldReader in(b);
    if (!read_fields(in, h)) return bad_header();
    if (!letters_in_order(h)) return -1;
    qor_msg(QOR_MSG_LIB_DEBUG, "%c) '%s'  %c) '%s'  %c) '%s'  %c) '%s'  %c) %u\n", h->field_ids[0],
            h->design_name, h->field_ids[1], h->part_name, h->field_ids[2], h->date,
            h->field_ids[3], h->time, h->field_ids[4], h->data_size);
    h->data_offset = kMagicSize + in.consumed();
    qor_bitfile_read(b, h->first_data, sizeof h->first_data);
    h->file_size = qor_bitfile_size(b);
    if (!stream_fits(h)) return -1;
    store(h->id_string, sizeof h->id_string,
          std::string(h->design_name) + " " + h->part_name + " " + h->date + " " + h->time);
    return h->data_offset;
}

} // namespace

extern "C" {

int qor_get_bitfile_header(QorFpgaFile *b, QorFpgaFileHeader *h) {
    if (!b || !h) return -1;
    int offset = parse_header(b, h);
    // Whatever stopped the parse, the next reader starts from the beginning again.
    qor_bitfile_seek(b, 0);
    return offset;
}

int qor_bitfile_read_header(const char *path, QorFpgaFileHeader *h, char *id_string) {
    if (!path || !h) return -1;
    bfh_init(h);
    int64_t size = 0;
    int fd = qor::bitfile::open_regular(path, &size);
    if (fd < 0) {
        qor_msg(QOR_MSG_LIB_DEBUG, "%s: %s\n", path, std::strerror(errno));
        return -1;
    }
    QorFpgaFile b;
    qor_bitfile_init(&b);
    b.fd = fd;
    b.is_file = 1;
    int offset = qor_get_bitfile_header(&b, h);
    ::close(fd);
    std::snprintf(h->filename, sizeof h->filename, "%s", path);
    if (id_string) std::snprintf(id_string, 256, "%s", h->id_string);
    return offset;
}

int qor_get_x_file_header(const char *path, char *id_string, int *file_size) {
    QorFpgaFileHeader h;
    int offset = qor_bitfile_read_header(path, &h, id_string);
    if (file_size) *file_size = h.file_size;
    return offset;
}

int qor_get_x_array_header(const unsigned char *array, char *id_string, int *size) {
    if (!array || !size || *size < 0) return -1;
    QorFpgaFile b;
    qor_bitfile_init(&b);
    // Read in place: the buffer borrows the caller's bytes and is never destroyed.
    b.data = const_cast<unsigned char *>(array);
    b.size = b.allocated = *size;
    QorFpgaFileHeader h;
    int offset = qor_get_bitfile_header(&b, &h);
    if (id_string) std::snprintf(id_string, 256, "%s", offset < 0 ? "" : h.id_string);
    return offset < 0 ? -1 : 0;
}

} // extern "C"
