#!/usr/bin/env python3
"""The Windows program as Windows reads it before it runs a line of it: its
import table and its resources, read straight from the file.

- it imports only DLLs that every Windows has (it is one file, copied anywhere);
- exactly one manifest, asking for no execution level (a standard user's
  copy then writes its settings file through the virtual store, as any older
  program's), and declaring per-monitor-v2 DPI awareness (the screen copy is
  never scaled, and the window is sized for each monitor);
- the icon holds 16, 20, 24, 32, 40, 48, 64 and 256 px images, the 256 px one
  as PNG, the others 32-bit bitmaps with alpha (sharp in the taskbar, Alt+Tab
  and the title bar at 100 to 200 %).

    win32_exe_test.py build-win32/kwpshot.exe"""
import struct
import sys
import xml.etree.ElementTree as ET

SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll", "msimg32.dll",
               "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
               "uxtheme.dll", "version.dll", "winmm.dll", "ws2_32.dll"}
ICON_SIZES = [16, 20, 24, 32, 40, 48, 64, 256]
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PeFile:
    def __init__(self, data):
        self.data = data
        assert data[:2] == b"MZ", "not an executable"
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[pe:pe + 4] == b"PE\0\0", "no PE header"
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        assert struct.unpack_from("<H", data, optional)[0] == 0x10B, "not a 32-bit program"
        directories = optional + 96
        self.imports_rva = struct.unpack_from("<I", data, directories + 8)[0]
        self.resources_rva = struct.unpack_from("<I", data, directories + 16)[0]
        self.sections = []
        for i in range(sections):
            at = optional + optional_size + 40 * i
            size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((rva, max(size, raw_size), raw))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise AssertionError("address %#x lies in no section" % rva)

    def text(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imported_dlls(self):
        names = []
        at = self.offset(self.imports_rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<5I", self.data, at)
            if not (lookup or name or thunks):
                return names
            names.append(self.text(name).lower())
            at += 20

    def resources(self):
        """{type: {name: {language: bytes}}} of the resources named by number."""
        base = self.offset(self.resources_rva)

        def entries(at):
            named, numbered = struct.unpack_from("<12xHH", self.data, base + at)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                yield ident, target

        found = {}
        for kind, at in entries(0):
            for name, at2 in entries(at & 0x7FFFFFFF):
                for language, at3 in entries(at2 & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + at3)
                    start = self.offset(rva)
                    found.setdefault(kind, {}).setdefault(name, {})[language] = self.data[start:start + size]
        return found


def check_manifest(resources):
    manifests = [data for names in resources.get(RT_MANIFEST, {}).values() for data in names.values()]
    assert len(manifests) == 1, "%d manifests" % len(manifests)
    root = ET.fromstring(manifests[0].decode("utf-8"))
    levels = [e.attrib for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
    assert not levels, "the manifest asks for an execution level: %r" % levels
    awareness = [e.text or "" for e in root.iter() if e.tag.endswith("}dpiAwareness")]
    assert awareness and "PerMonitorV2" in [v.strip() for v in awareness[0].split(",")], \
        "no PerMonitorV2 awareness: %r" % awareness
    aware = [e.text or "" for e in root.iter() if e.tag.endswith("}dpiAware")]
    assert aware and aware[0].strip().lower() in ("true/pm", "per monitor"), \
        "no per-monitor awareness for Windows before 10: %r" % aware


def check_icon(resources):
    groups = resources.get(RT_GROUP_ICON, {})
    assert len(groups) == 1, "%d icon groups" % len(groups)
    group = next(iter(next(iter(groups.values())).values()))
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    assert kind == 1, "the icon group is not an icon"
    images = {name: next(iter(languages.values())) for name, languages in resources[RT_ICON].items()}
    sizes = []
    for i in range(count):
        width, height, _, _, _, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        width, height = width or 256, height or 256
        assert width == height, "an icon image of %dx%d" % (width, height)
        image = images[ident]
        assert len(image) == size, "icon %d: %d bytes, the group says %d" % (width, len(image), size)
        if width == 256:
            assert image.startswith(PNG_SIGNATURE), "the 256 px icon is not PNG"
            png_width, png_height = struct.unpack_from(">II", image, 16)
            assert (png_width, png_height) == (256, 256), "the PNG icon is %dx%d" % (png_width, png_height)
        else:
            header, bmp_width, bmp_height, _, bmp_bits = struct.unpack_from("<IiiHH", image, 0)
            assert header == 40 and bmp_width == width and bmp_height == 2 * height, \
                "the %d px icon is no bitmap of its size" % width
            assert bmp_bits == 32, "the %d px icon has %d bits, no alpha" % (width, bmp_bits)
        sizes.append(width)
    assert sorted(sizes) == ICON_SIZES, "icon sizes %r, wanted %r" % (sorted(sizes), ICON_SIZES)


def main():
    with open(sys.argv[1], "rb") as f:
        exe = PeFile(f.read())
    dlls = set(exe.imported_dlls())
    assert dlls, "no import table"
    assert dlls <= SYSTEM_DLLS, "imports beyond the system: %s" % sorted(dlls - SYSTEM_DLLS)
    resources = exe.resources()
    check_manifest(resources)
    check_icon(resources)
    print("%s: imports %d system DLLs; one manifest, no execution level, PerMonitorV2; icon %s px"
          % (sys.argv[1], len(dlls), "/".join(map(str, ICON_SIZES))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
