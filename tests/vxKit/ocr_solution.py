#!/usr/bin/python3
"""Oracle for the OCR solution XML: rebuilds the expected element tree from the documented node
tables and compares it with the written file, element order, attribute order and texts, never
white space.

Usage: ocr_solution.py XMLFILE, with the expectation as JSON on standard input:
  {"camera": [14 ints], "aibd": null or {member: value}, "ocr": null or
   {"apptarget": n, "mrd": {document: {"used": n, "checks": [10 ints]}}, "date": {member: value}},
   "digimarc": bool, "output": [ORTSET, NGRENA, NGRSET text]}
Prints a diff and exits 1 on a mismatch."""

import difflib
import json
import struct
import sys
import xml.etree.ElementTree as ET

CAMERA_GROUPS = [("Exposure Settings", ["EXPEEN", "EXPEMN", "EXPEMX", "EXPGEN", "EXPGMN", "EXPGMX"]),
                 ("ILLPST Settings", ["ILLPST", "ILLSCN"]), ("Image Luminance", ["EXPLEN", "EXPLUM"]),
                 ("Image Mirror", ["MIRROR"]), ("Lights Settings", ["AMLENA", "GRLDUR", "GRLENA"])]
AIBD_DEFAULTS = {"DETECTION_QUICKLY_OPT": "OFF", "DETECTION_1D_OPT": "OFF", "DETECTION_2D_OPT": "OFF",
                 "CLASSIFY_2D_OPT": "OFF", "ROI_ENHANCE_OPT": "OFF", "DETECTION_QUICKLY_INPUT_SIZE_ID": 2,
                 "DETECTION_1D_INPUT_SIZE_ID": 0, "DETECTION_2D_INPUT_SIZE_ID": 0, "AIBD_LOG_LVL": 1,
                 "CONF_THRESH": 0.6, "NMS_THRESH": 0.1}
AIBD_PARAMS = [("float", "CONF_THRESH"), ("float", "NMS_THRESH"), ("int", "AIBD_LOG_LVL"),
               ("switch", "CLASSIFY_2D_OPT"), ("int", "DETECTION_1D_INPUT_SIZE_ID"), ("switch", "DETECTION_1D_OPT"),
               ("int", "DETECTION_2D_INPUT_SIZE_ID"), ("switch", "DETECTION_2D_OPT"),
               ("int", "DETECTION_QUICKLY_INPUT_SIZE_ID"), ("switch", "DETECTION_QUICKLY_OPT")]
MRD_DOCUMENTS = [("passport", "passport"), ("visa-a", "visaA"), ("visa-b", "visaB"), ("td1", "TD1"), ("td2", "TD2")]
CHECKS = ["dc", "is", "name", "pn", "nat", "dob", "sex", "doe", "opt", "com"]
DELIMITERS = ["int-input_deilimeter_slash"] + ["int-input_delimeter_" + d
                                               for d in ["space", "dot", "minus", "colon", "chi", "eng"]]
DATE_DEFAULTS = {"enum-vxDateOrderTypes-ymd_order_type": 0, "enum-vxDateYearBits-year_bits": 0,
                 "enum-vxDateMonthBits-month_bits": 0, "enum-vxDateDayBits-day_bits": 6,
                 **{d: 0 for d in DELIMITERS},
                 "enum-vxDateDelimiterTypes-output_delimiter_type": 0, "enum-vxDatePadDayType-pad_day_type": 0,
                 "char*-year_prefix": "20", "char*-date_start": "20200101", "char*-date_end": "20301231"}
MRD = "struct-vxMRDParserConfig-mrd_parser"
DATE = "struct-vxDateParserConfig-data_parser"


def element(depth, tag, attrs=(), text=None):
    line = "  " * depth + tag + "".join(' %s="%s"' % a for a in attrs)
    return line + ("" if text is None else " |" + text)


def node(lines, uuid, name, method, index, node_type=None):
    attrs = [("Uuid", uuid), ("DisplayName", name), ("Method", method), ("Index", index)]
    attrs += [("Type", node_type)] if node_type else []
    lines += [element(4, "Node", attrs + [("DisplayNo", index)]), element(5, "Property"),
              element(6, "Page", [("Id", "ID_Page_Setting")])]


def group(lines, gid, params):
    lines.append(element(7, "Group", [("Id", gid)]))
    lines += [element(8, "Param", attrs, text) for attrs, text in params]


def regions():
    return [([("Id", "vxKitROI"), ("Type", "ROI")], None), ([("Id", "vxKitSOI"), ("Type", "SOI")], None)]


def aibd_text(form, value):
    if form == "switch":
        return "1" if value == "ON" else "0"
    if form == "float":
        return "%f" % struct.unpack("f", struct.pack("f", float(value)))[0]
    return str(int(value))


def expected(spec):
    lines = [element(0, "Solution", [("ZDVision", "1.0")]), element(1, "WorkflowSetting"),
             element(2, "Workflow", [("Uuid", "uuid_sop"), ("DisplayName", "SOP"), ("TriggerId", "1"),
                                     ("NeedFullResult", "1")]),
             element(3, "Nodes", [("Uuid", "master")])]
    node(lines, "uuid_Camera", "相机设置", "vxCamera", "1")
    values = iter(spec["camera"])
    for gid, ids in CAMERA_GROUPS:
        group(lines, gid, [([("Id", i)], str(next(values))) for i in ids])
    counter = 0
    if spec["aibd"] is not None:
        config = dict(AIBD_DEFAULTS, **spec["aibd"])
        node(lines, "uuid_AIBD", "AI解码", "vxAIBD", "2")
        group(lines, "ID_Group_Area", regions())
        group(lines, "vxKitInputs", [([("Id", "vxKitOutPutImage")], "0"), ([("Id", "vxKitOutPutRlst")], "0")])
        params = [([("Id", "char*-dbnn%0")], "-")]
        for n, (form, member) in enumerate(AIBD_PARAMS, 1):
            typed = ("float-" if form == "float" else "int-") + member
            params.append(([("Id", "%s%%%d" % (typed, n)), ("Flags", "struct-vxAIBDLocateConfig-config")],
                           aibd_text(form, config[member])))
        params.append(([("Id", "int-memory%11")], "0"))
        group(lines, "vxAIBD", params)
        counter = 12
    if spec["ocr"] is not None:
        ocr = spec["ocr"]
        node(lines, "uuid_OCR", "OCR解析", "vxOCRParser", "3", "Ocr")
        group(lines, "ID_Group_Area", regions())
        group(lines, "vxKitInputs", [([("Id", "img")], "VX_INPUT_IMAGE:相机图像"),
                                     ([("Id", "vxKitOutPutImage")], "0"), ([("Id", "vxKitOutPutRlst")], "0")])
        params = [([("Id", "int-apptarget%%%d" % counter)], str(ocr["apptarget"]))]
        counter += 1

        def typed(flags, name, value):
            nonlocal counter
            params.append(([("Flags", flags), ("Id", "%s%%%d" % (name, counter))], str(value)))
            counter += 1

        for document, short in MRD_DOCUMENTS:
            entry = ocr.get("mrd", {}).get(document, {})
            typed(MRD, "int-%s_used" % short, entry.get("used", 0))
            for check, level in zip(CHECKS, entry.get("checks", [0] * 10)):
                typed(MRD + ",struct-vxMRDParserTypeConfig-type_%s_config" % short,
                      "enum-vxMRDCheckLevel-%s_chk" % check, level)
        date = dict(DATE_DEFAULTS, **ocr.get("date", {}))
        for name, value in date.items():
            flags = DATE + (",struct-vxDateInputDelimiterTypes-input_delimiter_types" if name in DELIMITERS else "")
            typed(flags, name, value)
        group(lines, "vxOCRParser", params)
    if spec["digimarc"]:
        node(lines, "uuid_Digimarc", "vxDigimarc", "vxDigimarc", "4")
        group(lines, "vxKitInputs", [([("Id", "vxKitOutPutRlst")], "0")])
    ortset, ngrena, ngrset = spec["output"]
    lines += [element(1, "OutputConfig"), element(2, "Config", [("Enable", "1"), ("Id", "ResultOutputSetting")]),
              element(3, "Property"), element(4, "Page", [("Id", "ID_Page_Setting")])]
    out = [
        ("ID_Group_Image", [("image_saveenable", "0"), ("image_saveformat", "JPG"), ("image_savestrategy", "ALL"),
                            ("output_image", "uuid_sop#uuid_Camera.VX_INPUT_IMAGE")]),
        ("ID_Group_Output", [("ngresult_enable", str(ngrena)),
                             ("ngresult_text", json.dumps(ngrset, ensure_ascii=False))]),
        ("ID_Group_Timeout", [("run_timeout", str(ortset))])]
    for gid, params in out:
        lines.append(element(5, "Group", [("Id", gid)]))
        lines += [element(6, "Param", [("Id", pid)], text) for pid, text in params]
    return lines


def actual(path):
    lines = []

    def walk(e, depth):
        text = e.text if e.text is not None and e.text.strip() else None
        lines.append(element(depth, e.tag, list(e.attrib.items()), text))
        for c in e:
            walk(c, depth + 1)

    walk(ET.parse(path).getroot(), 0)
    return lines


def main():
    with open(sys.argv[1], "rb") as f:
        if not f.read(38).startswith(b'<?xml version="1.0" encoding="UTF-8"?>'):
            print("missing declaration")
            return 1
    want, have = expected(json.load(sys.stdin)), actual(sys.argv[1])
    if want != have:
        print("\n".join(difflib.unified_diff(want, have, "expected", "written", lineterm="", n=2)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
