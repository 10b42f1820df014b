#!/usr/bin/env bash
# The Windows installer: <build>/kwpshot-<version>-setup.exe, a per-user
# install made with NSIS (makensis, Debian's nsis package) from
# resources/win32/kwpshot.nsi. It installs what the release zip holds, staged
# by scripts/make-win32-zip.sh, and its uninstaller removes exactly those files.
# Usage: scripts/make-win32-installer.sh [build folder, default build-win32]   (after the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-win32}" && pwd)
command -v makensis >/dev/null || { echo "makensis is missing (scripts/install-deps.sh win32 installs nsis)" >&2; exit 1; }

"$root/scripts/make-win32-zip.sh" "$build" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stage=$build/release/kwpshot-$version-win32

# The staged files, one by one: installed into their folders, and removed
# again, folders after their files, deepest first (a folder still holding
# something of the user's stays).
files=$build/release/installed-files.nsh
{
  echo '!macro InstallFiles'
  (cd "$stage" && find . -type d | sort) | while read -r dir; do
    rel=${dir#./}; rel=${rel#.}
    echo "  SetOutPath \"\$INSTDIR${rel:+\\${rel//\//\\}}\""
    (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
      echo "  File \"$stage/${rel:+$rel/}${f#./}\""
    done
  done
  echo '  SetOutPath "$INSTDIR"'
  echo '!macroend'
  echo '!macro UninstallFiles'
  (cd "$stage" && find . -type f | sort) | while read -r f; do
    rel=${f#./}
    echo "  Delete \"\$INSTDIR\\${rel//\//\\}\""
  done
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
    rel=${dir#./}
    echo "  RMDir \"\$INSTDIR\\${rel//\//\\}\""
  done
  echo '!macroend'
} > "$files"

out=$build/kwpshot-$version-setup.exe
rm -f "$out"
makensis -INPUTCHARSET UTF8 -V2 -WX -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" \
  -DICON="$root/resources/kwpshot.ico" -DOUTFILE="$out" "$root/resources/win32/kwpshot.nsi" >&2
echo "$out"
