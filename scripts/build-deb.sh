#!/usr/bin/env bash
# Builds the Debian packages rx47-cli_<version>_<arch>.deb (the command, the logging services, the
# udev rule) and rx47_<version>_<arch>.deb (the window):
#   build-deb.sh [--arch ARCH] [--cli-only] [BUILD_DIR]
# --arch arm64 cross-builds for a Raspberry Pi (64-bit Debian 12 or Raspberry Pi OS bookworm) with
# Debian's multiarch cross toolchain (cmake/aarch64-linux-gnu.cmake; its packages are listed in
# scripts/deps.d/arm64.list); the default is this machine's architecture. --cli-only leaves the
# window out and makes rx47-cli only.
# BUILD_DIR (default out/deb, or out/deb-ARCH for another architecture) is configured as a release
# build without tests when it has no CMake cache yet; an existing build folder is reused as it is
# and must be of the same architecture. Prints the packages' paths last, rx47-cli first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
    echo "usage: build-deb.sh [--arch ARCH] [--cli-only] [BUILD_DIR]" >&2
    exit 2
}
host_arch=$(dpkg --print-architecture)
arch=$host_arch
gui=ON
dir=""
while [ $# -gt 0 ]; do
    case $1 in
    --arch) [ $# -ge 2 ] || usage; arch=$2; shift 2 ;;
    --arch=*) arch=${1#--arch=}; shift ;;
    --cli-only) gui=OFF; shift ;;
    -*) usage ;;
    *) [ -z "$dir" ] || usage; dir=$1; shift ;;
    esac
done

configure=()
if [ "$arch" != "$host_arch" ]; then
    case $arch in
    arm64) toolchain=$root/cmake/aarch64-linux-gnu.cmake ;;
    *) echo "build-deb.sh: no cross toolchain for '$arch' (arm64 is supported)" >&2; exit 2 ;;
    esac
    if ! command -v aarch64-linux-gnu-g++ >/dev/null ||
        ! dpkg-query -W -f='${Status}' qt6-base-dev:arm64 2>/dev/null | grep -q 'ok installed'; then
        echo "build-deb.sh: the arm64 cross toolchain and libraries are missing;" \
            "install them with scripts/deps.sh (as root)" >&2
        exit 1
    fi
    configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
    dir=${dir:-$root/out/deb-$arch}
fi
dir=${dir:-$root/out/deb}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -f "$dir/CMakeCache.txt" ]; then
    "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DRX47_BUILD_TESTS=OFF \
        -DRX47_BUILD_BENCH=OFF -DRX47_BUILD_GUI="$gui" "${configure[@]}"
else
    cmake --build "$dir" -j"$(nproc)"
fi
rm -f "$dir"/rx47_*.deb "$dir"/rx47-cli_*.deb
(cd "$dir" && cpack -G DEB >"$dir/cpack.log" 2>&1) || { cat "$dir/cpack.log"; exit 1; }
built=$(dpkg-deb --field "$(ls "$dir"/rx47-cli_*.deb)" Architecture)
if [ "$built" != "$arch" ]; then
    echo "build-deb.sh: $dir builds for $built, not $arch: give another BUILD_DIR" >&2
    exit 1
fi
ls "$dir"/rx47-cli_*.deb
ls "$dir"/rx47_*.deb 2>/dev/null || true
