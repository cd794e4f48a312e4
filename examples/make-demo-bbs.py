#!/usr/bin/env python3
"""Writes the demo BBS under examples/demo-bbs.

The demo is a small BBS laid out as drive C: (run-demo.sh points
ZANTORIA_DRIVE_C at a copy of demo-bbs): the BBS directory C:\\WC with its
MakeWild.Dat and FileArea.Dat, five file areas C:\\WC\\FILES\\AREA1 to AREA5,
the file database directory C:\\WC\\FILEDB, and in the root the list
configuration Files.cfg, the bulletin configuration Bull.cfg and the
header and footer files. Text files get CR LF line ends, as the BBS writes
them. Run it again after changing it and commit what it writes.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo-bbs")

BBS_NAME = "Zantoria Demo BBS"
DATABASE_DIR = "C:\\WC\\FILEDB"
NETWORK_TYPE = 0  # no network
JOURNAL = 0       # no journal
AREAS = [
    "General Files",
    "Utilities",
    "File Lists",
    "Games",
    "Graphics",
]

MAKEWILD_SIZE = 4561
AREA_RECORD_SIZE = 119


def counted(text, size):
    """A length byte and the text, zero-filled to `size` bytes."""
    data = text.encode("cp437")
    assert len(data) < size
    return bytes([len(data)]) + data + bytes(size - 1 - len(data))


def put(block, offset, data):
    block[offset:offset + len(data)] = data


def makewild():
    block = bytearray(MAKEWILD_SIZE)
    put(block, 99, counted(BBS_NAME, 31))
    put(block, 130, counted(DATABASE_DIR, 80))
    block[687] = NETWORK_TYPE
    block[688] = JOURNAL
    put(block, 1105, struct.pack("<H", len(AREAS)))
    return bytes(block)


def filearea():
    out = bytearray()
    for number, name in enumerate(AREAS, start=1):
        record = bytearray(AREA_RECORD_SIZE)
        put(record, 0, counted(name, 31))
        put(record, 31, counted("C:\\WC\\FILES\\AREA%d\\" % number, 68))
        out += record
    return bytes(out)


FILES_CFG = [
    "C:\\WC",                      # 1 BBS directory
    "C:\\FILES.TXT",               # 2 ASCII list
    "AREA 3 WCFILES.ZIP",          # 3 archived list, in area 3
    "zip -j",                      # 4 archiver
    "",                            # 5 archiver tail
    "=",                           # 6 title fill character
    "ALL",                         # 7 listed areas
    "L",                           # 8 one-line entries with extended descriptions
    "Y",                           # 9 freshen the archived list's record
    "Y",                           # 10 per-area header files
    "Y",                           # 11 area totals
    "Y",                           # 12 top ten
    "Y",                           # 13 include files
    "Y DEMO",                      # 14 activity log C:\WC\Activity.DEMO
    "N",                           # 15 keep the ASCII list after archiving
    "N",                           # 16 passworded files
    "N",                           # 17 bad files
    "Y",                           # 18 abbreviation index
    "BOTH Bull.cfg",               # 19 both lists
    "N",                           # 20 replace descriptions
    "Description withheld",        # 21 replacement text
    "",                            # 22 replacement areas
    "mm/dd/yy",                    # 23 date picture
]

BULL_CFG = ["FILES.BBS", "0F", "0E", "0B", "0A", "07", "0F", "0E", "0B", "0A",
            "07", "03", "0F", "0E", "0B", "0A", "07", "0F", "0E", "07"]

TEXTS = {
    "Ad.Hdr": ["", "  Welcome to the file list of " + BBS_NAME + ".", ""],
    "End.Hdr": ["", "  End of the file list. Thank you for calling!", ""],
    "Ad.Bul": ["@0F@  Welcome to the file list of " + BBS_NAME + "."],
    "End.Bul": ["@0E@  End of the file list. Thank you for calling!"],
}


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def text(lines):
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines)


def main():
    write("WC/MakeWild.Dat", makewild())
    write("WC/FileArea.Dat", filearea())
    write("WC/FILEDB/.keep", b"")
    for number in range(1, len(AREAS) + 1):
        write("WC/FILES/AREA%d/.keep" % number, b"")
    write("Files.cfg", text(FILES_CFG))
    write("Bull.cfg", text(BULL_CFG))
    for name, lines in TEXTS.items():
        write(name, text(lines))


if __name__ == "__main__":
    main()
