#!/usr/bin/env python3
"""Checks what a release zip holds: the files, their machine types, the
library's undecorated export, no MinGW runtime imports, version resources,
and that the 32-bit quillmor.exe, the one that ships, stays within its size.

usage: pe_check.py ZIP win32|win64 VERSION   (VERSION: project(VERSION), "1.0")
"""
import io
import struct
import sys
import zipfile

MACHINES = {"win32": 0x014C, "win64": 0x8664}
RUNTIME_DLLS = ("libgcc", "libstdc++", "libwinpthread", "libssp", "libgomp")
# The largest quillmor.exe that a win32 zip may hold (256 KiB), statically
# linked as it is.
MAX_PROGRAM_BYTES = {"win32": 256 * 1024}


class PE:
    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, nsect = struct.unpack_from("<HH", data, pe + 4)
        opt_size = struct.unpack_from("<H", data, pe + 20)[0]
        self.characteristics = struct.unpack_from("<H", data, pe + 22)[0]
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        self.dirs = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        sect = opt + opt_size
        self.sections = []
        for i in range(nsect):
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, sect + 40 * i + 8)
            self.sections.append((va, max(vsize, rsize), raw))

    def off(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("rva %#x outside the sections" % rva)

    def cstr(self, rva):
        o = self.off(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("ascii")

    def imports(self):
        rva, size = self.dirs[1]
        names, o = [], self.off(rva) if rva else None
        while o is not None:
            name_rva = struct.unpack_from("<I", self.data, o + 12)[0]
            if name_rva == 0:
                break
            names.append(self.cstr(name_rva))
            o += 20
        return names

    def exports(self):
        rva, size = self.dirs[0]
        if not rva:
            return []
        o = self.off(rva)
        n_names = struct.unpack_from("<I", self.data, o + 24)[0]
        names_rva = struct.unpack_from("<I", self.data, o + 32)[0]
        no = self.off(names_rva)
        return [self.cstr(struct.unpack_from("<I", self.data, no + 4 * i)[0]) for i in range(n_names)]

    def version(self):
        """(file version, product name) from the version resource, or None."""
        sig = struct.pack("<I", 0xFEEF04BD)
        i = self.data.find(sig)
        if i < 0:
            return None
        ms, ls = struct.unpack_from("<II", self.data, i + 8)
        ver = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        key = "ProductName".encode("utf-16-le") + b"\0\0"
        k = self.data.find(key, i)
        if k < 0:
            return ver, None
        v = k + len(key)
        v += (-v) % 4  # values are aligned on 32 bits
        end = self.data.find(b"\0\0", v)
        while (end - v) % 2:
            end = self.data.find(b"\0\0", end + 1)
        return ver, self.data[v:end].decode("utf-16-le")


def main():
    path, plat, version = sys.argv[1], sys.argv[2], sys.argv[3]
    # The version resource's four numbers, missing parts being 0.
    parts = [int(p) for p in version.split(".")]
    numbers = tuple(parts + [0] * (4 - len(parts)))
    failures = []
    with zipfile.ZipFile(path) as z:
        folders = sorted({n.split("/", 1)[0] for n in z.namelist()})
        if folders != ["quillmor-%s-%s" % (version, plat)]:
            failures.append("top folders: %s" % folders)
        names = sorted(n.split("/", 1)[1] for n in z.namelist() if not n.endswith("/"))
        if names != ["README.txt", "ldbusers.exe", "msldbusr.dll", "quillmor.exe"]:
            failures.append("files: %s" % names)
        for n in z.namelist():
            base = n.split("/", 1)[1]
            data = z.read(n)
            if base == "README.txt":
                text = data.decode("ascii")
                for must in ("Windows directory", "quillmor.ini", "Quillmor %s " % version, "msldbusr.dll"):
                    if must not in text:
                        failures.append("README.txt lacks %r" % must)
                if plat == "win64" and "virtualisation" not in text:
                    failures.append("README.txt of the 64-bit zip does not explain virtualisation")
                continue
            if not base.endswith((".exe", ".dll")):
                continue
            limit = MAX_PROGRAM_BYTES.get(plat)
            if base == "quillmor.exe" and limit is not None and len(data) > limit:
                failures.append("quillmor.exe: %d bytes, more than %d" % (len(data), limit))
            pe = PE(data)
            if pe.machine != MACHINES[plat]:
                failures.append("%s: machine %#x, want %#x" % (base, pe.machine, MACHINES[plat]))
            bad = [d for d in pe.imports() if d.lower().startswith(RUNTIME_DLLS)]
            if bad:
                failures.append("%s imports MinGW runtime DLLs %s" % (base, bad))
            ver = pe.version()
            if ver is None or ver[0] != numbers or ver[1] != "Quillmor":
                failures.append("%s: version resource %s" % (base, ver))
            if base == "ldbusers.exe" and pe.subsystem != 3:
                failures.append("ldbusers.exe is not a console program (subsystem %d)" % pe.subsystem)
            if base == "msldbusr.dll":
                if "LDBUser_GetUsers" not in pe.exports():
                    failures.append("msldbusr.dll exports %s" % pe.exports())
                if not pe.characteristics & 0x2000:
                    failures.append("msldbusr.dll is not a DLL")
    for f in failures:
        print("FAIL %s: %s" % (path, f))
    if not failures:
        print("ok %s" % path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
