#!/usr/bin/env bash
# What the progress line costs: a 2000-frame conversion (320 by 200) with its
# standard error on a terminal (the line is shown) and sent to /dev/null (it
# is not). Both run under script(1), so both have the same terminal around.
#
#   bench/progress_cost.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/make_sample" "$work/video.avi" "$work/sound.wav" 2000
printf 'y\n%s\n%s\ny\n' "$work/sound.wav" "$work/out.tessra" > "$work/answers"
run="$build/avi2tessra $work/video.avi < $work/answers > /dev/null"

hyperfine --warmup 2 --runs 20 -N \
  -n "progress shown" "script -qfec '$run' /dev/null" \
  -n "progress off" "script -qfec '$run 2>/dev/null' /dev/null"
