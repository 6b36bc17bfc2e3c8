#!/usr/bin/env python3
"""Reads a Windows version-information block (VS_VERSIONINFO) and prints it
as JSON: the fixed version numbers, the translations and every string table.
Written apart from the program's own reader, as a second opinion on the
block the build embeds. Exits 1 with a message when the block breaks a rule.
"""
import json
import struct
import sys


class BadBlock(Exception):
    pass


def align(n):
    return (n + 3) & ~3


def read_node(data, start, limit, depth):
    if depth > 8:
        raise BadBlock("nested too deep")
    if start + 6 > limit:
        raise BadBlock("header past the end at %d" % start)
    length, value_length, kind = struct.unpack_from("<HHH", data, start)
    end = start + length
    if length < 6 or end > limit:
        raise BadBlock("length %d at %d does not fit" % (length, start))
    if kind not in (0, 1):
        raise BadBlock("type %d at %d" % (kind, start))
    pos = start + 6
    key_units = []
    while True:
        if pos + 2 > end:
            raise BadBlock("key without terminator at %d" % start)
        (unit,) = struct.unpack_from("<H", data, pos)
        pos += 2
        if unit == 0:
            break
        key_units.append(unit)
    key = struct.pack("<%dH" % len(key_units), *key_units).decode("utf-16-le")
    pos = align(pos)
    size = value_length * 2 if kind == 1 else value_length
    if value_length and pos + size > end:
        raise BadBlock("value of %r runs past its node" % key)
    value = data[pos:pos + size] if value_length else b""
    pos = align(pos + size)
    children = []
    while pos + 6 <= end:
        child, child_end = read_node(data, pos, end, depth + 1)
        children.append(child)
        pos = align(child_end)
    return {"key": key, "type": kind, "value": value, "children": children}, end


def text(value):
    return value.decode("utf-16-le").split("\x00", 1)[0]


def describe(data):
    root, _ = read_node(data, 0, len(data), 1)
    if root["key"] != "VS_VERSION_INFO":
        raise BadBlock("root key is %r" % root["key"])
    out = {"fixed": None, "translations": [], "strings": {}}
    fixed = root["value"]
    if len(fixed) >= 52:
        fields = struct.unpack_from("<13I", fixed)
        if fields[0] != 0xFEEF04BD:
            raise BadBlock("fixed info signature %08x" % fields[0])
        ms, ls, pms, pls = fields[2:6]
        out["fixed"] = {
            "file": "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF),
            "product": "%d.%d.%d.%d" % (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF),
        }
    for child in root["children"]:
        if child["key"] == "StringFileInfo":
            for table in child["children"]:
                out["strings"][table["key"]] = {
                    s["key"]: text(s["value"]) for s in table["children"]}
        elif child["key"] == "VarFileInfo":
            for var in child["children"]:
                if var["key"] == "Translation":
                    v = var["value"]
                    for i in range(0, len(v) - len(v) % 4, 4):
                        lang, cp = struct.unpack_from("<HH", v, i)
                        out["translations"].append("%04X%04X" % (lang, cp))
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        print(json.dumps(describe(data), sort_keys=True))
    except BadBlock as e:
        print("bad block: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
