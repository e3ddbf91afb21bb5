#!/usr/bin/env bash
# The tray menu's icon set (lucide-static, pinned), read at build time, from
# its committed lockfile.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
bash "$root/scripts/lib/npm-ci-from-lockfile.sh" "$root/tools/tray-icons" "the tray menu's icon set"
