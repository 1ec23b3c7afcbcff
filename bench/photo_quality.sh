#!/usr/bin/env bash
# How close the shown picture comes to photographs, illustrations, gradients
# and text, for each encoder and dithering, and how still and moving video
# flicker and are followed: bench/picture_quality.py does the work (its
# opening comment says how). The pictures come from Debian's wallpaper
# packages and scikit-image's data, the gradients and text are made; they
# are kept in WORK_DIR, made once.
#
#   bench/photo_quality.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
packages=(mate-backgrounds gnome-backgrounds plasma-workspace-wallpapers lomiri-wallpapers ukui-wallpapers
          sway-backgrounds python3-skimage python3-numpy python3-pil libjxl-devtools librsvg2-bin imagemagick
          fonts-dejavu-core fonts-lato fonts-urw-base35 ffmpeg)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
/usr/bin/python3 "$(dirname "$0")/picture_quality.py" "$build" "$work"
