#!/usr/bin/env bash
# Builds the dev preset (AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# The threaded paths again under ThreadSanitizer.
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
