#!/usr/bin/python3
"""Exit 0 when the two XML files hold the same tree: attribute order and whitespace between
elements carry no meaning. Otherwise prints both canonical forms and exits 1."""
import sys
import xml.etree.ElementTree as ET


def canon(e, depth=0):
    attrs = ",".join("%s=%s" % kv for kv in sorted(e.attrib.items()))
    text = (e.text or "").strip()
    line = "  " * depth + "%s{%s}%s" % (e.tag, attrs, (' "%s"' % text) if text else "")
    out = [line]
    for c in e:
        out.extend(canon(c, depth + 1))
    return out


a = canon(ET.parse(sys.argv[1]).getroot())
b = canon(ET.parse(sys.argv[2]).getroot())
if a != b:
    print("expected:\n" + "\n".join(a) + "\nactual:\n" + "\n".join(b))
    sys.exit(1)
