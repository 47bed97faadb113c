#!/usr/bin/env bash
# Debian's checks on built packages: lint-deb.sh DEB... runs lintian on them, prints every tag it
# finds (informational ones too) and fails on any error or warning, or when lintian cannot run.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: lint-deb.sh DEB..." >&2; exit 2; }
command -v lintian >/dev/null || { echo "lint-deb.sh: lintian is missing (scripts/deps.sh)" >&2; exit 1; }
report=$(mktemp)
trap 'rm -f "$report"' EXIT
set +e
lintian --display-info --tag-display-limit 0 --fail-on error,warning "$@" >"$report" 2>&1
status=$?
set -e
# Lintian says it prefers not to run as root; it only reads the packages.
sed 's/running with root privileges is not recommended!//' "$report" | grep -v '^$' || true
names=$(for deb in "$@"; do basename "$deb"; done | xargs)
case $status in
0) ;;
2) echo "lint-deb.sh: lintian found errors or warnings on $names" >&2; exit 1 ;;
*) echo "lint-deb.sh: lintian could not check $names (exit $status)" >&2; exit 1 ;;
esac
echo "lint-deb.sh: lintian: no error or warning on $names ($(grep -c '^I: ' "$report") notes)"
