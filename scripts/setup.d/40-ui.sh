#!/usr/bin/env bash
# The pages' npm packages, from the committed lockfile.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
bash "$root/scripts/lib/npm-ci-from-lockfile.sh" "$root/ui" "the pages' npm packages"
