#!/usr/bin/env bash
# The level and the signal-to-noise ratio of dialogue after tessra convert:
# speech (espeak-ng) in the centre channel of 5.1 sound at -20 dBFS RMS,
# converted with the build's defaults and with --loudness off. The noise is
# what differs from the speech itself, best fitted in level.
#
#   bench/sound_level.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

espeak-ng -w "$work/speech.wav" "The quick brown fox jumps over the lazy dog. Every frame of this clip carries \
the words of its speaker, and eight bits have to carry them clearly over the noise of their own steps."
ffmpeg -v error -i "$work/speech.wav" -af "loudnorm=I=-20:TP=-3,aresample=48000,aformat=channel_layouts=mono,pan=5.1|FC=c0" -c:a pcm_s16le \
  "$work/dialogue.wav"
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/dialogue.wav")
ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25 -t "$seconds" -c:v libx264 -pix_fmt yuv420p "$work/picture.mp4"
# The speech as it should sound: mono at the output's rate, as floats.
ffmpeg -v error -i "$work/dialogue.wav" -af "pan=mono|c0=FC" -ar 11000 -f f32le "$work/reference.raw"

measure() {  # the conversion's options; prints the level and the SNR
  "$build/tessra" convert "$work/picture.mp4" "$work/out.tessra" --audio "$work/dialogue.wav" "$@" 2>/dev/null
  python3 - "$work/out.tessra" "$work/reference.raw" <<'PY'
import math, struct, sys
data = open(sys.argv[1], 'rb').read()
per_frame, _, channels, height, _ = struct.unpack('>hhhhh', data[4:14])
record = height * 240 + per_frame * (2 if channels == 2 else 1)
out = []
for at in range(14, len(data) - record + 1, record):
    block = data[at + height * 240: at + height * 240 + per_frame]
    out += [(b - 256 if b > 127 else b) / 128.0 for b in block]
raw = open(sys.argv[2], 'rb').read()
ref = list(struct.unpack('<%df' % (len(raw) // 4), raw))
n = min(len(out), len(ref))
# The best alignment within 20 ms, then the best gain.
best = None
for shift in range(-220, 221):
    pairs = [(out[i], ref[i - shift]) for i in range(max(0, shift), min(n, n + shift))]
    dot = sum(o * r for o, r in pairs)
    if best is None or dot > best[0]:
        best = (dot, shift, pairs)
_, shift, pairs = best
gain = sum(o * r for o, r in pairs) / max(1e-20, sum(r * r for _, r in pairs))
signal = sum((gain * r) ** 2 for _, r in pairs)
noise = sum((o - gain * r) ** 2 for o, r in pairs)
rms = math.sqrt(sum(o * o for o, _ in pairs) / len(pairs))
print('level %6.1f dBFS RMS   SNR %5.1f dB' % (20 * math.log10(rms + 1e-12), 10 * math.log10(signal / max(noise, 1e-20))))
PY
}

printf '%-22s ' "defaults"; measure
printf '%-22s ' "--loudness off"; measure --loudness off
