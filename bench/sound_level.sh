#!/usr/bin/env bash
# The sound tessra convert makes, measured.
#
# 1. Loudness: speech, music and a tone of 6 to 30 s, converted to -16 LUFS
#    from a file (measured first, then made) and from a pipe (brought to its
#    loudness as it comes); the integrated loudness and the true peak of
#    what the Tessra file carries, by FFmpeg's EBU R128 meter.
# 2. Dialogue: speech (espeak-ng) in the centre channel of 5.1 sound at
#    -20 dBFS RMS, converted with the build's defaults and with --loudness
#    off; its level and its signal-to-noise ratio, the noise being what
#    differs from the speech itself, best fitted in level.
#
#   bench/sound_level.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sound blocks of a Tessra file as a WAV of signed 8-bit samples.
sound_of() {  # TESSRA WAV
  python3 - "$1" "$2" <<'PY'
import struct, sys, wave
data = open(sys.argv[1], 'rb').read()
per_frame, period, channels, height, _ = struct.unpack('>hhhhh', data[4:14])
width = 2 if channels == 2 else 1
record = height * 240 + per_frame * width
out = bytearray()
for at in range(14, len(data) - record + 1, record):
    blocks = data[at + height * 240: at + record]
    if width == 1:
        out += blocks
    else:
        for i in range(per_frame):
            out += bytes((blocks[i], blocks[per_frame + i]))
with wave.open(sys.argv[2], 'wb') as w:
    w.setnchannels(width)
    w.setsampwidth(1)
    w.setframerate(round(3579545 / period))
    w.writeframes(bytes((b + 128) & 255 for b in out))
PY
}

# "I TP": integrated loudness in LUFS and true peak in dBTP.
loudness_of() {  # AUDIO
  ffmpeg -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary/,$p' |
    awk '/ I:/{i=$2} /Peak:/{p=$2} END{printf "%6.1f LUFS %6.1f dBTP", i, p}'
}

# The clips: espeak-ng's speech, plucked chords over a beat, a quiet tone.
espeak-ng -s 140 -w "$work/speech6.wav" "The quick brown fox jumps over the lazy dog. Every frame carries the words."
espeak-ng -w "$work/speech30.wav" "The quick brown fox jumps over the lazy dog. Every frame of this clip carries \
the words of its speaker, and eight bits have to carry them clearly over the noise of their own steps. A second \
sentence follows the first, and a third one follows that, so that the clip lasts long enough to measure. Here is \
yet more talk about nothing in particular, spoken at an even pace by a voice that never tires, never breathes and \
never stops to think about what it says next."
notes=()
for n in C4 E4 G4 C5 A3 F4 D4 G3; do
  sox -n -r 44100 -c 2 "$work/note_$n.wav" synth 1.5 pluck "$n" pluck "${n%?}$((${n: -1} + 1))" vol 0.3
  notes+=("$work/note_$n.wav")
done
sox "${notes[@]}" "${notes[@]}" "${notes[@]}" "$work/chords.wav"
sox -n -r 44100 -c 2 "$work/beat.wav" synth 0.1 sine 60 vol 0.6 fade 0 0.1 0.09 pad 0 0.4 repeat 71
sox -m "$work/chords.wav" "$work/beat.wav" "$work/music30.wav" trim 0 30
sox "$work/music30.wav" "$work/music12.wav" trim 0 12
sox -n -r 48000 -c 1 "$work/tone6.wav" synth 6 sine 440 vol 0.03

ffmpeg -v error -f lavfi -i testsrc2=s=320x240:r=25 -t 31 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  "$work/picture.mp4"

echo "asked -16 LUFS, true peaks at most -1.5 dBTP"
printf '%-10s %6s  %-26s %-26s %-26s\n' clip length source "from a file" "from a pipe"
for clip in speech6 speech30 music12 music30 tone6; do
  seconds=$(soxi -D "$work/$clip.wav")
  "$build/tessra" convert "$work/picture.mp4" "$work/file.tes" --audio "$work/$clip.wav" --loudness -16 \
    --duration "$seconds" > /dev/null 2>&1
  cat "$work/$clip.wav" | "$build/tessra" convert "$work/picture.mp4" "$work/pipe.tes" --audio - --loudness -16 \
    --duration "$seconds" > /dev/null 2>&1
  sound_of "$work/file.tes" "$work/file.wav"
  sound_of "$work/pipe.tes" "$work/pipe.wav"
  printf '%-10s %5.1fs  %-26s %-26s %-26s\n' "$clip" "$seconds" "$(loudness_of "$work/$clip.wav")" \
    "$(loudness_of "$work/file.wav")" "$(loudness_of "$work/pipe.wav")"
done
echo

ffmpeg -v error -i "$work/speech30.wav" -af "loudnorm=I=-20:TP=-3,aresample=48000,aformat=channel_layouts=mono,pan=5.1|FC=c0" -c:a pcm_s16le \
  "$work/dialogue.wav"
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/dialogue.wav")
# The speech as it should sound: mono at the output's rate, as floats.
ffmpeg -v error -i "$work/dialogue.wav" -af "pan=mono|c0=FC" -ar 11000 -f f32le "$work/reference.raw"

measure() {  # the conversion's options; prints the level and the SNR
  "$build/tessra" convert "$work/picture.mp4" "$work/out.tessra" --audio "$work/dialogue.wav" \
    --duration "$seconds" "$@" 2>/dev/null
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

echo "dialogue in the centre of 5.1"
printf '%-22s ' "defaults"; measure
printf '%-22s ' "--loudness off"; measure --loudness off
printf '%-22s ' "from a pipe"; cat "$work/dialogue.wav" | measure --audio -
