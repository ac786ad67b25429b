#!/usr/bin/python3
"""Checks a data-format rule catalogue file against the table of commands the program ships.

Reads the file with xml.etree, compares group keys, codes and parameters (type, length, max) in
order with the table below, and prints one line per command,
"<group key> <cmd> <type>/<length>/<max> ...", for the caller to compare with its own reading.
Exit status 1 and the first difference on stderr when they differ.

Usage: dataformat_catalogue.py FILE
"""
import sys
import xml.etree.ElementTree as ET

TABLE = [
    ("Send", [("F1", [("CHAR", 1, "")]), ("B9", [("CHAR", 9999, "")]), ("F2", [("NUM", 2, 99), ("CHAR", 1, "")]),
              ("F3", [("CHAR", 1, ""), ("CHAR", 1, "")]), ("E9", [("NUM", 2, 99)]),
              ("F4", [("CHAR", 1, ""), ("NUM", 2, 99)])]),
    ("Insertion", [("B3", []), ("B4", []), ("B5", [("KEY", 99, "")])]),
    ("Deprecation", [("B8", [])]),
    ("Loop", [("EE", [("NUM", 2, 99)])]),
    ("Substitution", [("E4", [("CHAR", 15, ""), ("CHAR", 15, "")]),
                      ("BA", [("NUM", 2, 99), ("CHAR", 99, ""), ("CHAR", 99, "")])]),
    ("Prohibition", [("FB", [("CHAR", 15, "")])]),
    ("ForwardSearch", [("F8", [("CHAR", 1, "")]), ("E6", [("CHAR", 1, "")]), ("EC", []), ("ED", []),
                       ("B0", [("CHAR", 9999, "")])]),
    ("BackwardSearch", [("F9", [("CHAR", 1, "")]), ("E7", [("CHAR", 1, "")]), ("B1", [("CHAR", 9999, "")])]),
    ("MovingThePointer", [("F5", [("NUM", 2, 99)]), ("F6", [("NUM", 2, 99)]), ("F7", []), ("EA", [])]),
    ("Comparing", [("FE", [("CHAR", 1, "")]), ("B2", [("CHAR", 9999, "")])]),
    ("Latency", [("EF", [("NUM", 4, 4995)])]),
]


def text(element, name):
    child = element.find(name)
    return "" if child is None or child.text is None else child.text


def expected():
    rows = []
    for group, functions in TABLE:
        for cmd, params in functions:
            notes = [f"#IDS_DataFmtCmd_{cmd}_Note" + ("" if len(params) == 1 else str(i + 1))
                     for i in range(len(params))]
            rows.append((f"#IDS_DataFmtCls_{group}", cmd, f"#IDS_DataFmtCmd_{cmd}_Name",
                         f"#IDS_DataFmtCmd_{cmd}_Desc",
                         [(n, t, str(length), str(m)) for n, (t, length, m) in zip(notes, params)]))
    return rows


def read(path):
    root = ET.parse(path).getroot()
    if root.tag != "dataformat":
        raise ValueError(f"root element {root.tag}")
    rows = []
    for group in root.findall("classification"):
        name = text(group, "classification_name")
        for function in group.findall("function"):
            params = [(text(p, "note"), text(p, "type"), text(p, "length"), text(p, "max"))
                      for p in function.findall("lineedit")]
            rows.append((name, text(function, "cmd"), text(function, "name"), text(function, "description"), params))
    return rows


def main():
    found = read(sys.argv[1])
    want = expected()
    for i, (f, w) in enumerate(zip(found, want)):
        if f != w:
            print(f"row {i}: found {f}, expected {w}", file=sys.stderr)
            return 1
    if len(found) != len(want):
        print(f"{len(found)} commands, expected {len(want)}", file=sys.stderr)
        return 1
    for group, cmd, _, _, params in found:
        print(" ".join([group, cmd] + [f"{t}/{length}/{m}" for _, t, length, m in params]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
