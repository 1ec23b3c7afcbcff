#!/usr/bin/env bash
# What showing a Tessra file to others costs: tessra export of a 1-minute
# file to mp4 beside ffmpeg encoding the same displayed frames, with the
# same sound, from raw RGB at the same settings (libx264 crf 18 preset
# medium, scaled 4 times by nearest neighbour, yuv420p, AAC); webm against
# mp4, lossy and lossless; then each export and tessra sheet once on a
# 1-minute and a 10-minute file.
#
#   bench/export_cost.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
tessra="env -u DISPLAY $build/tessra"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Moving pictures with sound: testsrc2's counter and colours, a tone.
for minutes in 1 10; do
  ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=f=440:r=22050 -t $((minutes * 60)) \
    -c:v libx264 -preset ultrafast -qp 0 -c:a flac "$work/clip$minutes.mkv"
  $tessra convert "$work/clip$minutes.mkv" "$work/$minutes.tes" --encoder greedy > /dev/null 2>&1
done

# The displayed frames as raw RGB and the sound as WAV, from a lossless
# export that decodes to exactly them.
$tessra export "$work/1.tes" "$work/shown.mkv" --lossless --scale 1 > /dev/null 2>&1
rate=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$work/shown.mkv")
size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=s=x:p=0 "$work/shown.mkv")
ffmpeg -v error -i "$work/shown.mkv" -map 0:v -f rawvideo -pix_fmt rgb24 "$work/shown.rgb"
ffmpeg -v error -i "$work/shown.mkv" -map 0:a "$work/shown.wav"

echo "1-minute file ($size at $rate frames a second) to mp4, $runs runs each:"
hyperfine --style basic --runs "$runs" --export-markdown "$work/mp4.md" \
  -n "tessra export" "$tessra export $work/1.tes $work/out.mp4 --scale 4" \
  -n "ffmpeg from raw RGB" "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s $size -framerate $rate -i $work/shown.rgb \
     -i $work/shown.wav -vf scale=iw*4:ih*4:flags=neighbor,format=yuv420p -c:v libx264 -crf 18 -preset medium \
     -c:a aac -movflags +faststart $work/ffmpeg.mp4" > /dev/null
cat "$work/mp4.md"

echo
echo "the same file to webm against mp4 at the same scale, lossy and lossless, $runs runs each:"
hyperfine --style basic --runs "$runs" --export-markdown "$work/webm.md" \
  -n "mp4" "$tessra export $work/1.tes $work/out.mp4 --scale 4" \
  -n "webm" "$tessra export $work/1.tes $work/out.webm --scale 4" \
  -n "mp4 --lossless" "$tessra export $work/1.tes $work/outl.mp4 --scale 4 --lossless" \
  -n "webm --lossless" "$tessra export $work/1.tes $work/outl.webm --scale 4 --lossless" > /dev/null
cat "$work/webm.md"

echo
echo "each command once:"
for minutes in 1 10; do
  file="$work/$minutes.tes"
  for command in "export $file $work/o.mp4" "export $file $work/o.webm" "export $file $work/o.mkv --lossless" \
                 "export $file $work/o.gif" "sheet $file $work/o.png"; do
    start=$(date +%s.%N)
    $tessra $command > /dev/null 2>&1
    end=$(date +%s.%N)
    printf "%2d min  %-28s %8.2f s\n" "$minutes" "$(echo "$command" | sed "s|$work/||g; s|[0-9]*\.tes ||")" \
      "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
  done
done

# How much of the 10-minute file a sheet reads (strace counts what its reads return).
strace -f -y -e trace=read,pread64 -o "$work/reads" $tessra sheet "$work/10.tes" "$work/o.png" > /dev/null 2>&1
bytes=$(stat -c %s "$work/10.tes")
awk -v whole="$bytes" '/10\.tes>/ && /= [0-9]+$/ { read += $NF } END {
  printf "the sheet of the 10-minute file read at most %d of its %d bytes (%.2f%%)\n", read, whole, 100 * read / whole }' \
  "$work/reads"
