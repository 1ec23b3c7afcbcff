#!/usr/bin/env bash
# How close the shown picture comes to real photographs, for each encoder:
# every JPEG of Debian's mate-backgrounds, scaled to 320 by 200 (8-bit RGB),
# converted by tessra convert as one frame, exported as the display shows it
# and compared with the scaled photograph by ffmpeg's psnr and ssim filters
# (RGB) and by butteraugli, a perceptual distance (3-norm; libjxl-devtools).
# The bound is plain 4-bit quantisation with no HAM limit. Then the same for
# six smooth gradients, where bands show most.
#
# Then flicker: a photograph with fresh noise in every frame (as a camera
# gives of a still scene), 50 frames, with and without --steady: the mean
# change of a shown component from one frame to the next, in 8-bit levels,
# and the PSNR against the clean photograph.
#
#   bench/photo_quality.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=/usr/share/backgrounds/mate
if [ ! -d "$photos" ] || ! command -v butteraugli_main > /dev/null; then
  apt-get update -qq && apt-get install -y -qq mate-backgrounds libjxl-devtools >/dev/null
fi

# PSNR and SSIM (both over R, G and B) and SSIM of the luma alone, of
# picture $1 against picture $2.
compare() {
  ffmpeg -nostdin -v info -i "$1" -i "$2" -lavfi "[0:v]split=3[a0][a1][a2];[1:v]split=3[b0][b1][b2];\
[a0]format=gbrp[ra];[b0]format=gbrp[rb];[ra][rb]psnr;[a1]format=gbrp[sa];[b1]format=gbrp[sb];[sa][sb]ssim;\
[a2]format=gray[ya];[b2]format=gray[yb];[ya][yb]ssim" -f null - 2>&1 |
    awk '/PSNR/ { for (i = 1; i <= NF; i++) if ($i ~ /^average:/) { sub("average:", "", $i); p = $i } }
         /SSIM R:/ { for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { sub("All:", "", $i); s = $i } }
         /SSIM Y:/ { for (i = 1; i <= NF; i++) if ($i ~ /^All:/) { sub("All:", "", $i); y = $i } }
         END { printf "%s %s %s ", p, s, y }'
  butteraugli_main "$2" "$1" --pnorm 3 2>/dev/null | awk '/3-norm/ { print $2 }'
}

encoders=(
  "greedy-dithered|--encoder greedy"
  "greedy|--encoder greedy --dither off"
  "optimal|--encoder optimal"
  "optimal-off|--encoder optimal --dither off"
  "optimal-243|--encoder optimal --weights 2,4,3"
  "optimal-rows|--encoder optimal --dither rows"
  "optimal-checkerboard|--encoder optimal --dither checkerboard"
)

find "$photos" -name '*.jpg' | sort > "$work/list"
gradients=(
  "c0=0xff8030:c1=0x2040a0:x0=0:y0=0:x1=0:y1=199"
  "c0=0x102060:c1=0x80c0ff:x0=0:y0=0:x1=319:y1=199"
  "c0=0xffe0a0:c1=0x604020:type=radial:x0=160:y0=100:x1=0:y1=0"
  "c0=0x308030:c1=0xc0e080:x0=0:y0=199:x1=319:y1=0"
  "c0=0x404040:c1=0xd0d0d0:x0=0:y0=0:x1=319:y1=0"
  "c0=0xa02060:c1=0xf0a040:type=circular:x0=160:y0=100:x1=0:y1=0"
)
for g in "${!gradients[@]}"; do
  echo "gradient-$g" >> "$work/list"
  ffmpeg -nostdin -v error -f lavfi -i "gradients=s=320x200:nb_colors=2:${gradients[$g]},format=rgb24" -frames:v 1 \
    "$work/gradient-$g.png"
done
while read -r photo <&3; do
  name=$(basename "$photo" .jpg)
  [[ "$name" == gradient-* ]] ||
    ffmpeg -nostdin -v error -i "$photo" -vf "scale=320:200:flags=lanczos,setsar=1,format=rgb24" -frames:v 1 "$work/$name.png"
  ffmpeg -nostdin -v error -i "$work/$name.png" -vf "lutrgb=r='17*trunc(val/17+0.5)':g='17*trunc(val/17+0.5)':b='17*trunc(val/17+0.5)'" \
    "$work/$name-bound.png"
  echo "bound $name $(compare "$work/$name-bound.png" "$work/$name.png")" >> "$work/results"
  for entry in "${encoders[@]}"; do
    label=${entry%%|*}
    read -r -a options <<< "${entry#*|}"
    "$build/tessra" convert "$work/$name.png" "$work/out.tessra" --no-audio --fps 25 --duration 0.04 "${options[@]}" 2>/dev/null
    rm -rf "$work/shown"
    "$build/tessra" export "$work/out.tessra" "$work/shown" >/dev/null 2>&1
    echo "$label $name $(compare "$work/shown/frame-000001.png" "$work/$name.png")" >> "$work/results"
  done
done 3< "$work/list"

for set in photographs gradients; do
  echo "$set: $(awk -v s="$set" '($1 ~ /^gradient-/) == (s == "gradients")' "$work/list" | wc -l), 320 by 200"
  printf '%-22s %10s %8s %10s %8s %11s %12s\n' encoder "mean PSNR" worst "mean SSIM" worst "luma SSIM" butteraugli
  for label in greedy-dithered greedy optimal optimal-off optimal-243 optimal-rows optimal-checkerboard bound; do
    awk -v l="$label" -v s="$set" '$1 == l && ($2 ~ /^gradient-/) == (s == "gradients") {
        n++; p += $3; s3 += $4; y += $5; b += $6; if (n == 1 || $3 < wp) wp = $3; if (n == 1 || $4 < ws) ws = $4 }
      END { printf "%-22s %10.2f %8.2f %10.4f %8.4f %11.4f %12.3f\n", l, p / n, wp, s3 / n, ws, y / n, b / n }' "$work/results"
  done
done
# Frames where the optimal encoder falls below the greedy one, if any.
awk '$1 == "greedy" { g[$2] = $3 } $1 == "optimal" { o[$2] = $3 }
     END { for (k in o) if (o[k] < g[k]) print "optimal below greedy on " k ": " o[k] " < " g[k] }' "$work/results"

# Flicker on a noisy still.
photo=$(head -n 1 "$work/list")
name=$(basename "$photo" .jpg)
ffmpeg -nostdin -v error -loop 1 -i "$work/$name.png" -vf "noise=alls=4:allf=t,format=rgb24" -frames:v 50 -r 25 \
  -c:v ffv1 "$work/noisy.mkv"
flicker() {  # options; prints the mean change and the mean PSNR against the clean photograph
  "$build/tessra" convert "$work/${clip:-noisy}.mkv" "$work/noisy.tessra" --no-audio --fps 25 "$@" 2>/dev/null
  rm -rf "$work/noisy"
  "$build/tessra" export "$work/noisy.tessra" "$work/noisy" >/dev/null 2>&1
  ffmpeg -nostdin -v error -y -i "$work/noisy/frame-%06d.png" -f rawvideo -pix_fmt rgb24 "$work/noisy.rgb"
  local psnr
  psnr=$(ffmpeg -nostdin -v info -i "$work/noisy/frame-%06d.png" -loop 1 -i "$work/$name.png" \
    -lavfi "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr=shortest=1" -f null - 2>&1 |
    awk '/PSNR/ { for (i = 1; i <= NF; i++) if ($i ~ /^average:/) { sub("average:", "", $i); print $i } }')
  python3 - "$work/noisy.rgb" "$psnr" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
size = 320 * 200 * 3
frames = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
total = changed = 0
for a, b in zip(frames, frames[1:]):
    total += sum(abs(x - y) for x, y in zip(a, b))
    changed += sum(a[i:i + 3] != b[i:i + 3] for i in range(0, size, 3))
pairs = len(frames) - 1
print(f"{total / (pairs * size):8.2f} levels {100 * changed / (pairs * size / 3):6.1f}% of pixels  PSNR {sys.argv[2]}")
PY
}
echo "flicker on a noisy still ($name, 50 frames): mean change of a shown component a frame"
echo "  greedy:                $(flicker --encoder greedy --dither off)"
echo "  optimal --steady off:  $(flicker --encoder optimal --steady off)"
echo "  optimal:               $(flicker --encoder optimal)"
echo "  optimal --dither off:  $(flicker --encoder optimal --dither off)"
echo "  optimal --dither rows: $(flicker --encoder optimal --dither rows)"

# Flicker on a slow pan (a third of a pixel a frame), where the change
# between frames is mostly the picture's own; the PSNR is against the
# first frame and means nothing here.
ffmpeg -nostdin -v error -loop 1 -i "$photo" -vf "scale=1280:800,crop=w=960:h=600:x='n*0.8':y=100,\
scale=320:200:flags=lanczos,setsar=1,format=rgb24" -frames:v 50 -r 25 -c:v ffv1 "$work/pan.mkv"
echo "flicker on a slow pan ($name, 50 frames)"
for dither in off auto rows; do
  printf '  optimal --dither %-5s %s\n' "$dither:" "$(clip=pan flicker --encoder optimal --dither "$dither")"
done

# Drift on a slow zoom: 75 frames closing in on a photograph, the picture's
# PSNR against each source frame with --steady on and off, over three spans
# of frames. Steady pixels that followed the frame before alone drifted
# further from their source the longer the zoom went on.
ffmpeg -nostdin -v error -loop 1 -i "$photo" -vf "scale=1280:800,zoompan=z='1+0.002*on':x='iw/2-(iw/zoom/2)':\
y='ih/2-(ih/zoom/2)':d=1:s=320x200:fps=25,setsar=1,format=rgb24" -frames:v 75 "$work/zoom-%06d.png"
ffmpeg -nostdin -v error -framerate 25 -i "$work/zoom-%06d.png" -c:v ffv1 -pix_fmt bgr0 "$work/zoom.mkv"
for steady in on off; do
  "$build/tessra" convert "$work/zoom.mkv" "$work/zoom.tessra" --no-audio --fps 25 --steady "$steady" 2>/dev/null
  rm -rf "$work/zoomed"
  "$build/tessra" export "$work/zoom.tessra" "$work/zoomed" >/dev/null 2>&1
  ffmpeg -nostdin -v info -i "$work/zoomed/frame-%06d.png" -framerate 25 -i "$work/zoom-%06d.png" \
    -lavfi "[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr=stats_file=$work/zoom-$steady.txt" -f null - >/dev/null 2>&1
done
echo "drift on a slow zoom ($name, 75 frames): PSNR against each source frame"
python3 - "$work/zoom-on.txt" "$work/zoom-off.txt" <<'PY'
import re, sys
def load(path):
    return [float(re.search(r'psnr_avg:([0-9.]+)', line).group(1)) for line in open(path)]
on, off = load(sys.argv[1]), load(sys.argv[2])
for first, last in [(1, 9), (10, 39), (40, 74)]:
    mean = lambda values: sum(values[first:last + 1]) / (last - first + 1)
    print(f"  frames {first:2d}-{last}: steady {mean(on):.2f} dB, off {mean(off):.2f} dB, {mean(on) - mean(off):+.2f} dB")
PY
