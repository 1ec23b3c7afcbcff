#!/usr/bin/env bash
# Installs the Debian packages that building and running need, and with
# --test those the tests, the benchmarks and the fuzzing need too; only the
# ones that are missing (apt-get needs root).
#
#   tools/install-deps.sh [--test]
set -euo pipefail

packages=(
  build-essential cmake pkg-config   # compiler, make and the build
  libsdl2-dev libx11-dev             # the preview window
  libhwy-dev                         # the vector encoder
  libpng-dev                         # pictures exported by tessra
  libavformat-dev libavcodec-dev libavfilter-dev libswresample-dev libavutil-dev  # tessra convert
  fonts-dejavu-core                  # the font subtitles are burnt in with
)
if [ "${1:-}" = "--test" ]; then
  packages+=(
    libgtest-dev libbenchmark-dev      # tests and benchmarks
    xvfb xdotool x11-apps x11-utils imagemagick  # preview tests on a virtual display
    openbox                            # a window manager, for full screen
    ffmpeg sox                         # inputs from other encoders, made at test time
    clang libclang-rt-14-dev           # fuzzing and sanitizer builds
    hyperfine strace                   # whole-run benchmarks, bytes a sheet reads
    ccache                             # the three test builds share compiled files
    espeak-ng                          # speech for the sound benchmark
    python3-numpy                      # the sound benchmark's figures
  )
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
