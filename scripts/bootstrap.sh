#!/usr/bin/env bash
# Installs what building and testing libdax needs, when it is missing, from Debian's packages.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }

have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
have_cmd pkg-config || need+=(pkg-config)
# clang builds the fuzz targets; libFuzzer itself is in the compiler runtime package.
have_cmd clang++ || need+=(clang)
have_pkg libclang-rt-dev || need+=(libclang-rt-dev)
# The Java binding is built and tested with a JDK.
have_cmd javac || need+=(default-jdk-headless)
# OpenCV is only the peer the Bayer benchmark measures against. Pillow and netpbm are the
# independent readers that the image-file tests open the library's raster and BMP files with.
for pkg in libgtest-dev libgmock-dev libbenchmark-dev libopencv-imgproc-dev python3-pil netpbm; do
  have_pkg "$pkg" || need+=("$pkg")
done

if [ ${#need[@]} -gt 0 ]; then
  echo "bootstrap: installing ${need[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi
