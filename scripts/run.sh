#!/usr/bin/env bash
# Installs what Notewick needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DNOTEWICK_TESTS=OFF
cmake --build build --target notewick
exec ./build/notewick "$@"
