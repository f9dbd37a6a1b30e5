#!/usr/bin/env bash
# Installs what is missing, builds the reader and starts it on the sample document.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to show the reader on (DISPLAY is not set); run it inside a graphical session." >&2
  exit 1
fi

ensure_packages "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/marvo-viewer
