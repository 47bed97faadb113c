#!/usr/bin/env bash
# The Raspberry Pi build: rx47-cli and its headless tests cross-built for arm64 with Debian's
# multiarch cross toolchain (cmake/aarch64-linux-gnu.cmake, packages in scripts/deps.d/arm64.list),
# the tests run under qemu-user, then rx47-cli_<version>_arm64.deb made by build-deb.sh, checked
# by lintian and its installed program run under qemu-user. 40-arm64.sh OUT_ROOT
#
# Kept short: no window and no benchmarks (the window's tests need a display stack of their own;
# build-deb.sh --arch arm64 builds the window's package for those who want it), a release build
# without debug information, and the test programs are those of the headless areas only.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/out}
mkdir -p "$out"
dir=$(cd "$out" && pwd)/arm64
jobs=$(nproc)
fail() {
    echo "arm64: $*" >&2
    exit 1
}
command -v qemu-aarch64-static >/dev/null || fail "qemu-aarch64-static is missing (scripts/deps.sh)"

"$root/scripts/build.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DRX47_BUILD_GUI=OFF -DRX47_BUILD_BENCH=OFF

# Every headless test program, each once under qemu-aarch64-static (one emulated start per
# program, not one per test as ctest's would be: a Qt program takes about half a second to start
# under qemu); two at a time. The arm64 dynamic loader finds Debian's arm64 libraries in
# /usr/lib/aarch64-linux-gnu, so neither binfmt nor -L is needed.
# Left out, because qemu-user (Debian 12's 7.2) cannot emulate what they need, not because of the
# program: tests that start a program with QProcess (qemu rejects the clone() flags of Qt's process
# launcher, CLONE_PIDFD with CLONE_VFORK; the packaged program is run below instead), and the serial
# tests that read a line speed back with TCGETS2, an ioctl qemu-user does not translate. A new test
# that starts a program fails here with "waitForStarted" false: add it to the list.
starts_programs=(
    'CliProgram.*' 'PublishTest.*' 'ConvertTest.AsAProgram' 'Metrics.ARunningReader*'
    'RecordFiles.ConvertOntoAFullDisk*' 'RecordFiles.StandardOutputThatFails*'
    'RecordFiles.HangupWritesThePacket*' 'RecordFiles.OneWriterPerFile'
    'RecordProgram.WritesTheStatusLine*' '*RecordInterruptTest.*' 'CsvExport.BytesAndReadBack*'
    'ServeNotifyTest.*' 'ServeReloadTest.*' 'ServeOutputsTest.*'
    'AlarmCommand.*' 'AlarmPublish.*' '*SignalEnd.*' 'ConvertTest.*' '*WriterRace.*'
    'WriterLock.*' 'LabFields.*' 'Metrics.IdleConnections*' '*SettingsErrors.*' 'ServeAlarms.*'
)
needs_termios2=('*LineSettingsTest.*' 'CommDriverTest.SecondConnectReconfigures*'
    'CommDriverTest.SpeedChangeWhileConnected*')
excluded=$(IFS=':'; echo "${starts_programs[*]}:${needs_termios2[*]}")
results=$dir/qemu-tests
rm -rf "$results"
mkdir -p "$results"
run_tests() { # run_tests PROGRAM: its tests under qemu-user, output and exit code into $results
    local name
    name=$(basename "$1")
    set +e
    (cd "$(dirname "$1")" && QT_QPA_PLATFORM=offscreen timeout 900 qemu-aarch64-static "$1" \
        --gtest_filter="-$excluded" --gtest_brief=1) >"$results/$name.log" 2>&1
    echo $? >"$results/$name.rc"
}
export -f run_tests
export results excluded
# The biggest first, so that the two lanes end together.
# test_lab's report and test_realtools run programs (rx47-report, promtool, servers) throughout.
find "$dir/tests" -maxdepth 1 -type f -executable -name 'test_*' ! -name test_lab \
    ! -name test_realtools -printf '%s %p\n' | sort -rn |
    cut -d' ' -f2 | xargs -P "$jobs" -I{} bash -c 'run_tests "$1"' _ {}
failed=()
for rc in "$results"/*.rc; do
    name=$(basename "$rc" .rc)
    if [ "$(cat "$rc")" != 0 ]; then
        cat "$results/$name.log"
        failed+=("$name")
    fi
    echo "$name (arm64, qemu-user): $(grep -E '^\[  PASSED  \]' "$results/$name.log" || echo failed)"
done
[ ${#failed[@]} -eq 0 ] || fail "tests failed under qemu-user: ${failed[*]}"

# The package, from this build folder.
debs=$("$root/scripts/build-deb.sh" --arch arm64 "$dir")
deb=$(grep '/rx47-cli_.*_arm64\.deb$' <<<"$debs")
echo "package: $deb"
[ "$(dpkg-deb --field "$deb" Architecture)" = arm64 ] || fail "$deb is not for arm64"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6core6 libqt6network6 libmosquitto1 libsystemd0 libstdc++6 libudev1; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
"$root/scripts/lint-deb.sh" "$deb"

# The packaged program, unpacked and run under qemu-user: it starts, reads, records and serves.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch"
cli=$scratch/usr/bin/rx47-cli
file -L "$cli" | grep -q 'ARM aarch64' || fail "usr/bin/rx47-cli is not an arm64 program"
run() { qemu-aarch64-static "$cli" "$@"; }
version=$(run --version)
[ "$version" = "rx47-cli $(dpkg-deb --field "$deb" Version | cut -d- -f1)" ] ||
    fail "rx47-cli --version printed '$version'"
decoded=$(LC_ALL=C run decode --temp 023435333233343130303030303030053B0D0A | tail -n 1)
[ "$decoded" = $'ChartValue\t-23.4' ] || fail "rx47-cli decode printed: $decoded"
printf '%s\n' 023435333233343130303030303030053B0D0A 023435343233343130303030303030053B0D0A \
    >"$scratch/frames.txt"
line=$(LC_ALL=C timeout 120 qemu-aarch64-static "$cli" read --simulate="$scratch/frames.txt" \
    --count 1)
[ "$(cut -f2- <<<"$line")" = $'05:59\t45.3%RH\t-23.4\t#' ] || fail "rx47-cli read printed: $line"
LC_ALL=C timeout 120 qemu-aarch64-static "$cli" record --out "$scratch/records.txt" \
    --simulate="$scratch/frames.txt" >/dev/null
[ "$(wc -l <"$scratch/records.txt")" -eq 3 ] ||
    fail "rx47-cli record wrote:"$'\n'"$(cat "$scratch/records.txt")"
# The logging service as a Pi runs it, on two simulated loggers for a few seconds, then SIGTERM:
# each logger's journal holds its records and says it ended cleanly.
run serve --check-config --config "$scratch/usr/share/doc/rx47-cli/examples/rx47.conf" >/dev/null ||
    fail "the packaged example settings do not pass serve --check-config"
printf '[service]\nstate-folder = %s\n' "$scratch/state" >"$scratch/serve.conf"
timeout -s TERM 8 qemu-aarch64-static "$cli" serve --simulate-loggers 2 \
    --config "$scratch/serve.conf" 2>"$scratch/serve.err" || true
for logger in usb-1-1.1 usb-1-1.2; do
    journal=$(ls "$scratch/state/$logger/"rx47-*-exit.txt 2>/dev/null || true)
    [ -n "$journal" ] && [ "$(wc -l <"$journal")" -ge 3 ] ||
        fail "serve left no journal with records for $logger: $(cat "$scratch/serve.err")"
done
set +e
run frobnicate 2>/dev/null
rc=$?
set -e
[ $rc -eq 2 ] || fail "a wrong command exited $rc"
echo "arm64: $(basename "$deb") built, its tests and its program passed under qemu-user"
