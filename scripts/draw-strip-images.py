#!/usr/bin/env python3
"""Draws the small pictures of the channel strips (insert states, the
miniature fader knob and mute button, the speaker-processing icons) as
RGBA PNG files into qml/images. Plain rectangles only, so that the script
needs nothing beyond the standard library; run it again after a change and
check the PNG files in."""
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "qml", "images")


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def fill(self, x, y, w, h, colour):
        for row in range(max(0, y), min(self.height, y + h)):
            for col in range(max(0, x), min(self.width, x + w)):
                self.pixels[row][col] = colour

    def frame(self, x, y, w, h, colour, thickness=1):
        self.fill(x, y, w, thickness, colour)
        self.fill(x, y + h - thickness, w, thickness, colour)
        self.fill(x, y, thickness, h, colour)
        self.fill(x + w - thickness, y, thickness, h, colour)

    def save(self, name):
        raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9))
        png += chunk(b"IEND", b"")
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png)


WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
DARK = (60, 60, 60, 255)
TINT = (90, 210, 210, 255)
RED = (200, 0, 0, 255)
BLACK = (0, 0, 0, 255)


def insert(name, send, ret):
    # 40 x 30: an arrow out (send) on top and one back (return) below,
    # bright when assigned, dark when not.
    c = Canvas(40, 30)
    c.frame(0, 0, 40, 30, GREY)
    top = TINT if send else DARK
    bottom = TINT if ret else DARK
    c.fill(4, 8, 28, 3, top)
    c.fill(28, 5, 3, 9, top)
    c.fill(31, 7, 2, 5, top)
    c.fill(8, 19, 28, 3, bottom)
    c.fill(9, 16, 3, 9, bottom)
    c.fill(7, 18, 2, 5, bottom)
    c.save(name)


def mute(name, on):
    c = Canvas(14, 38)
    c.fill(0, 0, 14, 38, RED if on else DARK)
    c.frame(0, 0, 14, 38, WHITE if on else GREY)
    c.fill(5, 8, 4, 22, WHITE if on else GREY)
    c.save(name)


def knob():
    c = Canvas(12, 13)
    c.fill(0, 0, 12, 13, (200, 200, 200, 255))
    c.frame(0, 0, 12, 13, DARK)
    c.fill(1, 6, 10, 1, BLACK)
    c.save("Fader.png")


def speaker(name, ways, grey):
    # 40 x 30: one cone per way, the biggest first.
    c = Canvas(40, 30)
    colour = GREY if grey else TINT
    widths = {2: [14, 8], 3: [12, 8, 5], 4: [10, 7, 5, 4]}[ways]
    x = 2
    for w in widths:
        c.frame(x, 15 - w, w, 2 * w, colour)
        c.fill(x + w // 2 - 1, 14, 2, 2, colour)
        x += w + 2
    c.save(name)


def main():
    os.makedirs(OUT, exist_ok=True)
    insert("InsertAssigned.png", True, True)
    insert("InsertSendAssigned.png", True, False)
    insert("InsertReturnAssigned.png", False, True)
    insert("InsertUnassigned.png", False, False)
    mute("Btn_Mute_On.png", True)
    mute("Btn_Mute_Off.png", False)
    knob()
    for ways in (2, 3, 4):
        speaker("SpkrProc_Icon_%dXO.png" % ways, ways, False)
        speaker("SpkrProc_Icon_%dXO_Grey.png" % ways, ways, True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
