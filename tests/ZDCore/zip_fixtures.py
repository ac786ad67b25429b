#!/usr/bin/python3
"""Builds zip archives with Python's zipfile for the extraction tests.

zip_fixtures.py hostile OUT.zip OUTSIDE_DIR
    a folder entry, a duplicate name, a "../" entry, an absolute name inside OUTSIDE_DIR, a
    symbolic-link entry pointing at OUTSIDE_DIR followed by a file below it, a file below the
    folder "pre" (which the test makes a link to OUTSIDE_DIR beforehand), a name that walks
    through "pre" and back up, and one plain file.
zip_fixtures.py list ZIP
    prints the entry names, one a line (UTF-8).
zip_fixtures.py sized OUT.zip NAME SIZE
    a small "other.txt", then the entry NAME holding SIZE bytes of spaces, deflated (a large
    SIZE packs into a small archive).
"""
import stat
import sys
import warnings
import zipfile


def hostile(out, outside):
    warnings.simplefilter("ignore")  # the duplicate name is intended
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("dir/"), b"")
        z.writestr("dir/a.txt", b"first")
        z.writestr("dir/a.txt", b"second")
        z.writestr("../escape.txt", b"escaped")
        z.writestr(outside + "/abs.txt", b"absolute")
        link = zipfile.ZipInfo("lnk")
        link.create_system = 3
        link.external_attr = (stat.S_IFLNK | 0o777) << 16
        z.writestr(link, outside)
        z.writestr("lnk/file.txt", b"through the link")
        z.writestr("pre/x.txt", b"through an existing link")
        z.writestr("pre/../walked.txt", b"back out of the link")
        z.writestr("ok.txt", b"fine")


def listing(path):
    with zipfile.ZipFile(path) as z:
        sys.stdout.buffer.write("".join(n + "\n" for n in z.namelist()).encode("utf-8"))


def sized(out, name, size):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("other.txt", b"other")
        with z.open(name, "w", force_zip64=True) as entry:
            block = b" " * (1 << 20)
            left = size
            while left > 0:
                entry.write(block[:min(left, len(block))])
                left -= len(block)


if sys.argv[1] == "hostile":
    hostile(sys.argv[2], sys.argv[3])
elif sys.argv[1] == "sized":
    sized(sys.argv[2], sys.argv[3], int(sys.argv[4]))
elif sys.argv[1] == "list":
    listing(sys.argv[2])
else:
    sys.exit("unknown fixture " + sys.argv[1])
