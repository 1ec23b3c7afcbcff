#!/usr/bin/env bash
# What the preview window costs: a 2000-frame conversion (320 by 200) timed by
# hyperfine with the window on an Xvfb display and with no display at all.
#
#   bench/preview_cost.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/make_sample" "$work/video.avi" "$work/sound.wav" 2000
printf 'y\n%s\n%s\ny\n' "$work/sound.wav" "$work/out.tessra" > "$work/answers"

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
read -r display <&3

hyperfine --warmup 2 --runs 15 \
  -n "preview window" "DISPLAY=:$display $build/avi2tessra $work/video.avi < $work/answers > /dev/null" \
  -n "no display" "env -u DISPLAY $build/avi2tessra $work/video.avi < $work/answers > /dev/null"
