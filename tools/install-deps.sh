#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only
# when one is missing (apt-get needs root).
set -euo pipefail

packages=(
  build-essential cmake            # compiler, make and the build
  libgtest-dev libbenchmark-dev    # tests and benchmarks
  libsdl2-dev                      # the preview window
  xvfb xdotool x11-apps imagemagick  # preview tests on a virtual display
  ffmpeg sox                       # inputs from other encoders, made at test time
  clang libclang-rt-14-dev         # fuzzing and sanitizer builds
)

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
