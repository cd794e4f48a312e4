#!/usr/bin/env python3
"""Makes a big BBS for the viewer's benchmark (bench/view_bench.sh).

    make_view_bbs.py FOLDER FILES AREAS

FOLDER becomes a copy of examples/demo-bbs whose file database input,
allfiles.jsonl, holds the demo's records followed by FILES generated ones
spread round-robin over AREAS areas (the demo's five and generated ones
after them). Every third generated file has an extended description of
three lines. The list configuration is the demo's with archiving, the
freshener and the activity log turned off, so that a run writes only the
two lists. The records are drawn from a fixed seed: the same arguments
always give the same BBS.
"""
import json
import os
import random
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.join(HERE, "..", "examples", "demo-bbs")

STEMS = ["PKZ", "ARJ", "LHA", "DOOM", "WOLF", "KEEN", "QEDIT", "TELIX", "QMODEM", "FRACT",
         "POVRAY", "VPIC", "CSHOW", "SCORCH", "NETHACK", "ZZT", "LIST", "4DOS", "DSZ", "GIFS"]
EXTENSIONS = [".ZIP", ".ARJ", ".LZH", ".EXE", ".GIF", ".TXT"]
WORDS = ["utility", "for", "the", "sysop", "game", "with", "sound", "and", "graphics", "fast",
         "viewer", "editor", "shareware", "version", "new", "archive", "of", "pictures", "door",
         "program", "collection", "tool", "update", "registered"]
TOPICS = ["Games", "Utilities", "Graphics", "Sound", "Text Files", "Programming", "Windows",
          "OS/2", "Amiga", "Archivers", "Communications", "Doors", "Fonts", "Hamradio", "Science"]
AREA_RECORD_SIZE = 119


def words(rng, max_bytes):
    text = ""
    while True:
        word = rng.choice(WORDS)
        if len(text) + len(word) + 1 > max_bytes:
            return text
        text = word if not text else text + " " + word


def counted(text, size):
    data = text.encode("cp437")
    return bytes([len(data)]) + data + bytes(size - 1 - len(data))


def main():
    folder, files, areas = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(DEMO, folder)
    with open(os.path.join(DEMO, "WC", "FileArea.Dat"), "rb") as f:
        demo_areas = f.read()
    records = bytearray(demo_areas)
    demo_count = len(demo_areas) // AREA_RECORD_SIZE
    for number in range(demo_count + 1, areas + 1):
        name = "%s %d" % (TOPICS[number % len(TOPICS)], number)
        record = counted(name, 31) + counted("C:\\WC\\FILES\\AREA1\\", 68)
        records += record + bytes(AREA_RECORD_SIZE - len(record))
    with open(os.path.join(folder, "WC", "FileArea.Dat"), "wb") as f:
        f.write(records)
    with open(os.path.join(folder, "WC", "MakeWild.Dat"), "r+b") as f:
        f.seek(1105)
        f.write(struct.pack("<H", max(areas, demo_count)))

    rng = random.Random(1995)
    with open(os.path.join(folder, "allfiles.jsonl"), "a") as out:
        for i in range(files):
            area = 1 + i % areas
            name = "%s%d%s" % (rng.choice(STEMS), i // areas, rng.choice(EXTENSIONS))
            record = {"Name": name[:12], "Area": area, "Size": rng.randrange(1000, 3000000),
                      "UploadDate": "%04d-%02d-%02d" % (rng.randrange(1993, 2026),
                                                        rng.randrange(1, 13), rng.randrange(1, 29)),
                      "UploadTime": "12:00:00", "Downloads": rng.randrange(0, 2000), "Flags": 0,
                      "LastDownloadDate": "2026-12-15", "Description": words(rng, 75)}
            if i % 3 == 0:
                record["ExtDesc"] = "\r".join(
                    [words(rng, 70), words(rng, 70), words(rng, 40)]) + "\r"
            out.write(json.dumps(record) + "\n")

    cfg_path = os.path.join(folder, "Files.cfg")
    with open(cfg_path, "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[3] = b"NONE"  # no archiver
    lines[8] = b"N"     # no freshening
    lines[13] = b"N"    # no activity log
    with open(cfg_path, "wb") as f:
        f.write(b"\r\n".join(lines))


if __name__ == "__main__":
    main()
