#!/usr/bin/env bash
# What showing a Tessra file to others costs. Each kind of movie tessra
# export makes from a 1-minute file (320 by 216, 25 frames a second) is
# timed beside ffmpeg encoding the same displayed frames and sound, from raw
# RGB and a WAV file, with the same settings and ffmpeg's own threads (the
# frames scaled 4 times by nearest neighbour, as export does by default,
# but for the WebP animation, left at 320 wide):
#
#   mp4              libx264 crf 18 preset medium, yuv420p; AAC
#   mp4 --lossless   libx264rgb qp 0 preset medium, bgr24; AAC
#   webm             libvpx-vp9 crf 27, real time, cpu-used 8, row-mt, tile
#                    columns; Opus
#   webm --lossless  the same, lossless, gbrp
#   mkv --lossless   FFV1 level 3, 4 slices with CRCs, bgr0; FLAC
#   webp             libwebp quality 90, each frame a picture
#
# The runs follow one another in each round, and each round gives its own
# ratios (tessra's time to ffmpeg's; a webm's to an mp4's, a lossless webm's
# and mkv's to a lossless mp4's), since a shared machine's speed drifts by
# more than that over the minutes all the runs take; the medians of the
# rounds' ratios are the result, with the webm's mean miss against the
# frames shown. CORES (as taskset takes them: 0-3 for four) pins every run.
# Then each export and tessra sheet run once on a 1-minute and a 10-minute
# file; given SECONDS, the rounds time a file that long instead of a minute,
# and these runs are left out.
#
#   bench/export_cost.sh [BUILD_DIR] [ROUNDS] [CORES] [SECONDS]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-3}
pin=()
[ -n "${3:-}" ] && pin=(taskset -c "$3")
quick=${4:-}
first=${quick:-60}
tessra="env -u DISPLAY $build/tessra"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Moving pictures with sound: testsrc2's counter and colours, a tone.
for minutes in 1 10; do
  [ -n "$quick" ] && [ "$minutes" -eq 10 ] && continue
  seconds=$((minutes == 1 ? first : 600))
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=320x240:r=25 -f lavfi -i sine=f=440:r=22050 -t "$seconds" \
    -c:v libx264 -preset ultrafast -qp 0 -c:a flac "$work/clip$minutes.mkv"
  $tessra convert "$work/clip$minutes.mkv" "$work/$minutes.tes" --encoder greedy > /dev/null 2>&1
done

# The displayed frames as raw RGB and the sound as WAV, from a lossless
# export that decodes to exactly them.
$tessra export "$work/1.tes" "$work/shown.mkv" --lossless --scale 1 > /dev/null 2>&1
rate=$(ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 "$work/shown.mkv")
size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=s=x:p=0 "$work/shown.mkv")
ffmpeg -nostdin -v error -i "$work/shown.mkv" -map 0:v -f rawvideo -pix_fmt rgb24 "$work/shown.rgb"
ffmpeg -nostdin -v error -i "$work/shown.mkv" -map 0:a "$work/shown.wav"
height=${size#*x}

# ffmpeg with the settings export uses for each kind, from the raw frames.
raw="-nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s $size -framerate $rate -i $work/shown.rgb -i $work/shown.wav"
grow="scale=iw*4:ih*4:flags=neighbor"
yuv="$grow:out_color_matrix=bt709:out_range=tv,pad=1280:$(((height * 4 + 1) / 2 * 2)),format=yuv420p"
vp9="-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -row-mt 1 -tile-columns 2"
opus="-c:a libopus -b:a 64k -ar 48000"
aac="-c:a aac -b:a 96k -ar 48000"
kinds=("mp4" "mp4 --lossless" "webm" "webm --lossless" "mkv --lossless" "webp")
exports=(
  "export $work/1.tes $work/t.mp4"
  "export $work/1.tes $work/tl.mp4 --lossless"
  "export $work/1.tes $work/t.webm"
  "export $work/1.tes $work/tl.webm --lossless"
  "export $work/1.tes $work/tl.mkv --lossless"
  "export $work/1.tes $work/t.webp --scale 1"
)
encodes=(
  "$raw -vf $yuv -c:v libx264 -crf 18 -preset medium $aac -movflags +faststart $work/f.mp4"
  "$raw -vf $grow,format=bgr24 -c:v libx264rgb -qp 0 -preset medium $aac -movflags +faststart $work/fl.mp4"
  "$raw -vf $yuv $vp9 -crf 27 -b:v 0 $opus $work/f.webm"
  "$raw -vf $grow,format=gbrp $vp9 -lossless 1 $opus $work/fl.webm"
  "$raw -vf $grow,format=bgr0 -c:v ffv1 -level 3 -slices 4 -slicecrc 1 -c:a flac $work/fl.mkv"
  "$raw -map 0:v -vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -c:v libwebp -quality 90 -loop 0 -f webp $work/f.webp"
)
rm -f "$work/times"
for round in $(seq 0 "$rounds"); do
  # Round 0 warms the caches and is not counted.
  named=()
  for k in "${!kinds[@]}"; do
    named+=(-n "t$k" "${pin[*]} $tessra ${exports[$k]}" -n "f$k" "${pin[*]} ffmpeg ${encodes[$k]}")
  done
  # Each command once more just before it is timed: the first large run
  # after a pause pays the kernel for fresh memory (0.6 s more in the
  # kernel at 1280 by 864), which would fall on whichever kind comes first.
  hyperfine --style none --warmup 1 --runs 1 --export-csv "$work/round.csv" "${named[@]}" > /dev/null
  [ "$round" -eq 0 ] && continue
  awk -F, 'NR > 1 { printf "%s ", $2 } END { print "" }' "$work/round.csv" >> "$work/times"
done

# The webm's mean miss, in levels a component, against the frames shown.
miss=$(ffmpeg -nostdin -v error -i "$work/t.webm" -f rawvideo -pix_fmt rgb24 -s "$size" -sws_flags area \
  -map 0:v - | python3 -c "
import sys
shown = open(sys.argv[1], 'rb').read()
got = sys.stdin.buffer.read()
n = min(len(shown), len(got))
print(round(sum(abs(a - b) for a, b in zip(shown[:n:7], got[:n:7])) / len(shown[:n:7]), 2))" "$work/shown.rgb")

echo "$first-second file ($size at $rate frames a second, each movie scaled 4 times, the webp not)${3:+, cores $3}, $rounds rounds:"
echo "  median seconds of tessra export and of ffmpeg, and their ratio"
awk -v kinds="$(IFS='|'; echo "${kinds[*]}")" '
  function median(values, count,   i, j, t) {
    for (i = 1; i <= count; i++)
      for (j = i + 1; j <= count; j++)
        if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
    return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
  }
  # Column 2k+1 is tessra, 2k+2 ffmpeg, for kind k from 0. After ratios(),
  # c[1] and c[rounds] are the least and the greatest of them.
  function ratios(top, bottom,   i) {
    for (i = 1; i <= rounds; i++) c[i] = s[top, i] / s[bottom, i]
    return median(c, rounds)
  }
  { rounds++; for (k = 1; k <= NF; k++) s[k, rounds] = $k }
  END {
    n = split(kinds, label, "|")
    for (k = 0; k < n; k++) {
      for (i = 1; i <= rounds; i++) { a[i] = s[2 * k + 1, i]; b[i] = s[2 * k + 2, i] }
      printf "  %-16s %7.2f s  ffmpeg %7.2f s  %5.2f", label[k + 1], median(a, rounds), median(b, rounds),
        ratios(2 * k + 1, 2 * k + 2)
      printf "  (rounds %.2f to %.2f)\n", c[1], c[rounds]
    }
    printf "  webm / mp4 %.2f, lossless webm / lossless mp4 %.2f, lossless mkv / lossless mp4 %.2f\n",
      ratios(5, 1), ratios(7, 3), ratios(9, 3)
  }' "$work/times"
echo "  the webm within $miss levels a component of the frames shown, on average"
[ -n "$quick" ] && exit 0

echo
echo "each command once:"
for minutes in 1 10; do
  file="$work/$minutes.tes"
  for command in "export $file $work/o.mp4" "export $file $work/o.webm" "export $file $work/o.mkv --lossless" \
                 "export $file $work/o.gif" "export $file $work/o.webp" "sheet $file $work/o.png"; do
    start=$(date +%s.%N)
    ${pin[*]} $tessra $command > /dev/null 2>&1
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
