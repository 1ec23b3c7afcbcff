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
# 3. What a listener gets, per kind of clip (speech in six voices, chords,
#    plucks, piano-like decays, a drum loop, quiet speech then loud music, a
#    tone; sox and espeak-ng make them), converted alone with the build's
#    defaults, and beside them with OTHER_BUILD_DIR's (another revision's
#    defaults) or, without it, with --rate 11025: the signal-to-noise ratio
#    plain, A-weighted and ITU-R 468-weighted, the noise being what differs
#    from the source in the band carried (at the best alignment and gain);
#    the A-weighted SNR 8-bit quantising alone would leave at that level;
#    the share of the source's A-weighted power above the band; the
#    limiter's largest cut and the time cut by over 1 dB (peaks in 10 ms
#    against the level of the quiet parts); loudness and true peak. Then the
#    band's -1 dB and -3 dB points (a sweep) and the alias of a tone just
#    above the band. The figures come from bench/sound_quality.py (numpy).
#
#   bench/sound_level.sh [BUILD_DIR] [OTHER_BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
here=$(dirname "$(realpath "$0")")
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
measure() {  # the conversion's options; prints the level and the SNR
  "$build/tessra" convert "$work/picture.mp4" "$work/out.tessra" --audio "$work/dialogue.wav" \
    --duration "$seconds" "$@" 2>/dev/null
  # The speech as it should sound: mono at the output's rate, as floats.
  local rate
  rate=$(python3 -c "import struct;d=open('$work/out.tessra','rb').read(14);print(struct.unpack('>h',d[4:6])[0]*25)")
  ffmpeg -v error -y -i "$work/dialogue.wav" -af "pan=mono|c0=FC" -ar "$rate" -f f32le "$work/reference.raw"
  /usr/bin/python3 "$here/sound_quality.py" level "$work/out.tessra" "$work/reference.raw" "$rate"
}

echo "dialogue in the centre of 5.1"
printf '%-22s ' "defaults"; measure
printf '%-22s ' "--loudness off"; measure --loudness off
printf '%-22s ' "from a pipe"; cat "$work/dialogue.wav" | measure --audio -

echo
echo "per kind of clip: SNR / A / 468 (dB), quantising alone A (dB), power above the band, limiter's largest cut /"
echo "time cut by over 1 dB, loudness, true peak"
espeak=()
for voice in en en-us en+f3 en+m3 de fr; do
  espeak-ng -v "$voice" -s 150 -w "$work/voice_$voice.wav" \
    "Every frame carries the words of its speaker, and eight bits have to carry them clearly. Six sailors sang softly."
  sox "$work/voice_$voice.wav" -r 44100 "$work/voice44_$voice.wav" pad 0 0.4
  espeak+=("$work/voice44_$voice.wav")
done
sox "${espeak[@]}" "$work/speech.wav" norm -3
chords=()
for chord in "C4 E4 G4" "A3 C4 E4" "F3 A3 C4" "G3 B3 D4"; do
  set -- $chord
  sox -n -r 44100 -c 3 "$work/chord_$1.wav" synth 2 triangle "$1" triangle "$2" triangle "$3" remix 1-3 vol 0.25 \
    fade 0.02 2 0.1
  chords+=("$work/chord_$1.wav")
done
sox "${chords[@]}" "${chords[@]}" "$work/chords.wav"
sox "${notes[@]}" "${notes[@]}" "$work/plucks.wav" remix 1-2
piano=()
for n in C3 G3 E4 C4 A3 F3 D4 B3; do
  sox -n -r 44100 "$work/piano_$n.wav" synth 1.5 sawtooth "$n" lowpass 2500 fade l 0.004 1.5 1.49 vol 0.5
  piano+=("$work/piano_$n.wav")
done
sox "${piano[@]}" "${piano[@]}" "$work/piano.wav"
sox -n -r 44100 "$work/kick.wav" synth 0.15 sine 80:45 fade 0.002 0.15 0.12 vol 0.9 pad 0 0.35
sox -R -n -r 44100 "$work/snare.wav" synth 0.12 whitenoise fade 0.001 0.12 0.11 vol 0.5 pad 0 0.38
sox -R -n -r 44100 "$work/hat.wav" synth 0.04 whitenoise highpass 7000 fade 0.001 0.04 0.035 vol 0.4 pad 0 0.21
sox "$work/hat.wav" "$work/hat.wav" "$work/hats.wav"
sox "$work/kick.wav" "$work/snare.wav" "$work/kick.wav" "$work/snare.wav" "$work/beat1.wav"
sox "$work/hats.wav" "$work/hats.wav" "$work/hats.wav" "$work/hats.wav" "$work/beat2.wav"
sox -m "$work/beat1.wav" "$work/beat2.wav" "$work/bar.wav"
sox "$work/bar.wav" "$work/drums.wav" repeat 7
sox "$work/speech.wav" "$work/quiet.wav" trim 0 6 gain -n -45
sox "$work/quiet.wav" "$work/plucks.wav" "$work/quiet_loud.wav" trim 0 16
sox -n -r 44100 "$work/tone.wav" synth 8 sine 440 vol 0.3
sox -n -r 44100 "$work/sweep.wav" synth 10 sine 20/21000 vol 0.3

convert_with() {  # LABEL TESSRA CLIP [OPTIONS...]: converts CLIP alone to $work/LABEL.tes
  local label=$1 program=$2 clip=$3
  shift 3
  "$program" convert "$work/$clip.wav" "$work/$label.tes" --encoder greedy "$@" > /dev/null 2>&1
}
if [[ -n "$other" ]]; then
  settings=("new:$build/tessra" "other:$other/tessra")
  echo "(new: $build; other: $other)"
else
  settings=("new:$build/tessra" "11 kHz:$build/tessra:--rate:11025")
fi
printf '%-12s %-7s %-22s %-6s %-7s %-16s %-26s\n' clip build "SNR / A / 468" alone above "largest cut / time" \
  "loudness, true peak"
for clip in speech chords plucks piano drums quiet_loud tone; do
  ffmpeg -v error -i "$work/$clip.wav" -ac 1 -f f32le "$work/$clip.f32"
  for setting in "${settings[@]}"; do
    IFS=: read -r label program options <<< "$setting"
    convert_with out "$program" "$clip" ${options:+${options//:/ }}
    /usr/bin/python3 "$here/sound_quality.py" wav "$work/out.tes" "$work/out.wav"
    printf '%-12s %-7s %s  %s\n' "$clip" "$label" \
      "$(/usr/bin/python3 "$here/sound_quality.py" clip "$work/out.tes" "$work/$clip.f32" 44100)" \
      "$(loudness_of "$work/out.wav")"
  done
done
echo
ffmpeg -v error -i "$work/sweep.wav" -ac 1 -f f32le "$work/sweep.f32"
for setting in "${settings[@]}"; do
  IFS=: read -r label program options <<< "$setting"
  convert_with out "$program" sweep --loudness off ${options:+${options//:/ }}
  rate=$(/usr/bin/python3 -c "import struct;d=open('$work/out.tes','rb').read(14);print(struct.unpack('>h',d[4:6])[0]*25)")
  band=$(/usr/bin/python3 "$here/sound_quality.py" band "$work/out.tes" "$work/sweep.f32" 44100)
  # A tone 4% above the band's edge: what comes back is all alias.
  above=$(( rate * 52 / 100 ))
  sox -n -r 44100 "$work/above.wav" synth 8 sine "$above" vol 0.5
  convert_with out "$program" above --loudness off ${options:+${options//:/ }}
  printf '%-7s %5d Hz: -1 dB / -3 dB at %s; a tone at %d Hz aliases at %s\n' "$label" "$rate" "$band" "$above" \
    "$(/usr/bin/python3 "$here/sound_quality.py" alias "$work/out.tes" "$above" 0.5)"
done
# Under the 8-bit noise, the alias is seen in floats: the same resampling
# step, FFmpeg's default engine and the SoX resampler as tessra sets it up.
sox -n -r 44100 "$work/above.wav" synth 8 sine 11466 vol 0.5
for engine in "" ":resampler=soxr:precision=28:cutoff=0.95"; do
  ffmpeg -v error -y -i "$work/above.wav" -af "aresample=22050$engine" -f f32le "$work/above.f32"
  /usr/bin/python3 - "$work/above.f32" "${engine:-, FFmpeg default}" <<'PY'
import sys
import numpy as np
x = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)
x = x[len(x) // 10: len(x) * 9 // 10]
w = np.hanning(len(x))
spectrum = np.abs(np.fft.rfft(x * w)) ** 2
f = np.fft.rfftfreq(len(x), 1 / 22050)
power = spectrum[np.abs(f - (22050 - 11466)) < 20].sum()
level = 10 * np.log10(max(4 * power / (len(x) * np.sum(w ** 2)), 1e-30) / 0.25)
print('in floats at 22050 Hz, aresample%s: a tone at 11466 Hz aliases at %.1f dB' % (sys.argv[2], level))
PY
done
