#!/usr/bin/python3
"""What a Tessra file's sound keeps of its source, for bench/sound_level.sh.

    sound_quality.py clip TESSRA SOURCE_F32 SOURCE_RATE
        one line: SNR, A-weighted and ITU-R 468-weighted (dB); the same
        A-weighted for 8-bit quantising alone; the source's A-weighted power
        above the band the file carries (%); the limiter's largest cut (dB)
        and the time cut by over 1 dB (%).
    sound_quality.py band TESSRA SOURCE_F32 SOURCE_RATE
        the -1 dB and -3 dB points of a sweep's response (Hz).
    sound_quality.py alias TESSRA FREQUENCY AMPLITUDE
        the alias of a tone above the band, dB under the tone.
    sound_quality.py level TESSRA SOURCE_F32 SOURCE_RATE
        the sound's RMS level and its SNR against the source.
    sound_quality.py wav TESSRA WAV
        the file's sound as a WAV at its own rate.

SOURCE_F32 is the source as mono 32-bit floats at SOURCE_RATE. The file's
sound is taken at its samples per frame times 25 a second, the rate its
sound was made at.
"""
import struct
import sys
import wave

import numpy as np


def tessra_sound(path):
    data = open(path, 'rb').read()
    per_frame, period, channels, height, _ = struct.unpack('>hhhhh', data[4:14])
    width = 2 if channels == 2 else 1
    record = height * 240 + per_frame * width
    blocks = [data[at + height * 240: at + height * 240 + per_frame]
              for at in range(14, len(data) - record + 1, record)]
    samples = np.frombuffer(b''.join(blocks), dtype=np.int8).astype(np.float64) / 128
    return samples, per_frame * 25, period


def resample(x, rate_in, rate_out):
    """Band-limited resampling by the spectrum: exact for these lengths."""
    n_out = int(round(len(x) * rate_out / rate_in))
    spectrum = np.fft.rfft(x)
    keep = min(len(spectrum), n_out // 2 + 1)
    out = np.zeros(n_out // 2 + 1, dtype=complex)
    out[:keep] = spectrum[:keep]
    return np.fft.irfft(out, n_out) * n_out / len(x)


def a_weight(f):
    f2 = f * f
    ra = 12194.0 ** 2 * f2 * f2 / ((f2 + 20.6 ** 2) * np.sqrt((f2 + 107.7 ** 2) * (f2 + 737.9 ** 2)) *
                                  (f2 + 12194.0 ** 2))
    return ra


def itu468_weight(f):
    h1 = -4.737338981378384e-24 * f ** 6 + 2.043828333606125e-15 * f ** 4 - 1.363894795463638e-7 * f ** 2 + 1
    h2 = 1.306612257412824e-19 * f ** 5 - 2.118150887518656e-11 * f ** 3 + 5.559488023498642e-4 * f
    return 1.246332637532143e-4 * f / np.sqrt(h1 * h1 + h2 * h2)


def weighted_power(x, rate, weight=None):
    spectrum = np.abs(np.fft.rfft(x)) ** 2
    if weight is not None:
        f = np.fft.rfftfreq(len(x), 1 / rate)
        spectrum = spectrum * weight(f) ** 2
    return spectrum.sum()


def aligned(out, ref):
    """`ref` shifted to best match `out` (within 20 ms), both cut alike."""
    n = min(len(out), len(ref))
    out, ref = out[:n], ref[:n]
    corr = np.fft.irfft(np.fft.rfft(out, 2 * n) * np.conj(np.fft.rfft(ref, 2 * n)))
    reach = n // 50
    shifts = np.concatenate([np.arange(0, reach), np.arange(-reach, 0)])
    shift = shifts[np.argmax(np.concatenate([corr[:reach], corr[-reach:]]))]
    if shift >= 0:
        return out[shift:], ref[:n - shift]
    return out[:n + shift], ref[-shift:]


def clip_figures(tessra, source, source_rate):
    out, rate, _ = tessra_sound(tessra)
    full = np.fromfile(source, dtype='<f4').astype(np.float64)
    ref = resample(full, source_rate, rate)
    out, ref = aligned(out, ref)
    gain = np.dot(out, ref) / max(np.dot(ref, ref), 1e-20)
    signal = gain * ref
    noise = out - signal
    snr = [10 * np.log10(weighted_power(signal, rate, w) / max(weighted_power(noise, rate, w), 1e-30))
           for w in (None, a_weight, itu468_weight)]
    # 8-bit quantising alone, with the same triangular dither, at that level.
    rng = np.random.default_rng(1)
    dither = rng.random(len(signal)) - rng.random(len(signal))
    quantised = np.clip(np.round(signal * 128 + dither), -128, 127) / 128
    alone = 10 * np.log10(weighted_power(signal, rate, a_weight) /
                          max(weighted_power(quantised - signal, rate, a_weight), 1e-30))
    # What lies above the band the file carries, of the source's power.
    f = np.fft.rfftfreq(len(full), 1 / source_rate)
    power = np.abs(np.fft.rfft(full)) ** 2 * a_weight(f) ** 2
    lost = 100 * power[f > 0.95 * rate / 2].sum() / max(power.sum(), 1e-30)
    # The limiter: the level the sound was brought to, from where it is
    # quiet enough for no limiter to touch it, against its peaks in 10 ms.
    block = rate // 100
    blocks = len(signal) // block
    ref_peaks = np.abs(ref[:blocks * block]).reshape(blocks, block).max(axis=1)
    out_peaks = np.abs(out[:blocks * block]).reshape(blocks, block).max(axis=1)
    quiet = (ref_peaks < 0.25 * ref_peaks.max()) & (ref_peaks > 0.05 * ref_peaks.max())
    level = np.median(out_peaks[quiet] / ref_peaks[quiet]) if quiet.any() else gain
    loud = ref_peaks * level > 0.3
    cuts = np.zeros(blocks)
    cuts[loud] = 20 * np.log10(ref_peaks[loud] * level / np.maximum(out_peaks[loud], 1e-9))
    cut_time = 100 * np.mean(cuts > 1)
    return '%5.1f / %5.1f / %5.1f   %5.1f   %5.1f%%   %4.1f dB / %4.1f%%' % (
        snr[0], snr[1], snr[2], alone, lost, max(0.0, cuts.max()), cut_time)


def band_edges(tessra, source, source_rate):
    out, rate, _ = tessra_sound(tessra)
    ref = resample(np.fromfile(source, dtype='<f4').astype(np.float64), source_rate, rate)
    out, ref = aligned(out, ref)
    f = np.fft.rfftfreq(len(out), 1 / rate)
    smooth = np.ones(64) / 64
    response = np.convolve(np.abs(np.fft.rfft(out)) ** 2, smooth, 'same') / \
        np.maximum(np.convolve(np.abs(np.fft.rfft(ref)) ** 2, smooth, 'same'), 1e-30)
    middle = np.median(response[(f > 500) & (f < 2000)])
    db = 10 * np.log10(np.maximum(response / middle, 1e-30))
    edges = []
    for drop in (-1, -3):
        above = np.nonzero((f > 1000) & (db < drop))[0]
        edges.append(f[above[0]] if len(above) else rate / 2)
    return '%6.0f Hz / %6.0f Hz' % tuple(edges)


def alias_level(tessra, frequency, amplitude):
    """The alias of a tone of `amplitude` (as made, --loudness off) in dB
    under it; or the noise floor it lies under."""
    out, rate, _ = tessra_sound(tessra)
    out = out[len(out) // 10: len(out) * 9 // 10]
    window = np.hanning(len(out))
    spectrum = np.abs(np.fft.rfft(out * window)) ** 2
    f = np.fft.rfftfreq(len(out), 1 / rate)
    near = np.abs(f - abs(rate - frequency)) < 20

    def level(power):  # of a sine whose power in the window's bins is `power`
        return 10 * np.log10(max(4 * power / (len(out) * np.sum(window ** 2)), 1e-30) / amplitude ** 2)
    aliased = level(spectrum[near].sum())
    floor = level(np.median(spectrum[(f > 1000) & (f < rate / 2 - 500)]) * near.sum())
    if aliased < floor + 6:
        return 'under the noise, %5.1f dB' % floor
    return '%5.1f dB' % aliased


def level_figures(tessra, source, source_rate):
    out, rate, _ = tessra_sound(tessra)
    ref = resample(np.fromfile(source, dtype='<f4').astype(np.float64), source_rate, rate)
    out, ref = aligned(out, ref)
    gain = np.dot(out, ref) / max(np.dot(ref, ref), 1e-20)
    noise = out - gain * ref
    rms = np.sqrt(np.mean(out * out))
    return 'level %6.1f dBFS RMS   SNR %5.1f dB' % (20 * np.log10(rms + 1e-12),
                                                  10 * np.log10(np.sum((gain * ref) ** 2) / max(np.sum(noise ** 2), 1e-30)))


def to_wav(tessra, path):
    out, rate, _ = tessra_sound(tessra)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes((out * 32768).astype('<i2').tobytes())


if __name__ == '__main__':
    what = sys.argv[1]
    if what == 'clip':
        print(clip_figures(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    elif what == 'band':
        print(band_edges(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    elif what == 'alias':
        print(alias_level(sys.argv[2], float(sys.argv[3]), float(sys.argv[4])))
    elif what == 'level':
        print(level_figures(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    elif what == 'wav':
        to_wav(sys.argv[2], sys.argv[3])
