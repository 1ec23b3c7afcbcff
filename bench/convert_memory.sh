#!/usr/bin/env bash
# Peak memory of tessra convert where the picture is read far ahead of what
# is converted: sound much shorter than the picture, a start inside a long
# group of pictures of a 4K video, and many pictures stamped with one time.
# Each line: the case and the peak resident size in MB.
#
#   bench/convert_memory.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 720p, 60 s of picture, 1 s of sound at its start.
ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=25 -f lavfi -i sine=f=440:r=44100:d=1 -t 60 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/short-sound.mp4"
# The same with sound all along, for comparison.
ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=25 -f lavfi -i sine=f=440:r=44100 -t 60 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/full-sound.mp4"
# 4K, one group of pictures of 10 s; the conversion starts 9 s in.
ffmpeg -v error -f lavfi -i testsrc2=s=3840x2160:r=25 -t 10 -g 250 -keyint_min 250 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/long-gop.mp4"
# 300 pictures, every one stamped 0.
ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=25 -t 12 -vf setpts=0 -fps_mode passthrough \
  -c:v mjpeg -q:v 5 -f matroska "$work/same-time.mkv" 2>/dev/null || true

peak() {  # prints the peak resident size of the command, in MB
  python3 - "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(round(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))
PY
}

run() {
  local name=$1
  shift
  printf '%-34s %6s MB\n' "$name" "$(peak env -u DISPLAY "$build/tessra" convert "$@" "$work/out.tessra")"
}

run "720p 60 s, 1 s of sound" "$work/short-sound.mp4"
run "720p 60 s, sound all along" "$work/full-sound.mp4"
run "4K, --start 9 in a 10 s group" "$work/long-gop.mp4" --start 9
if [ -s "$work/same-time.mkv" ]; then
  run "300 pictures at t=0" "$work/same-time.mkv"
fi
