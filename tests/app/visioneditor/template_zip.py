#!/usr/bin/python3
"""Writes the zip a camera answers RUNTPL with, for the model control's modify flow.

template_zip.py KIND OUT.zip
    good: "temp.json" with the arrays "unprocesseds" and "templates" (both empty);
    other: only "other.json"; badjson: "temp.json" that is no JSON; array: a root array;
    notemplates: no "templates" array; huge: "temp.json" of 64 MiB and one byte of blanks.
"""
import json
import sys
import zipfile

kind, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    if kind == "good":
        z.writestr("temp.json", json.dumps({"unprocesseds": [], "templates": []}, indent=4))
    elif kind == "other":
        z.writestr("other.json", "{}")
    elif kind == "badjson":
        z.writestr("temp.json", "{ not json")
    elif kind == "array":
        z.writestr("temp.json", "[]")
    elif kind == "notemplates":
        z.writestr("temp.json", json.dumps({"unprocesseds": []}))
    elif kind == "huge":
        with z.open("temp.json", "w", force_zip64=True) as entry:
            block = b" " * (1 << 20)
            for _ in range(64):
                entry.write(block)
            entry.write(b" ")
    else:
        sys.exit("unknown kind " + kind)
