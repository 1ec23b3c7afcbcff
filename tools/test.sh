#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Installs what is missing
# first, make included.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --test
make test
