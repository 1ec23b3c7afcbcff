#!/usr/bin/env bash
# What tessra convert costs beside decoding alone: a 1-minute 1280 by 720
# h264 clip with AAC sound, converted by tessra (with each encoder) and
# decoded by ffmpeg to nothing.
#
# The three run one after another in each of several rounds, and each round
# gives its own ratios to ffmpeg's time: a shared machine's speed drifts by
# more than the differences measured over the minutes all the runs take, but
# hardly within one round. The medians of the rounds' ratios are the result.
#
#   bench/convert_cost.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i testsrc2=s=1280x720:r=30 -f lavfi -i sine=f=440:r=44100 -t 60 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/clip.mp4"
commands=(
  "ffmpeg -v error -i $work/clip.mp4 -f null -"
  "env -u DISPLAY $build/tessra convert $work/clip.mp4 $work/out.tessra"
  "env -u DISPLAY $build/tessra convert $work/clip.mp4 $work/out.tessra --encoder greedy"
)
names=("ffmpeg decoding alone" "tessra convert (optimal)" "tessra convert --encoder greedy")

for round in $(seq 0 "$rounds"); do
  # Round 0 warms the caches and is not counted.
  hyperfine --style none --runs 1 --export-csv "$work/round.csv" "${commands[@]}" > /dev/null
  [ "$round" -eq 0 ] && continue
  awk -F, 'NR > 1 { printf "%s ", $2 } END { print "" }' "$work/round.csv" >> "$work/times"
done

awk -v n1="${names[0]}" -v n2="${names[1]}" -v n3="${names[2]}" '
  function median(values, count,   i, j, t) {
    for (i = 1; i <= count; i++)
      for (j = i + 1; j <= count; j++)
        if (values[j] < values[i]) { t = values[i]; values[i] = values[j]; values[j] = t }
    return count % 2 ? values[(count + 1) / 2] : (values[count / 2] + values[count / 2 + 1]) / 2
  }
  { rounds++; f[rounds] = $1; o[rounds] = $2; g[rounds] = $3
    ro[rounds] = $2 / $1; rg[rounds] = $3 / $1
    printf "round %d: %s %.2f s, %s %.2f s (%.2f times), %s %.2f s (%.2f times)\n",
           rounds, n1, $1, n2, $2, $2 / $1, n3, $3, $3 / $1 }
  END {
    printf "median: %s %.2f s; %s %.2f s, %.2f times; %s %.2f s, %.2f times\n",
           n1, median(f, rounds), n2, median(o, rounds), median(ro, rounds), n3, median(g, rounds), median(rg, rounds)
  }' "$work/times"
