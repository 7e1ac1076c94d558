#!/usr/bin/env bash
# Makes the picture reader's test pictures with ImageMagick, each with
# NAME.rgba beside it: ImageMagick's own decoding as 8-bit R, G, B, A bytes,
# top row first, the reference the reader is held to (exactly for the
# lossless formats, within a small tolerance for JPEG). A 16-bit picture gets
# NAME.rgba16 instead, its 16-bit channels (big-endian), which the test rounds
# to 8 bits as the reader does: ImageMagick 6 would cut them (floor(v / 257),
# on its inverted alpha too). Run from anywhere; writes beside this script.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.png ./*.tif ./*.jpg ./*.bmp ./*.rgba ./*.rgba16

# 24 x 16: colours of every kind, and an alpha ramp across.
convert -size 24x16 -seed 5 plasma:red-blue -depth 16 \
    \( -size 16x24 gradient:white-gray20 -rotate 90 \) \
    -alpha off -compose CopyOpacity -composite source.png
# Few colours, one of them fully transparent, for the palette.
convert -size 24x16 xc:white -fill '#3080c0' -draw 'rectangle 2,2 9,7' \
    -fill '#e04010' -draw 'circle 16,8 20,8' -fill '#20a040' -draw 'rectangle 0,12 23,15' \
    -transparent white few.png

convert source.png -alpha off -depth 8 -define png:color-type=2 rgb8.png
convert source.png -depth 8 -define png:color-type=6 rgba8.png
convert source.png -alpha off -colorspace gray -depth 8 -define png:color-type=0 grey8.png
convert source.png -colorspace gray -depth 8 -define png:color-type=4 greyalpha8.png
convert source.png -alpha off -colorspace gray -depth 2 -define png:color-type=0 -define png:bit-depth=2 grey2.png
convert few.png PNG8:palette.png
convert source.png -alpha off -depth 16 -define png:color-type=2 rgb16.png
convert source.png -depth 16 -define png:color-type=6 rgba16.png
convert source.png -colorspace gray -depth 16 -define png:color-type=4 greyalpha16.png
convert source.png -depth 8 -interlace PNG -define png:color-type=6 interlaced.png
convert source.png -depth 16 -interlace PNG -define png:color-type=6 interlaced16.png

# Read only by the system's imaging component on Windows; rgb8.rgba holds its pixels.
convert rgb8.png -compress LZW rgb8.tif

convert source.png -alpha off -quality 90 baseline.jpg
convert source.png -alpha off -quality 90 -interlace JPEG progressive.jpg
convert source.png -alpha off -colorspace gray -quality 90 grey.jpg
convert source.png -alpha off -colorspace CMYK -quality 95 cmyk.jpg

convert source.png -alpha off -type Palette -colors 200 -compress None BMP3:bmp8.bmp
convert source.png -alpha off -type TrueColor BMP3:bmp24.bmp
convert source.png -depth 8 -type TrueColorAlpha BMP:bmp32.bmp

for picture in *.png *.jpg *.bmp; do
    case $picture in source.png | few.png) continue ;; esac
    case $picture in
    *16.png) convert "$picture" -endian MSB -depth 16 "rgba:${picture%.*}.rgba16" ;;
    *) convert "$picture" -colorspace sRGB -depth 8 "rgba:${picture%.*}.rgba" ;;
    esac
done
rm source.png few.png

# 16 x 16 grey, whose image data inflates to 8 MiB of zeros where 272 bytes
# would do: the reader takes what it needs and stops.
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
ihdr = struct.pack('>IIBBBBB', 16, 16, 8, 0, 0, 0, 0)
idat = zlib.compress(bytes(8 << 20), 9)
with open('inflating.png', 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) + chunk(b'IEND', b''))
PY
