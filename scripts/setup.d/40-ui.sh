#!/usr/bin/env bash
# Installs the pages' npm packages from the committed lockfile. Skipped when
# node_modules already holds exactly what the lockfile names.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
ui="$root/ui"
stamp="$ui/node_modules/.velutrin-lock.sha256"

wanted=$(sha256sum "$ui/package-lock.json" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi
echo "setup: installing the pages' npm packages"
(cd "$ui" && npm ci --no-audit --no-fund --loglevel=error)
echo "$wanted" > "$stamp"
