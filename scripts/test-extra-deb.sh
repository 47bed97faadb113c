#!/usr/bin/env bash
# CI check of the Debian packages rx47-cli and rx47: builds them, checks their contents and
# dependencies, runs lintian on them, tries the maintainer scripts, unpacks them into a scratch
# root, verifies the service's unit with systemd and runs the installed rx47-cli from there.
# test-extra-deb.sh OUT_ROOT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/out}
mkdir -p "$out"
# The release build of test-all.sh is reused when it is there; otherwise a build of its own.
build=$out/release
[ -f "$build/CMakeCache.txt" ] || build=$out/deb
debs=$("$root/scripts/build-deb.sh" "$build" | tail -n 2)
cli_deb=$(grep '/rx47-cli_' <<<"$debs")
gui_deb=$(grep '/rx47_' <<<"$debs" || true)
echo "packages: $cli_deb $gui_deb"

fail() {
    echo "test-extra-deb: $*" >&2
    exit 1
}

has_paths() { # DEB PATH...
    local deb=$1 contents
    shift
    contents=$(dpkg-deb --contents "$deb")
    for path in "$@"; do
        grep -qE " $path\$" <<<"$contents" || fail "$(basename "$deb") lacks $path"
    done
    # Nothing of the build (tests, benchmarks, headers) comes along.
    if grep -qE 'test_|bench_|\.h$|\.a$' <<<"$contents"; then
        fail "$(basename "$deb") carries build files"
    fi
}

# rx47-cli: the command, the service and the udev rule, for a headless machine.
has_paths "$cli_deb" ./usr/bin/rx47-cli ./usr/lib/udev/rules.d/70-rx47.rules \
    './usr/lib/systemd/system/rx47-logger@.service' ./usr/share/doc/rx47-cli/examples/logger.conf \
    ./usr/lib/systemd/system/rx47.service ./usr/share/doc/rx47-cli/examples/rx47.conf \
    ./usr/share/man/man1/rx47-cli.1.gz ./usr/share/man/man5/rx47.conf.5.gz \
    ./usr/share/doc/rx47-cli/copyright ./usr/share/doc/rx47-cli/changelog.Debian.gz
if dpkg-deb --contents "$cli_deb" | grep -qE ' ./usr/bin/rx47$|applications/'; then
    fail "rx47-cli carries the window"
fi
[ "$(dpkg-deb --field "$cli_deb" Package)" = rx47-cli ] || fail "wrong package name"
depends=$(dpkg-deb --field "$cli_deb" Depends)
for lib in libqt6core6 libqt6network6 libmosquitto1 libsystemd0 libstdc++6 libudev1; do
    grep -q "$lib" <<<"$depends" || fail "rx47-cli Depends lacks $lib: $depends"
done
for lib in libqt6gui6 libqt6widgets6 libqt6charts6 qt6-qpa-plugins; do
    if grep -q "$lib" <<<"$depends"; then fail "rx47-cli depends on $lib: $depends"; fi
done
dpkg-deb --info "$cli_deb" postinst >/dev/null || fail "rx47-cli has no postinst"
dpkg-deb --info "$cli_deb" prerm >/dev/null || fail "rx47-cli has no prerm"

# rx47: the window, on top of rx47-cli.
if [ -n "$gui_deb" ]; then
    has_paths "$gui_deb" ./usr/bin/rx47 ./usr/share/applications/rx47.desktop \
        ./usr/share/icons/hicolor/scalable/apps/rx47.svg ./usr/share/man/man1/rx47.1.gz \
        ./usr/share/doc/rx47/copyright ./usr/share/doc/rx47/changelog.Debian.gz
    [ "$(dpkg-deb --field "$gui_deb" Package)" = rx47 ] || fail "wrong package name"
    depends=$(dpkg-deb --field "$gui_deb" Depends)
    for lib in rx47-cli libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 qt6-qpa-plugins; do
        grep -q "$lib" <<<"$depends" || fail "rx47 Depends lacks $lib: $depends"
    done
fi

# Debian's own checks: copyright, changelog, maintainer, manual pages, hardening and the rest.
"$root/scripts/lint-deb.sh" "$cli_deb" $gui_deb

scratch=$(mktemp -d)
stubs=$(mktemp -d)
trap 'rm -rf "$scratch" "$stubs"' EXIT

# The maintainer scripts, with the system commands they call replaced by ones that only log
# their arguments, in a mount namespace whose /run says systemd is running: removal stops every
# logging service, an upgrade restarts the running ones, a first install restarts none.
maintainer_script() { # maintainer_script SCRIPT ARGUMENTS...: prints the commands it ran
    local script=$1
    shift
    for command in deb-systemd-invoke systemctl udevadm getent addgroup groupadd; do
        printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$command" "$stubs" >"$stubs/$command"
        chmod +x "$stubs/$command"
    done
    rm -f "$stubs/calls"
    dpkg-deb --ctrl-tarfile "$cli_deb" | tar -xO "./$script" >"$stubs/$script"
    unshare --mount sh -c 'mount -t tmpfs run /run && mkdir -p /run/systemd/system &&
        PATH="$0:$PATH" sh "$0/$1" "$2" "$3"' "$stubs" "$script" "$@" >/dev/null ||
        fail "$script $* failed"
    cat "$stubs/calls" 2>/dev/null || true
}
if unshare --mount true 2>/dev/null; then
    calls=$(maintainer_script prerm remove)
    grep -qx "deb-systemd-invoke stop rx47.service rx47-logger@\*.service" <<<"$calls" ||
        fail "prerm remove ran: $calls"
    calls=$(maintainer_script prerm upgrade 2.0.1-2)
    [ -z "$calls" ] || fail "prerm upgrade ran: $calls"
    calls=$(maintainer_script postinst configure 2.0.0-1)
    grep -qx "deb-systemd-invoke try-restart rx47.service rx47-logger@\*.service" <<<"$calls" ||
        fail "postinst after an upgrade ran: $calls"
    calls=$(maintainer_script postinst configure)
    if grep -q 'deb-systemd-invoke' <<<"$calls"; then fail "a first install ran: $calls"; fi
else
    echo "test-extra-deb: no mount namespaces here; the maintainer scripts were not tried"
fi

dpkg -x "$cli_deb" "$scratch"
[ -z "$gui_deb" ] || dpkg -x "$gui_deb" "$scratch"
grep -q 'TAG+="uaccess"' "$scratch/usr/lib/udev/rules.d/70-rx47.rules" || fail "udev rule"
grep -q 'GROUP="rx47"' "$scratch/usr/lib/udev/rules.d/70-rx47.rules" || fail "udev rule group"
[ -z "$gui_deb" ] || grep -q '^Exec=rx47$' "$scratch/usr/share/applications/rx47.desktop" ||
    fail "desktop entry"

# The services' units, checked by systemd against the unpacked command.
unit_dir=$(mktemp -d -p "$scratch")
for unit in rx47-logger@demo.service rx47.service; do
    sed "s|/usr/bin/rx47-cli|$scratch/usr/bin/rx47-cli|" \
        "$scratch/usr/lib/systemd/system/${unit/@demo/@}" >"$unit_dir/$unit"
    # The units' Documentation= manual pages are the package's own.
    MANPATH=$scratch/usr/share/man systemd-analyze verify "$unit_dir/$unit" >"$scratch/verify" 2>&1 ||
        fail "systemd-analyze verify $unit: $(cat "$scratch/verify")"
    if grep -qF "$unit" "$scratch/verify"; then fail "$unit: $(cat "$scratch/verify")"; fi
done
"$scratch/usr/bin/rx47-cli" --version | grep -qx "rx47-cli [0-9.]*" || fail "rx47-cli --version"

cli=$scratch/usr/bin/rx47-cli
"$cli" --help | grep -q '^Usage: rx47-cli COMMAND' || fail "rx47-cli --help"
expected=$'LcdD3\t4\nLcdD2\t5\nLcdD1\t3\nLcdFH\t-\nLcdDT3\t2\nLcdDT2\t3\nLcdDT1\t4\nLCDC\t#\nLCDDEW\t \nLCDTime\t05:59\nHumidityText\t45.3%RH\nTemperatureText\t-23.4\nUnitText\t#\nChartValue\t-23.4'
actual=$(LC_ALL=C "$cli" decode --temp 023435333233343130303030303030053B0D0A)
[ "$actual" = "$expected" ] || fail "rx47-cli decode printed:"$'\n'"$actual"
set +e
LC_ALL=C "$cli" decode 023435333233343030303030303C30053B0D0A >/dev/null 2>"$scratch/err"
rc=$?
set -e
[ $rc -eq 1 ] || fail "a failing decode exited $rc"
grep -qx "rx47-cli: 'C' is not a valid integer value" "$scratch/err" || fail "decode error text"
echo 023435333233343130303030303030053B0D0A >"$scratch/frames.txt"
line=$(LC_ALL=C timeout 60 "$cli" read --simulate="$scratch/frames.txt" --count 1)
[ "$(cut -f2- <<<"$line")" = $'05:59\t45.3%RH\t-23.4\t#' ] || fail "rx47-cli read printed: $line"
grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{3})?[+-][0-9]{2}:[0-9]{2}'$'\t' <<<"$line" ||
    fail "rx47-cli read time: $line"
echo "test-extra-deb: packages $(basename "$cli_deb") ${gui_deb:+$(basename "$gui_deb")} checked"
