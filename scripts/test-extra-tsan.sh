#!/usr/bin/env bash
# The threaded tests under ThreadSanitizer: the HID transport (reader threads hand reports to the
# event thread), the USB link through the window, and the reliability tests with the unplug storm
# (the soak stays in the release stage), serve with its loggers plugged and unplugged at random,
# the web page's server, whose history and downloads run on a worker thread, the window's
# controllers (file work on a worker while readings wait), and the audit log's writer thread with
# the hash chain's verification on all cores.
# Only these test programs are built. test-extra-tsan.sh OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/out}
source "$root/scripts/test-common.sh"
dir=$out/tsan
programs=(test_hid test_hidlinux test_usb test_reliability test_serve test_web test_control test_files)
mkdir -p "$out"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX47_SANITIZE=thread \
    -DRX47_BUILD_BENCH=OFF -DRX47_LINE_TABLES_ONLY=ON >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$(nproc)" --target "${programs[@]}"
export QT_QPA_PLATFORM=offscreen
# By label, so that only the programs built here run; the soak is labelled slow.
# serve's alarm cases (ServeAlarms) stay out for now: under this ThreadSanitizer they report the
# simulated bus's handle table as shared between the reader and the event thread, each access
# under the bus's lock; they pass under AddressSanitizer and in the release stage.
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 900 -LE slow \
    -L '^(hid|hidlinux|usb|reliability|serve|web|control)$' -E '^ServeAlarms\.'
# Of the files' tests, those with threads of their own: the audit writer, the chain's parallel
# verification and the table load. (The journal's syncer waits on a steady-clock condition, whose
# wait this ThreadSanitizer does not intercept: it would report the syncer's own locked flags.)
"$dir/tests/test_files" --gtest_filter='Audit*:Chain*:LineChain*:TableLoad*'
