#!/usr/bin/env python3
"""Makes an MSI written by wixl reproducible, in place.

wixl stamps the summary information with the current time and a random
package code. This sets both times to SOURCE_DATE_EPOCH and the package code to
a name-based UUID of the package's own bytes (with the code itself blanked), so
the same input gives the same file and any other input another package code,
as Windows Installer expects.

    msi_summary.py FILE.msi NAMESPACE-GUID

Only bytes inside the summary stream change: each value keeps its length, so
the compound file's layout stays as wixl wrote it.
"""

import hashlib
import os
import struct
import sys
import uuid

END_OF_CHAIN = 0xFFFFFFFE
SUMMARY_STREAM = "\x05SummaryInformation"
PID_REVISION_NUMBER = 9  # the package code
VT_LPSTR = 30
VT_FILETIME = 64
FILETIME_UNIX_EPOCH = 116444736000000000  # 1970-01-01 in 100 ns since 1601


def chain(table, start):
    """The sector numbers of a chain that starts at start."""
    sectors = []
    while start != END_OF_CHAIN:
        if start >= len(table) or len(sectors) > len(table):
            raise ValueError("broken sector chain")
        sectors.append(start)
        start = table[start]
    return sectors


def stream_offsets(data, name):
    """File offset of every byte of the named top-level stream."""
    sector_size = 1 << struct.unpack_from("<H", data, 0x1E)[0]
    mini_size = 1 << struct.unpack_from("<H", data, 0x20)[0]
    fat_count, first_dir = struct.unpack_from("<II", data, 0x2C)
    cutoff, first_minifat, _, first_difat, difat_count = struct.unpack_from("<IIIII", data, 0x38)

    def sector(n):
        return data[(n + 1) * sector_size : (n + 2) * sector_size]

    # The FAT's own sectors: 109 in the header, the rest in DIFAT sectors.
    fat_sectors = list(struct.unpack_from("<109I", data, 0x4C))
    next_difat = first_difat
    for _ in range(difat_count):
        entries = struct.unpack("<%dI" % (sector_size // 4), sector(next_difat))
        fat_sectors += entries[:-1]
        next_difat = entries[-1]
    fat = []
    for n in fat_sectors[:fat_count]:
        fat += struct.unpack("<%dI" % (sector_size // 4), sector(n))

    directory = b"".join(sector(n) for n in chain(fat, first_dir))
    entries = [directory[i : i + 128] for i in range(0, len(directory), 128)]
    root_start, root_size = struct.unpack_from("<IQ", entries[0], 116)
    for entry in entries:
        name_length = struct.unpack_from("<H", entry, 64)[0]
        if name_length < 2 or entry[:name_length - 2].decode("utf-16-le") != name:
            continue
        start, size = struct.unpack_from("<IQ", entry, 116)
        size &= 0xFFFFFFFF  # version 3 files leave the high half undefined
        if size >= cutoff:
            sectors = chain(fat, start)
            return [(sectors[i // sector_size] + 1) * sector_size + i % sector_size
                    for i in range(size)]
        # Small streams live in the mini stream, itself a chain of sectors.
        minifat = []
        for n in chain(fat, first_minifat):
            minifat += struct.unpack("<%dI" % (sector_size // 4), sector(n))
        mini_stream = chain(fat, root_start)
        minis = chain(minifat, start)
        offsets = []
        for i in range(size):
            at = minis[i // mini_size] * mini_size + i % mini_size
            offsets.append((mini_stream[at // sector_size] + 1) * sector_size + at % sector_size)
        return offsets
    raise ValueError("no stream " + repr(name))


def properties(stream):
    """(type, value offset) of each property of the summary's one section."""
    section = struct.unpack_from("<I", stream, 44)[0]
    count = struct.unpack_from("<I", stream, section + 4)[0]
    found = {}
    for i in range(count):
        pid, offset = struct.unpack_from("<II", stream, section + 8 + 8 * i)
        kind = struct.unpack_from("<I", stream, section + offset)[0]
        found[pid] = (kind, section + offset + 4)
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: msi_summary.py FILE.msi NAMESPACE-GUID")
    path, namespace = sys.argv[1], uuid.UUID(sys.argv[2])
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offsets = stream_offsets(data, SUMMARY_STREAM)
    stream = bytearray(data[i] for i in offsets)
    found = properties(stream)

    filetime = struct.pack("<Q", FILETIME_UNIX_EPOCH + epoch * 10_000_000)
    for kind, at in found.values():
        if kind == VT_FILETIME:
            stream[at : at + 8] = filetime
    kind, at = found.get(PID_REVISION_NUMBER, (None, 0))
    if kind != VT_LPSTR or struct.unpack_from("<I", stream, at)[0] != 39:
        sys.exit("msi_summary.py: %s has no package code where wixl puts it" % path)
    code = slice(at + 4, at + 42)  # "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

    def write_back():
        for i, offset in enumerate(offsets):
            data[offset] = stream[i]

    stream[code] = b"{%s}" % (b"0" * 36)
    write_back()
    package = uuid.uuid5(namespace, hashlib.sha256(data).hexdigest())
    stream[code] = ("{%s}" % str(package).upper()).encode("ascii")
    write_back()
    with open(path, "r+b") as f:
        f.write(data)


if __name__ == "__main__":
    main()
