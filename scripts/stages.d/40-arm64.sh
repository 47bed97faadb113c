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
dir=$out/arm64
jobs=$(nproc)
fail() {
    echo "arm64: $*" >&2
    exit 1
}
command -v qemu-aarch64-static >/dev/null || fail "qemu-aarch64-static is missing (scripts/deps.sh)"

"$root/scripts/build.sh" "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DRX47_BUILD_GUI=OFF -DRX47_BUILD_BENCH=OFF

# ctest runs every arm64 test program through qemu-aarch64-static (the toolchain's
# CMAKE_CROSSCOMPILING_EMULATOR); the arm64 dynamic loader finds Debian's arm64 libraries in
# /usr/lib/aarch64-linux-gnu, so no binfmt registration and no -L are needed.
# Left out, because qemu-user (Debian 12's 7.2) cannot emulate what they need, not because of the
# program: tests that start a program with QProcess (qemu rejects the clone() flags Qt's process
# launcher uses: CLONE_PIDFD with CLONE_VFORK; the program itself is run below instead), and the
# serial tests that read a line speed back with TCGETS2, an ioctl qemu-user does not translate.
starts_programs=(
    'CliProgram\.' 'PublishTest\.' 'ConvertTest\.AsAProgram' 'Metrics\.ARunningReader'
    'RecordFiles\.(ConvertOntoAFullDisk|StandardOutputThatFails|HangupWritesThePacket|OneWriterPerFile)'
    'RecordProgram\.WritesTheStatusLine' 'RecordInterruptTest\.' 'CsvExport\.BytesAndReadBack'
)
needs_termios2=('LineSettingsTest\.' 'CommDriverTest\.(SecondConnectReconfigures|SpeedChangeWhileConnected)')
excluded=$(IFS='|'; echo "${starts_programs[*]}|${needs_termios2[*]}")
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600 -LE 'slow|bench' -E "$excluded"

# The package, from this build folder.
deb=$("$root/scripts/build-deb.sh" --arch arm64 "$dir" | head -n 1)
echo "package: $deb"
[ "$(dpkg-deb --field "$deb" Architecture)" = arm64 ] || fail "$deb is not for arm64"
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libqt6core6 libqt6network6 libmosquitto1 libstdc++6 libudev1; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
"$root/scripts/lint-deb.sh" "$deb"

# The packaged program, unpacked and run under qemu-user: it starts, reads and records.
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
set +e
run frobnicate 2>/dev/null
rc=$?
set -e
[ $rc -eq 2 ] || fail "a wrong command exited $rc"
echo "arm64: $(basename "$deb") built, its tests and its program passed under qemu-user"
