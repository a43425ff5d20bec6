// What the camera-control files share: draining a camera's reply, the command text of an
// ASCII command word, the binary command word, and the family protocols the three setters
// hand over to.
#pragma once

#include <optional>
#include <string>

#include "libdax.h"

namespace dax::controls {

// Waits up to timeout_ms for count bytes, then reads and drops what came (at most `most`
// bytes, read in pieces so that no reply of any length overruns a buffer). Returns the bytes
// that were waiting.
int wait_and_drain(DaxDev *dev, int timeout_ms, int count, int most = 1 << 20);
// Waits the same way and reads the reply only when the record expects one (serial_response
// is not empty): a camera that answers only when asked is not read.
void wait_for_reply(DaxDev *dev, int timeout_ms, int count);

// The text of command word `word` with the value: "word value" when the word holds no
// conversion, else the word with the value in each of its one to four conversions. Nothing,
// with a warning, for a word that makes no usable command.
std::optional<std::string> command_text(const char *word, int value);

// The bytes of a serial format 1 word: up to 16 space-separated hexadecimal byte tokens, "VL"
// and "VH" for the value's low and second byte; with neither, the low byte follows the
// tokens. Nothing for a bad word.
std::optional<std::string> binary_word_bytes(const std::string &word, int value);

// Serial format 1: a word of hexadecimal byte tokens, the value entering where the word says
// (see libdax.h). The result of the write, or -1 with a warning for a bad word.
int send_binary_word(DaxDev *dev, const char *word, int value);

// The SMD byte-register cameras (set_gain / set_offset / exposure method 33).
int smd_set_exposure(DaxDev *dev, int value);
int smd_set_gain(DaxDev *dev, int value);
int smd_set_blacklevel(DaxDev *dev, int value);
// Forgets the SMD camera type and rate the process has read, so that the next use reads them
// again. For tests, which must not see the camera of an earlier case.
void forget_smd_camera();

// The exposure by method for cameras of a family protocol (serial formats other than ASCII and
// binary): 0 or -1.
int family_exposure(DaxDev *dev, int value);
// Gain and black level by family, when the record names one; nothing when none applies.
std::optional<int> family_gain(DaxDev *dev, int value);
std::optional<int> family_blacklevel(DaxDev *dev, int value);

} // namespace dax::controls
