// Writes a bitfile for the dax tool's tests: make_bitfile OUT [BYTES [CUT]] writes a header
// for design top.ncd on part 2s400eft256 and a stream of BYTES bytes (default 2000), the
// file cut to CUT bytes when given.

#include <cstdlib>
#include <string>

#include "support/bitfile_builder.h"

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    BitfileContent content;
    content.design = "top.ncd";
    content.part = "2s400eft256";
    content.data = config_stream(argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 2000, 1);
    std::vector<uint8_t> bytes = build_bitfile(content);
    if (argc > 3) bytes.resize(std::strtoul(argv[3], nullptr, 0));
    write_bitfile(argv[1], bytes);
    return 0;
}
