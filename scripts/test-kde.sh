#!/usr/bin/env bash
# The Linux program on KDE Plasma: runs the end-to-end suite (tests/desktops/
# kde_e2e.py) on a headless KWin with KDE's own services and portals, through
# scripts/wayland-session.sh (an unprivileged user, a private /tmp).
# Needs what scripts/install-deps.sh installs from scripts/packages/kde.txt,
# wayland.txt and qt.txt.
# Usage: scripts/test-kde.sh [--scenario NAME ...]
# Ends with the suite's line "N passed, M failed"; exits non-zero on failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$(date +%s)
out=build-kde/out

fail() {
  echo "$1"
  echo "0 passed, 1 failed"
  exit 1
}

command -v kwin_wayland >/dev/null || fail "kwin_wayland is not installed (scripts/install-deps.sh kde)"
# The program as scripts/test.sh builds it (Debug, sanitizers), brought up to date.
if [ ! -f build-test/CMakeCache.txt ]; then
  cmake --preset test >/dev/null || fail "program build failed"
fi
cmake --build build-test --target kwpshot -j"$(nproc)" >/dev/null || fail "program build failed"
# The suite's helpers: KWin's fake input, its screenshot service, a desktop picture.
{ cmake -S tests/wayland -B build-wayland -DCMAKE_BUILD_TYPE=Release >/dev/null &&
  cmake --build build-wayland -j2 >/dev/null; } || fail "helper build failed"
[ -x build-wayland/fake_input ] || fail "fake_input was not built (plasma-wayland-protocols missing?)"

rm -rf "$out"
status=0
scripts/wayland-session.sh --writable "$out" /usr/bin/python3 tests/desktops/kde_e2e.py \
  --program build-test/kwpshot --helpers build-wayland --out "$out" "$@" || status=$?
echo "KDE part took $(( $(date +%s) - started )) s" >&2
exit $status
