#!/usr/bin/env bash
# Makes earth.bmp, the built-in navigator map (bitmap resource 101), from the
# NASA Visible Earth picture of the Debian package xplanet-images:
#   1024 x 512 equirectangular, north up, 180 degrees west at the left edge,
#   8 bits per pixel with a 256-colour table, 40-byte BITMAPINFOHEADER,
#   bottom-up rows, no compression.
# The source already has 180 W at its left edge and the prime meridian at its
# centre, so it is only scaled and reduced to 256 colours, never rolled.
# Needs ImageMagick 6 (convert) and od. Usage: res/make_earth_bitmap.sh [source.jpg]
set -euo pipefail

source_image=${1:-/usr/share/xplanet/images/earth.jpg}
output="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/earth.bmp"

# -dither None keeps the result independent of the dither's scan order;
# BMP3 with -compress none forces the plain Windows 3 layout (no RLE, no
# BITMAPV4/V5 header), -type Palette an 8-bit indexed image.
convert "$source_image" -strip -resize '1024x512!' -dither None -colors 256 \
    -type Palette -compress none -define bmp:format=bmp3 "BMP3:$output.tmp"

field() { # field OFFSET SIZE -> unsigned little-endian number at OFFSET
    od -An -t "u$2" -j "$1" -N "$2" --endian=little "$output.tmp" | tr -d ' '
}
check() { # check NAME ACTUAL EXPECTED
    if [ "$2" != "$3" ]; then
        echo "make_earth_bitmap: $1 is $2, expected $3" >&2
        rm -f "$output.tmp"
        exit 1
    fi
}
check "bfOffBits" "$(field 10 4)" 1078
check "biSize" "$(field 14 4)" 40
check "biWidth" "$(field 18 4)" 1024
check "biHeight" "$(field 22 4)" 512
check "biBitCount" "$(field 28 2)" 8
check "biCompression" "$(field 30 4)" 0
# 0 or 256 both mean a full table; bfOffBits = 14 + 40 + 1024 holds it.
colours=$(field 46 4)
[ "$colours" = 0 ] || check "biClrUsed" "$colours" 256
check "file size" "$(stat -c %s "$output.tmp")" $((1078 + 1024 * 512))

mv "$output.tmp" "$output"
echo "wrote $output"
