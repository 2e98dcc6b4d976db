"""Screenshots as binary PPM files (ImageMagick's "-strip" output), for the Xvfb scripts'
pixel probes."""


def read_ppm(path):
    """(width, height, RGB bytes) of a P6 file."""
    with open(path, "rb") as f:
        data = f.read()
    parts, pos = [], 0
    while len(parts) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":  # a comment, to the end of its line
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        parts.append(data[start:pos])
    return int(parts[1]), int(parts[2]), data[pos + 1:]


class Shot:
    """A screenshot read in the coordinates of a window whose upper left is (ox, oy)."""

    def __init__(self, path, ox, oy):
        self.w, self.h, self.px = read_ppm(path)
        self.ox, self.oy = ox, oy

    def at(self, x, y):
        x, y = int(round(x)) + self.ox, int(round(y)) + self.oy
        i = (y * self.w + x) * 3
        return tuple(self.px[i:i + 3])
