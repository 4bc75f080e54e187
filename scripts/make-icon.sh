#!/usr/bin/env bash
# Renders assets/icon/talvero.svg to the program's icon src/runner/talvero.ico: one 256 x 256
# image, 32 bits per pixel, stored as PNG. Needs rsvg-convert (Debian librsvg2-bin) and python3.
# The result is committed; run this again after changing the drawing.
set -euo pipefail
cd "$(dirname "$0")/.."

png=$(mktemp --suffix=.png)
trap 'rm -f "$png"' EXIT
rsvg-convert --width 256 --height 256 --format png assets/icon/talvero.svg > "$png"
python3 - "$png" src/runner/talvero.ico <<'PY'
import struct, sys
png = open(sys.argv[1], 'rb').read()
assert png[:8] == b'\x89PNG\r\n\x1a\n'
width, height = struct.unpack('>II', png[16:24])
bit_depth, colour_type = png[24], png[25]
assert (width, height, bit_depth, colour_type) == (256, 256, 8, 6), 'not 256 x 256 RGBA'
# Icon directory: reserved, type 1 (icon), one image; its entry: width and height 0 (256), no
# palette, planes 1, 32 bits per pixel, the size and offset of the PNG that follows.
header = struct.pack('<HHH', 0, 1, 1)
entry = struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], 'wb').write(header + entry + png)
PY
echo "wrote src/runner/talvero.ico"
