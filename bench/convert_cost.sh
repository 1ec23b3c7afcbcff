#!/usr/bin/env bash
# What tessra convert costs beside decoding alone, on two clips: 40 s of a
# 1080p30 pan over a photograph with grain (h264 at 27 Mbit/s, AAC) and
# 20 s of 720p25 testsrc2 with noise (h264, AAC). Each clip is decoded by
# ffmpeg to nothing, decoded and put through tessra's own picture filters by
# ffmpeg (what any conversion pays for the scaling), and converted by tessra
# by default, with --dither off, with --encoder greedy and with --error rgb.
#
# The five run one after another in each of several rounds, and each round
# gives its own ratios to ffmpeg's decoding: a shared machine's speed drifts
# by more than the differences measured over the minutes all the runs take,
# but hardly within one round. The medians of the rounds' ratios are the
# result. CORES (as taskset takes them, 0,1 for two) pins every run.
#
#   bench/convert_cost.sh [BUILD_DIR] [ROUNDS] [CORES]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-5}
pin=()
[ -n "${3:-}" ] && pin=(taskset -c "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=/usr/share/backgrounds/mate/nature/Garden.jpg
[ -f "$photo" ] || { apt-get update -qq && apt-get install -y -qq mate-backgrounds >/dev/null; }

ffmpeg -nostdin -v error -loop 1 -i "$photo" -f lavfi -i sine=f=330:r=48000 -filter_complex \
  "[0:v]scale=3840:2160,crop=w=1920:h=1080:x='n*2':y='200+n*0.7',noise=alls=8:allf=t,format=yuv420p[v]" \
  -map "[v]" -map 1:a -t 40 -r 30 -c:v libx264 -preset fast -b:v 27M -maxrate 27M -bufsize 54M -c:a aac \
  "$work/pan1080.mp4"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=1280x720:r=25,noise=alls=12:allf=t" -f lavfi -i sine=f=440:r=44100 \
  -t 20 -c:v libx264 -preset fast -c:a aac "$work/test720.mp4"

names=("ffmpeg decoding alone" "ffmpeg decoding and scaling" "convert" "convert --dither off"
       "convert --encoder greedy" "convert --error rgb")
for clip in pan1080 test720; do
  input="$work/$clip.mp4"
  # The picture filters tessra uses for this clip, as it says them.
  filters=$(env -u DISPLAY "$build/tessra" convert "$input" "$work/out.tessra" --duration 0.04 --verbose 2>&1 |
    sed -n 's/^pictures through: //p')
  commands=(
    "${pin[*]} ffmpeg -nostdin -v error -i $input -f null -"
    "${pin[*]} ffmpeg -nostdin -v error -i $input -vf $filters -f null -"
    "${pin[*]} env -u DISPLAY $build/tessra convert $input $work/out.tessra"
    "${pin[*]} env -u DISPLAY $build/tessra convert $input $work/out.tessra --dither off"
    "${pin[*]} env -u DISPLAY $build/tessra convert $input $work/out.tessra --encoder greedy"
    "${pin[*]} env -u DISPLAY $build/tessra convert $input $work/out.tessra --error rgb"
  )
  rm -f "$work/times"
  for round in $(seq 0 "$rounds"); do
    # Round 0 warms the caches and is not counted.
    # Named, as the filters' commas would break the CSV's command column.
    named=()
    for k in "${!commands[@]}"; do named+=(-n "run$k" "${commands[$k]}"); done
    hyperfine --style none --runs 1 --export-csv "$work/round.csv" "${named[@]}" > /dev/null
    [ "$round" -eq 0 ] && continue
    awk -F, 'NR > 1 { printf "%s ", $2 } END { print "" }' "$work/round.csv" >> "$work/times"
  done
  echo "$clip (${3:+cores $3, }$rounds rounds): median seconds, and times decoding alone"
  awk -v names="$(IFS='|'; echo "${names[*]}")" '
    function median(values, count,   i, j, t) {
      for (i = 1; i <= count; i++)
        for (j = i + 1; j <= count; j++)
          if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
      return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
    }
    { rounds++; for (k = 1; k <= NF; k++) { s[k, rounds] = $k; r[k, rounds] = $k / $1 } }
    END {
      n = split(names, label, "|")
      for (k = 1; k <= n; k++) {
        for (i = 1; i <= rounds; i++) { a[i] = s[k, i]; b[i] = r[k, i] }
        printf "  %-28s %7.2f s  %5.2f\n", label[k], median(a, rounds), median(b, rounds)
      }
    }' "$work/times"
done
