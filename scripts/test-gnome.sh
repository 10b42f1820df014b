#!/usr/bin/env bash
# The Linux program on GNOME: runs the end-to-end suite (tests/desktops/
# gnome_e2e.py) on a headless GNOME Shell with the real portals, through
# scripts/wayland-session.sh (an unprivileged user, a private /tmp, and no
# /run/systemd: GNOME Shell then looks for no login manager).
# Needs what scripts/install-deps.sh installs from scripts/packages/gnome.txt
# and qt.txt.
# Usage: scripts/test-gnome.sh [--scenario NAME ...]
# Ends with the suite's line "N passed, M failed"; exits non-zero on failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$(date +%s)
out=build-gnome/out

fail() {
  echo "$1"
  echo "0 passed, 1 failed"
  exit 1
}

command -v gnome-shell >/dev/null || fail "gnome-shell is not installed (scripts/install-deps.sh gnome)"
# The program as scripts/test.sh builds it (Debug, sanitizers), brought up to date.
if [ ! -f build-test/CMakeCache.txt ]; then
  cmake --preset test >/dev/null || fail "program build failed"
fi
cmake --build build-test --target kwpshot -j"$(nproc)" >/dev/null || fail "program build failed"

rm -rf "$out"
status=0
scripts/wayland-session.sh --writable "$out" --hide /run/systemd /usr/bin/python3 tests/desktops/gnome_e2e.py \
  --program build-test/kwpshot --out "$out" "$@" || status=$?
echo "GNOME part took $(( $(date +%s) - started )) s" >&2
exit $status
