#!/usr/bin/env python3
"""Writes the generated fuzz seeds: small BMPs of every depth the device reads, and a saved block.

Run from the source tree: python3 fuzz/make_seeds.py. The PNG, GIF and JPEG seeds and the layout
texts are plain files kept beside these in fuzz/corpus/.
"""
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from bmp_file import bmp  # noqa: E402


def png(width, height, bit_depth, color_type, rows, palette=None, trns=None, interlace=0):
    """A PNG whose rows are already filtered (each starts with its filter byte)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, color_type,
                                                            0, 0, interlace))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    return out + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")


def block_format():
    """The PersistBlock's size, capacities and offsets, read from the one declaration the plug-in builds on."""
    path = os.path.join(HERE, "..", "src", "formats", "persist_block_format.h")
    with open(path) as f:
        names = dict(re.findall(r"\b(k\w+) = (\d+)", f.read()))
    return {name: int(value) for name, value in names.items()}


def persist_block():
    """A block as the plug-in saves it after reading the example layout."""
    k = block_format()
    block = bytearray(k["kPersistBlockSize"])

    def put_long(field, value):
        struct.pack_into("<i", block, k["kBlock" + field], value)

    def put_text(field, text, capacity):
        units = text.encode("utf-16-le")
        assert len(units) < 2 * k[capacity]
        offset = k["kBlock" + field]
        block[offset:offset + len(units)] = units

    for field, value in [("ShowPercent", 1), ("PercentX", 120), ("PercentY", 5), ("PercentFontSize", 16),
                         ("PercentFontWeight", 700), ("ShowTime", 1), ("TimeX", 120), ("TimeY", 24),
                         ("TimeFontSize", 12), ("TimeFontWeight", 400), ("ChargeRate", 9000),
                         ("DischargeRate", 36000), ("ElapsedSeconds", 300), ("ReferencePercent", 80),
                         ("AcLineStatus", 0), ("PluginHandle", 7), ("RefreshSeconds", 60), ("Height", 44),
                         ("ShowSkin", 1), ("SkinX", 26), ("SkinY", 8), ("ShowState", 1), ("StateX", 4),
                         ("StateY", 11), ("ShowBackground", 1), ("MarginLeft", 4), ("MarginRight", 10)]:
        put_long(field, value)
    put_text("Format", "dhm", "kFormatCapacity")
    put_text("SkinSelectedPath", "\\Storage\\Zendrel\\gauge-selected.bmp", "kPathCapacity")
    put_text("SkinUnselectedPath", "\\Storage\\Zendrel\\gauge.bmp", "kPathCapacity")
    put_text("StateSelectedPath", "\\Storage\\Zendrel\\power-selected.bmp", "kPathCapacity")
    put_text("StateUnselectedPath", "\\Storage\\Zendrel\\power.bmp", "kPathCapacity")
    put_text("BackgroundPath", "\\Storage\\Zendrel\\background.bmp", "kPathCapacity")
    put_text("BackgroundPathCopy", "\\Storage\\Zendrel\\background.bmp", "kPathCopyCapacity")
    return bytes(block)


def banded_state(battery, external):
    """A banded state file: the version, then each mode's slow and fast step times, count and eleven factors."""
    path = os.path.join(HERE, "..", "src", "formats", "banded_state_format.h")
    with open(path) as f:
        names = {name: int(value) for name, value in re.findall(r"\b(k\w+) = (\d+)", f.read())}
    out = struct.pack("<I", names["kBandedStateVersion"])
    for slow, fast, count, factors in (battery, external):
        out += struct.pack("<iiB", slow, fast, count) + struct.pack("<11H", *factors)
    assert len(out) == 4 + 2 * (9 + 2 * names["kBandedBandCount"])
    return out


def banded_events(state, refresh, events):
    """The fuzz_banded_state input: the file's length and bytes, the refresh period, then the events."""
    return struct.pack("<H", len(state)) + state + struct.pack("<i", refresh) + bytes(events)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    grey = [(i * 85, i * 85, i * 85) for i in range(4)]
    write("fuzz_picture", "mono.bmp", bmp(9, 2, 1, [b"\xaa\x80", b"\x55\x00"], [(0, 0, 0), (255, 255, 255)]))
    write("fuzz_picture", "nibbles.bmp", bmp(3, 2, 4, [b"\x01\x20", b"\x32\x10"], grey))
    write("fuzz_picture", "palette.bmp", bmp(3, 2, 8, [b"\x00\x01\x02", b"\x03\x02\x01"], grey, top_down=True))
    write("fuzz_picture", "565.bmp", bmp(2, 2, 16, [b"\x00\xf8\xe0\x07", b"\x1f\x00\xff\xff"],
                                          masks=(0xF800, 0x07E0, 0x001F)))
    write("fuzz_picture", "555.bmp", bmp(2, 1, 16, [b"\x00\x7c\x1f\x00"]))
    write("fuzz_picture", "rgb.bmp", bmp(2, 2, 24, [b"\x00\x00\xff\x00\xff\x00", b"\xff\x00\x00\xff\xff\xff"]))
    write("fuzz_picture", "xrgb.bmp", bmp(1, 2, 32, [b"\x10\x20\x30\x00", b"\x40\x50\x60\x00"], top_down=True))
    write("fuzz_picture", "palette.png", png(3, 2, 2, 3, [b"\0\x1b", b"\1\xe4"], grey, trns=b"\x00\xff"))
    write("fuzz_picture", "gray16.png", png(2, 2, 16, 0, [b"\0\x00\x00\xff\xff", b"\2\x80\x00\x00\x01"]))
    write("fuzz_picture", "gray_alpha.png", png(2, 1, 8, 4, [b"\0\x10\x80\xf0\xff"]))
    # The Adam7 passes of a 3 x 3 RGB picture, one filtered row each line; passes 2 and 3 are empty.
    passes = [b"\0\xff\x00\x00", b"\0\x00\xff\x00", b"\0\x00\x00\xff\x10\x20\x30",
              b"\0\x40\x50\x60", b"\0\x44\x55\x66", b"\0\x70\x80\x90\xa0\xb0\xc0\xd0\xe0\xf0"]
    write("fuzz_picture", "interlaced.png", png(3, 3, 8, 2, passes, interlace=1))
    write("fuzz_persist_block", "example.block", persist_block())
    # The example's block, then a rectangle and events: paint, timer, information, on and off power.
    rect = struct.pack("<4i", 0, 0, 176, 44)
    events = bytes([0, 8, 80, 2, 8, 79, 4, 8, 79, 1, 9, 79, 0, 2, 5, 3, 255, 255])
    write("fuzz_paint", "example.events", persist_block() + rect + events)
    write("fuzz_paint", "far.events", persist_block() + struct.pack("<4i", 2147483600, -2147483648, 2147483647, 5)
          + events)
    # A learned state, one of the largest step times anything learns, one no step makes, and a
    # file cut short; each followed by timer and paint events on battery, charging, and at 255 %.
    ones = [256] * 11
    learned = banded_state((153600, 140000, 40, [200 + 10 * b for b in range(11)]), (30720, 0, 3, ones[:8] + [300, 310, 320]))
    events = [2, 80, 0, 80, 2, 79, 0, 79, 2, 78, 4, 78, 3, 50, 3, 52, 2, 255, 2, 77]
    write("fuzz_banded_state", "learned.events", banded_events(learned, 600, events))
    write("fuzz_banded_state", "backwards.events", banded_events(learned, -600, events))
    write("fuzz_banded_state", "largest.events",
          banded_events(banded_state((642509792, 642509792, 100, [1280] * 11), (642509792, 0, 100, ones[:8] + [51] * 3)),
                        500000, events))
    write("fuzz_banded_state", "huge.events", banded_events(banded_state((0x7FFFFFFF, 0x7FFFFFFF, 100, ones), (0x7FFFFFFF, 0, 100, ones)), 600, events))
    write("fuzz_banded_state", "short.events", banded_events(learned[:-3], 600, events))
    # A flag byte, then the text in UTF-16.
    for name, flags, text in [("date", 0, "12/31/2003 11:59:58 PM"), ("time", 1, "23:59:59"),
                              ("words", 0, "January 2, 2004"), ("iso", 2, "2004-02-29")]:
        write("fuzz_ole_date", name + ".txt", bytes([flags]) + text.encode("utf-16-le"))
    write("fuzz_registry_file", "module.reg",
          b'REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID\\{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}]\n@="Zendrel"\n\n'
          b'[HKEY_CLASSES_ROOT\\CLSID\\{6B1E4F2A-93C7-4D85-B20E-7A5C39D1F648}\\InprocServer32]\n'
          b'@="\\\\Windows\\\\quorvane.dll"\n"n"=dword:00000010\n"b"=hex:01,02,\\\n  03\n"e"=hex(2):41,00,00,00\n\n'
          b'[-HKEY_CLASSES_ROOT\\Old]\n')
    # The name's index first, then the log's bytes.
    write("fuzz_battery_log", "plain.csv", b"\x04" + b"time,percent,state\n1767225600,50,Discharging\n"
          b"1767225660,49%,Discharging\n2026-01-01T00:02:00Z,49,Charging\n")
    write("fuzz_battery_log", "upower.dat", b"\x00" + b"1317143026\t86.000\tdischarging\n"
          b"1317143146\t85.000\tdischarging\n1317143266\t85.000\tcharging\n")


if __name__ == "__main__":
    main()
