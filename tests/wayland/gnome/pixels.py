#!/usr/bin/env python3
# The pixels of a PNG screenshot as bare RGB bytes, row after row, on standard output.
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

picture = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
width, height = picture.get_width(), picture.get_height()
channels, stride = picture.get_n_channels(), picture.get_rowstride()
data = picture.get_pixels()
out = bytearray(width * height * 3)
for y in range(height):
    row = data[y * stride:y * stride + width * channels]
    for c in range(3):
        out[y * width * 3 + c:(y + 1) * width * 3:3] = row[c::channels]
sys.stdout.buffer.write(out)
