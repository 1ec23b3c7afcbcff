#!/usr/bin/env bash
# Builds everything and converts a generated sample. Installs what is missing
# first, make included.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
make demo
