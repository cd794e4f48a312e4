#!/usr/bin/env python3
"""Writes the demo BBS under examples/demo-bbs.

The file records of the demo's file database are written as JSON Lines to
allfiles.jsonl (the form `zantoria-db import` reads); run-demo.sh imports
them into C:\\WC\\FILEDB\\ALLFILES before it runs the lister.

The demo is a small BBS laid out as drive C: (run-demo.sh points
ZANTORIA_DRIVE_C at a copy of demo-bbs): the BBS directory C:\\WC with its
MakeWild.Dat and FileArea.Dat, five file areas C:\\WC\\FILES\\AREA1 to AREA5,
the file database directory C:\\WC\\FILEDB, and in the root the list
configuration Files.cfg, the bulletin configuration Bull.cfg and the
header and footer files. Text files get CR LF line ends, as the BBS writes
them. Run it again after changing it and commit what it writes.
"""
import json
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


FREE, OFFLINE, BAD = 4, 32, 64

# The file records: area, name, size, upload date and time, downloads,
# flags, password, description, extended description (lines split by "\r").
RECORDS = [
    (1, "!!!READ.ME", 2140, "2026-09-01", "09:00:00", 412, 0, "",
     "Read this first: how the file areas of this BBS are organised", ""),
    (1, "BBSINFO.TXT", 5322, "2026-09-01", "09:05:12", 188, 0, "",
     "Information about the Zantoria Demo BBS, its nodes and its hours",
     "Node 1: 28800 bps, open 24 hours\rNode 2: 14400 bps, evenings only"),
    (1, "NEWUSER.TXT", 3911, "2026-09-02", "18:44:03", 96, 0, "",
     "What new callers should know before they start downloading", ""),
    (1, "RULES.TXT", 1804, "2026-09-02", "18:50:40", 77, FREE, "",
     "The rules of this BBS (free download)", ""),
    (1, "WELCOME.ZIP", 48211, "2026-10-14", "21:12:00", 23, 0, "",
     "Welcome screens and menus in ANSI and plain text", ""),
    (1, "CALLERS.LST", 9120, "2026-12-14", "07:30:00", 4, 0, "",
     "List of the last hundred callers", ""),
    (1, "DONATE.TXT", 1230, "2026-11-30", "12:00:00", 2, FREE, "",
     "How to support the BBS", ""),
    (1, "SYSOP.ZIP", 65213, "2026-11-02", "23:59:59", 0, 0, "SECRET",
     "Sysop tools (password needed)", ""),
    (2, "PAK204G.EXE", 202574, "2026-09-03", "10:15:00", 1530, 0, "",
     "The PAK archiver, self-extracting",
     "Compresses and extracts PAK archives\rIncludes the documentation\rShareware"),
    (2, "SQZ241A.EXE", 263119, "2026-09-03", "10:20:00", 644, 0, "",
     "SQZ archiver, self-extracting", ""),
    (2, "CRUNCH21.EXE", 69248, "2026-09-04", "08:00:00", 310, FREE, "",
     "CRUNCH archiver, freeware", ""),
    (2, "VIEWIT90.ZIP", 97301, "2026-09-20", "14:02:11", 822, 0, "",
     "File viewer: the best way to read text files",
     "Views text and hex\rSearch, print, and tag files"),
    (2, "SHELL602.ZIP", 721004, "2026-10-01", "16:40:00", 275, 0, "",
     "A command interpreter that replaces the standard one", ""),
    (2, "QUIKED30.ZIP", 151800, "2026-10-05", "11:11:11", 98, 0, "EDITOR",
     "Fast text editor (ask the sysop for the password)", ""),
    (2, "BUGSCN11.ZIP", 230112, "2026-10-07", "09:30:00", 31, BAD, "",
     "Virus scanner - damaged archive, do not download", ""),
    (2, "XFER0930.ZIP", 81944, "2026-10-19", "20:20:20", 502, 0, "",
     "Zmodem file transfer protocol driver", ""),
    (2, "TERMX322.ZIP", 404110, "2026-11-11", "13:13:13", 177, OFFLINE, "",
     "Communications program (on request, offline)", ""),
    (2, "MODEMX45.ZIP", 388020, "2026-12-12", "17:45:00", 12, 0, "",
     "Communications program with scripts and a phone book",
     "Supports Zmodem, Ymodem and Kermit\rHost mode included"),
    (3, "WCFILES.ZIP", 30211, "2026-12-01", "05:00:00", 58, 0, "",
     "Complete list of the files on this BBS (updated daily)", ""),
    (3, "NEWFILES.TXT", 8204, "2026-12-15", "05:00:00", 40, FREE, "",
     "The files uploaded in the last two weeks", ""),
    (3, "AREAS.TXT", 2001, "2026-09-01", "09:10:00", 15, 0, "",
     "The file areas of this BBS and what they hold", ""),
    (4, "DUNGEON9.ZIP", 2402103, "2026-09-10", "22:22:22", 2044, 0, "",
     "Shareware episode of a dungeon crawler",
     "Three levels of the first episode\rNetwork and modem play\rNeeds a 386 and 4 MB"),
    (4, "CASTLE14.ZIP", 707222, "2026-09-11", "19:00:00", 1311, 0, "",
     "Escape from the castle: the classic 3-D action game", ""),
    (4, "JUMPER4.ZIP", 492031, "2026-09-12", "15:30:00", 688, 0, "",
     "Platform jumper, episode four", ""),
    (4, "TANKS12.ZIP", 301877, "2026-10-03", "10:10:10", 903, 0, "",
     "Artillery duel on hills and valleys", ""),
    (4, "BLOCKS.ZIP", 44320, "2026-10-09", "12:34:56", 455, FREE, "",
     "Falling blocks, free", ""),
    (4, "CRITTERS.ZIP", 820004, "2026-10-22", "08:08:08", 17, BAD, "",
     "Critters demo - incomplete upload", ""),
    (4, "CAVES3.ZIP", 610456, "2026-11-05", "21:00:00", 260, 0, "",
     "The dungeon adventure with the famous random levels",
     "Version 3.1\rWith the source of the game"),
    (4, "QUESTER.ZIP", 99807, "2026-11-19", "16:16:16", 199, 0, "",
     "Adventure game with its own world editor", ""),
    (4, "STARTRAD.ZIP", 388301, "2026-12-10", "02:30:00", 33, 0, "",
     "Space trading door for the BBS", ""),
    (5, "PICSHOW8.ZIP", 212388, "2026-09-15", "11:00:00", 401, 0, "",
     "Picture viewer for GIF, PCX and more", ""),
    (5, "QPIC61.ZIP", 133490, "2026-09-16", "11:30:00", 350, 0, "",
     "Fast picture viewer", ""),
    (5, "RAYS22.ZIP", 1480227, "2026-10-02", "14:00:00", 222, 0, "",
     "Ray tracer: photo-realistic pictures from scene files",
     "Includes sample scenes\rNeeds a math coprocessor for speed"),
    (5, "FRACTS18.ZIP", 594112, "2026-10-12", "13:00:00", 318, 0, "",
     "Fractal generator with dozens of fractal types", ""),
    (5, "GFXWS70.ZIP", 355090, "2026-10-30", "09:45:00", 77, 0, "",
     "Graphics workshop: convert, dither, scale and print pictures", ""),
    (5, "NEON.GIF", 88021, "2026-11-20", "22:10:00", 64, 0, "",
     "Neon lights at night, 640x480, 256 colours", ""),
    (5, "EARTH.GIF", 120554, "2026-11-25", "06:00:00", 91, FREE, "",
     "The earth seen from space", ""),
    (5, "SUNSET.GIF", 75003, "2026-12-08", "19:19:19", 20, 0, "",
     "Sunset over the sea", ""),
    (5, "MANDEL.GIF", 45078, "2026-12-13", "10:00:00", 5, 0, "",
     "The Mandelbrot set in 256 colours",
     "Made with the fractal generator above\r1024x768"),
    (5, "OLDPIX.ZIP", 51020, None, None, 3, OFFLINE, "",
     "Old picture collection (no upload date recorded)", ""),
]


def records_jsonl():
    lines = []
    for (area, name, size, date, time, downloads, flags, password, description,
         ext) in RECORDS:
        record = {"Name": name, "Area": area, "Size": size,
                  "UploadDate": date, "UploadTime": time,
                  "Downloads": downloads, "Flags": flags}
        if date is not None:
            record["LastDownloadDate"] = "2026-12-15"
        if password:
            record["Password"] = password
        record["Description"] = description
        if ext:
            # The BBS ends every stored extended description with a
            # carriage return.
            record["ExtDesc"] = ext + "\r"
        record["Key4Text"] = "SYSOP"
        lines.append(json.dumps(record))
    return ("\n".join(lines) + "\n").encode("ascii")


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
    write("allfiles.jsonl", records_jsonl())
    write("Files.cfg", text(FILES_CFG))
    write("Bull.cfg", text(BULL_CFG))
    for name, lines in TEXTS.items():
        write(name, text(lines))


if __name__ == "__main__":
    main()
