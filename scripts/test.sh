#!/usr/bin/env bash
# Builds the dev preset (AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# A few seconds of fuzzing keeps the fuzz targets building and running; long runs are done by
# hand with the same binary. Needs clang, whose runtime carries libFuzzer.
if command -v clang++ >/dev/null 2>&1; then
  cmake --preset fuzz
  cmake --build --preset fuzz
  corpus="$(mktemp -d)"
  trap 'rm -rf "$corpus"' EXIT
  mkdir "$corpus/readcfg" "$corpus/serial_reply" "$corpus/prom_blocks" "$corpus/window_reader" \
    "$corpus/lookup_table" "$corpus/command_word" "$corpus/bitfile" "$corpus/spi_packet" \
    "$corpus/trace_file"
  build/fuzz/fuzz/readcfg_fuzzer -max_total_time=10 "$corpus/readcfg" examples/cameras
  build/fuzz/fuzz/serial_reply_fuzzer -max_total_time=10 "$corpus/serial_reply" \
    fuzz/corpus/serial_reply
  build/fuzz/fuzz/prom_blocks_fuzzer -max_total_time=10 "$corpus/prom_blocks" \
    fuzz/corpus/prom_blocks
  build/fuzz/fuzz/window_reader_fuzzer -max_total_time=10 "$corpus/window_reader" \
    fuzz/corpus/window_reader
  build/fuzz/fuzz/lookup_table_fuzzer -max_total_time=10 "$corpus/lookup_table" \
    fuzz/corpus/lookup_table
  build/fuzz/fuzz/command_word_fuzzer -max_total_time=10 "$corpus/command_word" \
    fuzz/corpus/command_word
  build/fuzz/fuzz/bitfile_fuzzer -max_total_time=10 "$corpus/bitfile" fuzz/corpus/bitfile
  build/fuzz/fuzz/spi_packet_fuzzer -max_total_time=10 "$corpus/spi_packet" \
    fuzz/corpus/spi_packet
  build/fuzz/fuzz/trace_file_fuzzer -max_total_time=10 "$corpus/trace_file" fuzz/corpus/trace_file
fi

# The threaded paths again under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
