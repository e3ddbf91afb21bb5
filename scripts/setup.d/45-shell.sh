#!/usr/bin/env bash
# The shell's browser-test tooling (playwright-core, which drives Debian's
# Chromium), from its committed lockfile.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
bash "$root/scripts/lib/npm-ci-from-lockfile.sh" "$root/tests/e2e" "the shell's browser-test packages"
