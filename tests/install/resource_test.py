#!/usr/bin/env python3
"""The resources of the Windows programs, read back from the .exe files the
way Explorer reads them (the PE resource directory walked here in Python,
not by the tools that wrote it):

- the version information: the fixed file and product versions and the
  string table's file version are those of project(VERSION), with the
  product name, each program's own description and file name;
- icon group 1 holds the icon's sizes, and each image is the PNG of that
  size from packaging/icons.

Arguments: the project version, the icon folder, then the .exe files."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import icon_images  # noqa: E402
import tslrun  # noqa: E402

version, icons, *programs = sys.argv[1:]
check = tslrun.Checks()

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
ICON_SIZES = [16, 24, 32, 48, 64, 256]
TOLERANCE = 1.0  # mean difference per channel, as the icon test takes it


class PeError(Exception):
    pass


def resources(path):
    """{type: {id: bytes}} of an image's resource section (first language)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"MZ":
        raise PeError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise PeError("not a 64-bit image")
    resource_rva, _ = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    if resource_rva == 0:
        raise PeError("no resource section")
    table = []
    for i in range(sections):
        at = optional + optional_size + 40 * i
        virtual_size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        table.append((rva, max(virtual_size, raw_size), raw))

    def offset(address):
        for rva, size, raw in table:
            if rva <= address < rva + size:
                return raw + address - rva
        raise PeError("address 0x%x in no section" % address)

    base = offset(resource_rva)

    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            yield name, target

    found = {}
    for kind, kind_target in entries(0):
        for name, name_target in entries(kind_target & 0x7FFFFFFF):
            _, language_target = next(entries(name_target & 0x7FFFFFFF))
            rva, size = struct.unpack_from("<II", data, base + language_target)
            found.setdefault(kind, {})[name] = data[offset(rva):offset(rva) + size]
    return found


def version_blocks(data, at=0):
    """One VS_VERSIONINFO-style block at `at`: (key, value bytes, children, text)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_at = at + 6
    key_end = key_at
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_at:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children, child = [], (value_at + value_bytes + 3) & ~3
    while child < end:
        block = version_blocks(data, child)
        children.append(block)
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, value, children, kind == 1


def strings_of(info):
    """The string table of a VS_VERSIONINFO block and its language key."""
    for key, _, children, _ in info[2]:
        if key == "StringFileInfo":
            for table_key, _, table, _ in children:
                return table_key, {k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in table}
    return None, {}


major, minor, patch = (int(part) for part in version.split("."))
pngs = {size: icon_images.png(os.path.join(icons, "png", "heapscout-%d.png" % size)) for size in ICON_SIZES}
for program in programs:
    name = os.path.basename(program)
    stem = name[:-4] if name.endswith(".exe") else name
    try:
        found = resources(program)
    except PeError as error:
        check(name + " resources readable", False, error)
        continue

    # 1. Version information.
    versions = found.get(RT_VERSION, {})
    check.equal(name + " version resource ids", sorted(versions), [1])
    if 1 in versions:
        info = version_blocks(versions[1])
        check.equal(name + " VS_VERSION_INFO key", info[0], "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIIIII", info[1])
        check.equal(name + " fixed info signature", signature, 0xFEEF04BD)
        check.equal(name + " FILEVERSION", (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
                    (major, minor, patch, 0))
        check.equal(name + " PRODUCTVERSION", (product_ms, product_ls), (file_ms, file_ls))
        file_type = struct.unpack_from("<I", info[1], 36)[0]
        check.equal(name + " file type is an application", file_type, 1)
        table_key, strings = strings_of(info)
        check.equal(name + " string table language", table_key, "040904B0")
        check.equal(name + " strings", {k: strings.get(k) for k in
                                         ("ProductName", "FileVersion", "ProductVersion", "OriginalFilename",
                                          "InternalName")},
                    {"ProductName": "heapscout", "FileVersion": version, "ProductVersion": version,
                     "OriginalFilename": stem + ".exe", "InternalName": stem})
        check(name + " description", strings.get("FileDescription", "").startswith(stem + " - "), strings)
        check(name + " copyright names the licence", "MIT" in strings.get("LegalCopyright", ""), strings)

    # 2. The icon: group 1 and the images it names.
    groups = found.get(RT_GROUP_ICON, {})
    check(name + " icon group 1", 1 in groups, sorted(groups))
    if 1 in groups:
        group = groups[1]
        _, kind, count = struct.unpack_from("<HHH", group)
        sizes = []
        for i in range(count):
            w, h, _, _, _, _, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            size = w or 256
            sizes.append(size)
            body = found.get(RT_ICON, {}).get(icon_id)
            if not check("%s icon %d present" % (name, icon_id), body is not None):
                continue
            image = icon_images.icon_body(body)
            diff = icon_images.difference(image, pngs[size]) if size in pngs else None
            check("%s %d px icon is the PNG (difference %s)" % (name, size, diff), diff is not None and diff <= TOLERANCE)
        check.equal(name + " icon sizes", sorted(sizes), ICON_SIZES)

sys.exit(check.finish())
