#!/usr/bin/env bash
# Start-up and memory of the reader against surf, Chromium's app mode, the
# least WebKitGTK program that shows the page (with the sandbox on and off)
# and a bare GTK window, then the reader's memory in use. Installs what it
# needs, builds in release mode, measures on a private Xvfb and writes the
# tables into bench/results.md.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" xvfb libx11-dev libxtst-dev surf chromium
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMARVO_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target marvo-viewer bench_startup bench_bare_window bench_floor bench_lattice bench_encoding
build-release/bench_lattice
build-release/bench_encoding tests/unit/encodings
build-release/bench_startup build-release/marvo-viewer build-release/bench_bare_window build-release/bench_floor \
  bench/results.md "${1:-7}" "${2:-3}"
