#!/usr/bin/env bash
# The Windows program: cross-builds build-win32/kwpshot.exe with mingw-w64 and
# runs its end-to-end suite under Wine on a virtual screen (tests/wine/).
# Needs what scripts/install-deps.sh installs from scripts/packages/win32.*.
# Ends with the suite's line "N passed, M failed"; exits non-zero on failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
started=$(date +%s)

build() {
  cmake --preset win32 &&
    cmake --build --preset win32 -j2 &&
    # The suite's helper: another Windows program beside kwpshot.
    i686-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -municode -static \
      -o build-win32/win_probe.exe tests/wine/win_probe.cpp &&
    # The program's file routines on their own, with the program's build settings.
    i686-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -municode -static -Isrc \
      -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0601 \
      -o build-win32/files_test.exe tests/wine/files_test.cpp src/platform/win32/files.cpp \
      src/platform/win32/read_only_file.cpp src/platform/win32/text.cpp src/core/error.cpp -ladvapi32
}
if ! build; then
  echo "Windows build failed"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "Windows build took $(( $(date +%s) - started )) s"
if ! zip=$(scripts/make-win32-zip.sh build-win32) || ! python3 tests/package/win32_zip_test.py "$zip" build-win32/kwpshot.exe; then
  echo "Windows release zip failed"
  echo "0 passed, 1 failed"
  exit 1
fi
# The exe as Windows reads it (imports, manifest, icon), and the installer
# that the suite installs and removes under Wine.
if ! python3 tests/package/win32_exe_test.py build-win32/kwpshot.exe ||
  ! installer=$(scripts/make-win32-installer.sh build-win32); then
  echo "Windows exe check or installer failed"
  echo "0 passed, 1 failed"
  exit 1
fi

status=0
python3 tests/wine/wine_e2e.py --exe build-win32/kwpshot.exe --probe build-win32/win_probe.exe \
  --files-test build-win32/files_test.exe --installer "$installer" --screenshots build-win32/wine-screenshots ||
  status=$?
echo "Windows part took $(( $(date +%s) - started )) s"
exit $status
