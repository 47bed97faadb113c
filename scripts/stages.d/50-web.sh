#!/usr/bin/env bash
# The web page of `rx47-cli serve --http` in Chromium: playwright-core installed from the
# lockfile (npm ci, kept in web/node_modules between runs), then web/tests/ against the release
# build's rx47-cli (the page, and its cards under alarm rules). The page's screenshots go to
# $1/web-screenshots/. Also checks that web/dist, which the C++ build compiles in, is what
# `npm run build` makes from web/src. About 40 s, the files running side by side.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/out}
cd "$root/web"
if ! cmp -s package-lock.json node_modules/.rx47-installed-lock 2>/dev/null; then
    npm ci --no-audit --no-fund
    cp package-lock.json node_modules/.rx47-installed-lock
fi
before=$(cd dist && sha256sum ./* | sort)
npm run --silent build
after=$(cd dist && sha256sum ./* | sort)
if [ "$before" != "$after" ]; then
    echo "web/dist is not what 'npm run build' makes from web/src: run it and commit web/dist" >&2
    exit 1
fi
RX47_CLI="$out/release/rx47-cli" RX47_SCREENSHOTS="$out/web-screenshots" node --test tests/
