#!/usr/bin/env bash
# Installs what is missing, builds every part with the sanitizers on (the
# "test" preset of CMakePresets.json), and runs every test: core, behaviour
# (in-memory platform) and the X11 end-to-end suite in parallel; then a clang
# build (scripts/test-clang.sh) and the Release build with its Debian package
# (scripts/test-release.sh); then, one at a time, the suites that bring a
# desktop or a build of their own (CTest label "suite": the Wayland desktops,
# the Windows program under Wine). Warnings are errors in every build here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh

cmake --preset test
cmake --build --preset test -j"$(nproc)"

status=0
ctest --test-dir build-test --output-on-failure -j"$(nproc)" -LE suite || status=$?
scripts/test-clang.sh || status=$?
scripts/test-release.sh || status=$?
ctest --test-dir build-test --output-on-failure -L suite || status=$?
exit $status
