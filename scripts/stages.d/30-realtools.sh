#!/usr/bin/env bash
# Stage realtools: the outputs of rx47-cli read back by the real tools people wire it to
# (tests/realtools/, label `realtools`): promtool and a prometheus server, influxd, mosquitto with
# Home Assistant's discovery schema, LibreOffice Calc and gnumeric. Every server is started by
# its test on a free 127.0.0.1 port with its data in a temporary folder. The tools come from
# scripts/deps.d/realtools.list (the deps stage); a missing one fails the stage here, where the
# release-tests stage leaves these tests out.
# Usage: 30-realtools.sh OUT (the build folders' parent; OUT/release built and tested)
set -euo pipefail
out=${1:?usage: 30-realtools.sh OUT}
# The spreadsheet tests open the CSVs in an English and a German locale; a locale-gen run
# elsewhere keeps them once they are in locale.gen.
for name in en_US de_DE; do
    if ! locale -a 2>/dev/null | grep -qi "^$name\.utf8$" && [ "$(id -u)" = 0 ]; then
        sed -i "s/^# *\($name\.UTF-8 UTF-8\)/\1/" /etc/locale.gen 2>/dev/null || true
        localedef -i "$name" -f UTF-8 "$name.UTF-8" >/dev/null 2>&1 || true
    fi
done
export RX47_REALTOOLS_REQUIRED=1
ctest --test-dir "$out/release" --output-on-failure -j"$(nproc)" --timeout 300 -L realtools
