"""BMP file images for the fixture and seed generators, written byte by byte."""
import struct


def bmp(width, height, bpp, rows, colors=(), masks=None, top_down=False):
    """A BMP with a BITMAPINFOHEADER; rows are byte strings in file order, padded here to four bytes."""
    stride = (width * bpp + 31) // 32 * 4
    pixels = b"".join(r.ljust(stride, b"\0") for r in rows)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colors)
    extra = struct.pack("<III", *masks) if masks else b""
    compression = 3 if masks else 0
    offset = 14 + 40 + len(extra) + len(table)
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bpp, compression,
                       len(pixels), 2835, 2835, len(colors), 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + extra + table + pixels


def bmp_24(width, height, pixel):
    """A 24-bit BMP whose colours come from pixel(x, y) -> (r, g, b), y from the top."""
    rows = [b"".join(bytes(reversed(pixel(x, y))) for x in range(width)) for y in range(height - 1, -1, -1)]
    return bmp(width, height, 24, rows)
