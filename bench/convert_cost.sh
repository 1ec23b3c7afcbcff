#!/usr/bin/env bash
# What tessra convert costs beside decoding alone: a 1-minute 1280 by 720
# h264 clip with AAC sound, converted by tessra (with each encoder) and
# decoded by ffmpeg to nothing, side by side.
#
#   bench/convert_cost.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=30 -f lavfi -i sine=f=440:r=44100 -t 60 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/clip.mp4"
hyperfine --warmup 1 --runs 5 \
  -n "ffmpeg decoding alone" "ffmpeg -v error -i $work/clip.mp4 -f null -" \
  -n "tessra convert (optimal)" "env -u DISPLAY $build/tessra convert $work/clip.mp4 $work/out.tessra" \
  -n "tessra convert --encoder greedy" "env -u DISPLAY $build/tessra convert $work/clip.mp4 $work/out.tessra --encoder greedy"
