#!/usr/bin/env bash
# Builds the release preset and runs the main job on the virtual board.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release --target dax_tool

export QORSIM="${QORSIM:-1}"
export QORSIM_DIR="${QORSIM_DIR:-$PWD/build/release/qorsim}"
echo "== boards on the virtual board set QORSIM=$QORSIM"
build/release/tools/dax
echo
echo "== dax info dax0"
build/release/tools/dax info dax0
echo
echo "== the camera on dax0, over the Camera Link serial lines"
build/release/tools/dax serial dax0 'ID?'
build/release/tools/dax serial dax0 'GAI 12'
build/release/tools/dax serial dax0 'GAI?'
