#!/usr/bin/env bash
# Start-up and memory of the reader against surf, Chromium's app mode and a
# bare GTK window. Installs what it needs, builds in release mode, measures
# on a private Xvfb and writes the table to bench/results.md.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" xvfb libx11-dev surf chromium
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DMARVO_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target marvo-viewer bench_startup bench_bare_window bench_lattice
build-release/bench_lattice
build-release/bench_startup build-release/marvo-viewer build-release/bench_bare_window bench/results.md "${1:-7}"
