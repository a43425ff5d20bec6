// Bitfiles made by the tests: the vendor's header layout around a configuration stream the
// test chooses, with every field open to being made wrong.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BitfileContent {
    std::string design = "top.ncd;UserID=0xFFFFFFFF";
    std::string part = "2v1000fg456";
    std::string date = "2006/01/02";
    std::string time = "12:00:00";
    std::vector<uint8_t> data = std::vector<uint8_t>(1000, 0x5A);
    bool alternate_preamble = false;
    std::string letters = "abcde";
    bool terminate_texts = true; // each text field ends in a NUL, as the vendor's tools write
    bool announce_data_size = true;
    uint32_t data_size = 0;     // used when announce_data_size is false
    std::vector<uint8_t> extra; // bytes after the stream
};

// The file's bytes.
std::vector<uint8_t> build_bitfile(const BitfileContent &content);

// A configuration stream of n bytes, different for each seed, containing marker (when given)
// near its start, where a real stream carries the device's id.
std::vector<uint8_t> config_stream(size_t n, unsigned seed,
                                   const std::vector<uint8_t> &marker = {});

// Writes bytes to path, creating the directories on the way.
void write_bitfile(const std::string &path, const std::vector<uint8_t> &bytes);
