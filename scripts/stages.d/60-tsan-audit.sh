#!/usr/bin/env bash
# Stage tsan-audit: the audit log's writer thread and the hash chain's verification on all cores
# under ThreadSanitizer (test_files' Audit*, Chain* and LineChain* cases: entries from many
# threads, a failing log told once, verify's parts cut on every kind of bad line). Shares the
# tsan build folder with the tsan stage and builds test_files only there. About 2 minutes on
# 2 cores from a cold compiler cache, a few seconds to run.
# Usage: 60-tsan-audit.sh OUT (the build folders' parent)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: 60-tsan-audit.sh OUT}
dir=$out/tsan
mkdir -p "$out"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX47_SANITIZE=thread \
    -DRX47_BUILD_BENCH=OFF -DRX47_LINE_TABLES_ONLY=ON >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$(nproc)" --target test_files
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
    "$dir/tests/test_files" --gtest_filter='Audit*:Chain*:LineChain*'
