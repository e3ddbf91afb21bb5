#!/usr/bin/env bash
# Installs the browser-test tooling of the shell (playwright-core, which
# drives Debian's Chromium; it downloads no browser) from its committed
# lockfile. Skipped when node_modules already holds what the lockfile names.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
e2e="$root/tests/e2e"
stamp="$e2e/node_modules/.velutrin-lock.sha256"

wanted=$(sha256sum "$e2e/package-lock.json" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi
echo "setup: installing the shell's browser-test packages"
(cd "$e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
echo "$wanted" > "$stamp"
