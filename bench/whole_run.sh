#!/usr/bin/env bash
# The whole conversion against copying its input: 2000 frames of 320 by 200
# (256 MB), smooth and noisy pictures, dithering on and off, timed side by
# side with `cat` and `cp` of the same input by hyperfine, then the ratios
# to `cp`. The input stays in the page cache, as for cat and cp.
#
#   bench/whole_run.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i testsrc2=s=320x200:r=25 -t 80 -c:v rawvideo -pix_fmt rgb555le "$work/smooth.avi"
ffmpeg -v error -f lavfi -i "color=gray:s=320x200:r=25,noise=alls=100:allf=t+u" -t 80 \
  -c:v rawvideo -pix_fmt rgb555le "$work/noise.avi"
sox -n -r 11025 -c 1 -b 8 -e unsigned-integer "$work/sound.wav" synth 80 sine 440
for dithering in y n; do
  printf 'y\n%s\n%s\n%s\n' "$work/sound.wav" "$work/out.tessra" "$dithering" > "$work/answers-$dithering"
done

convert="env -u DISPLAY -u WAYLAND_DISPLAY $build/avi2tessra"
hyperfine --warmup 2 --runs 10 --export-json "$work/times.json" \
  -n "cat" "cat $work/smooth.avi > /dev/null" \
  -n "cp" "cp $work/smooth.avi $work/copy.avi" \
  -n "smooth, dithering" "$convert $work/smooth.avi < $work/answers-y > /dev/null" \
  -n "smooth, no dithering" "$convert $work/smooth.avi < $work/answers-n > /dev/null" \
  -n "noise, dithering" "$convert $work/noise.avi < $work/answers-y > /dev/null" \
  -n "noise, no dithering" "$convert $work/noise.avi < $work/answers-n > /dev/null"

python3 - "$work/times.json" <<'PY'
import json, sys
results = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
cp = results["cp"]
print()
for name, mean in results.items():
    print(f"{name:22s} {mean * 1000:8.1f} ms  {mean / cp:5.2f} x cp")
PY
