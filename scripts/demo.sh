#!/usr/bin/env bash
# Builds the release preset and runs the main job on the virtual board: a camera channel set up
# from a camera file, frames acquired and a few saved, the camera asked a question over its
# serial lines, what happened summed up, and the same camera driven from Java.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/bootstrap.sh
cmake --preset release >/dev/null
cmake --build --preset release --target dax_tool daxcl_example

dax=build/release/tools/dax
camera_file=examples/cameras/mono8_base.cfg
out=build/release/demo
mkdir -p "$out"
rm -f "$out"/frame_*.raw "$out"/frame_*.bmp

# The virtual board set "camera": a frame grabber with a free-running 1024 x 1024 camera.
export QORSIM="${QORSIM:-camera}"
export QORSIM_DIR="${QORSIM_DIR:-$PWD/build/release/qorsim}"
echo "== boards on the virtual board set QORSIM=$QORSIM"
"$dax"
echo
echo "== dax info dax0"
"$dax" info dax0
echo
echo "== set dax0 up from the camera file $camera_file"
echo "dax init loads what the file names, programs the board for the image it describes,"
echo "stores the camera's record with the driver and sends the camera its serial list."
"$dax" init "$camera_file" dax0
echo
echo "== the camera on dax0, over the Camera Link serial lines"
echo "\$ dax serial dax0 'ID?'     (ask the camera who it is)"
"$dax" serial dax0 'ID?'
echo "\$ dax serial dax0 'GAI 12'  (set its gain)"
"$dax" serial dax0 'GAI 12'
echo "\$ dax serial dax0 'GAI?'    (read the gain back)"
"$dax" serial dax0 'GAI?'
echo "\$ dax camera dax0 exposure 20  (the library's exposure control, in the camera's protocol)"
"$dax" camera dax0 exposure 20
echo
echo "== acquire 300 frames from dax0"
echo "dax take finds the channel set up by dax init (the driver keeps the camera's record), then"
echo "acquires through a ring of 4 buffers and saves the first 3 frames as BMP files. Every"
echo "frame ends in the board's timecode footer, whose frame count shows any frame that never"
echo "reached the program."
echo
status=0
"$dax" take -n 300 -b 4 -o "$out/frame.bmp" -k 3 dax0 || status=$?
echo
echo "== what happened"
if [ "$status" -eq 0 ]; then
    echo "All 300 frames arrived, in order, with no timeouts and no frame lost."
else
    echo "dax take exited with status $status: some frames were lost or timed out (see above)."
fi
echo "The saved frames are 8-bit grey BMP images, 1024 pixels by 1024 lines, that any image"
echo "viewer opens:"
for f in "$out"/frame_*.bmp; do echo "  $(cd "$(dirname "$f")" && pwd)/$(basename "$f")"; done
echo "The camera's record stays with the (virtual) driver in $QORSIM_DIR: another program that"
echo "opens dax0 finds the camera set up, as 'dax take -n 10 dax0' would show."
echo
echo "== the same camera from Java (examples/java/CameraDemo.java, through libdaxcl)"
echo "The channel is set up for 12-bit pixels first (examples/cameras/mono12_base.cfg): the"
echo "binding hands each image to Java as rows of 16-bit values."
build/release/examples/java/camera-demo examples/cameras/mono12_base.cfg
exit "$status"
