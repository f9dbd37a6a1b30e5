#!/usr/bin/env bash
# Installs what is missing, builds the reader and runs every test, unit and
# screen tests alike; the screen tests start their own private X servers.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/packages.sh

ensure_packages "${BUILD_PACKAGES[@]}"
ensure_packages --no-install-recommends "${TEST_PACKAGES[@]}"
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVO_TESTS=ON -DMARVO_WERROR="$werror" >/dev/null
cmake --build build -j"$(nproc)"
# A screen test takes two of ctest's slots (tests/CMakeLists.txt), so that
# half as many run at once as the machine has cores, and never fewer than two.
cores=$(nproc)
ctest --test-dir build --output-on-failure -j"$((cores < 4 ? 4 : cores))" "$@"
