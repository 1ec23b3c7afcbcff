#!/usr/bin/env bash
# Peak memory of tessra export and sheet against the length of the file: a
# 1-minute and a 10-minute file (the minute's records repeated), each kind
# of export at --scale 1, or at SCALE (1 to 8, or "default" for export's own
# choice: 4 times, 1280 by 800, for these 200 rows). Memory must not grow
# with the length: each line gives both peaks in MB and their ratio.
#
#   bench/export_memory.sh [BUILD_DIR] [SCALE] [KIND...]    (kinds: gif mp4 mkv webm webp folder sheet)
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
scale=(--scale 1)
if [[ "${1:-}" =~ ^([1-8]|default)$ ]]; then
  scale=()
  [ "$1" != default ] && scale=(--scale "$1")
  shift
fi
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(gif mp4 mkv webm webp folder sheet)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i testsrc2=s=320x200:r=25 -f lavfi -i sine=f=440:r=44100 -t 60 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "$work/minute.mp4"
"$build/tessra" convert "$work/minute.mp4" "$work/1.tessra" --encoder greedy --dither off 2>/dev/null
python3 - "$work/1.tessra" "$work/10.tessra" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
with open(sys.argv[2], 'wb') as out:
    out.write(data[:14])
    for _ in range(10):
        out.write(data[14:])
PY

peak() {  # prints the peak resident size of the command, in MB
  python3 - "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(round(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))
PY
}

for kind in "${kinds[@]}"; do
  peaks=()
  for minutes in 1 10; do
    rm -rf "$work/out" "$work/out".*
    case $kind in
      folder) command=(export "$work/$minutes.tessra" "$work/out") ;;
      sheet) command=(sheet "$work/$minutes.tessra" "$work/out.png") ;;
      *) command=(export "$work/$minutes.tessra" "$work/out.$kind" "${scale[@]}") ;;
    esac
    peaks+=("$(peak "$build/tessra" "${command[@]}")")
  done
  printf '%-8s 1 minute %5s MB, 10 minutes %5s MB, ratio %s\n' "$kind" "${peaks[0]}" "${peaks[1]}" \
    "$(python3 -c "print(round(${peaks[1]} / ${peaks[0]}, 2))")"
done
