#!/usr/bin/env bash
# Installs a folder's npm packages from its committed lockfile with `npm ci`.
# Skipped when node_modules already holds exactly what the lockfile names
# (a stamp of the lockfile's hash). No package downloads a browser.
#   npm-ci-from-lockfile.sh <folder> <what, for the log line>
set -euo pipefail
folder=$1
what=$2
stamp="$folder/node_modules/.velutrin-lock.sha256"

wanted=$(sha256sum "$folder/package-lock.json" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi
echo "setup: installing $what"
(cd "$folder" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
echo "$wanted" > "$stamp"
