#!/usr/bin/env bash
# Makes pairs of pictures that hold the same pixels stored two ways: each
# interlaced PNG beside the same picture not interlaced (NAME-i.png and
# NAME.png), each progressive JPEG beside the baseline JPEG of the same
# coefficients (NAME-p.jpg and NAME.jpg, which decode to the very same
# pixels). Odd sizes, so that Adam7's passes and JPEG's blocks do not fill
# the edges. Run from anywhere; writes beside this script.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.png ./*.jpg ./*.rgba

convert -size 37x23 -seed 7 plasma:green-purple -depth 16 \
    \( -size 23x37 gradient:white-gray10 -rotate 90 \) \
    -alpha off -compose CopyOpacity -composite source.png

png() { # name, then ImageMagick's options
    local name=$1
    shift
    convert source.png "$@" "$name.png"
    convert source.png "$@" -interlace PNG "$name-i.png"
}
png grey8 -alpha off -colorspace gray -depth 8 -define png:color-type=0
png greyalpha8 -colorspace gray -depth 8 -define png:color-type=4
png rgb8 -alpha off -depth 8 -define png:color-type=2
png rgba8 -depth 8 -define png:color-type=6
png grey16 -alpha off -colorspace gray -depth 16 -define png:color-type=0
png greyalpha16 -colorspace gray -depth 16 -define png:color-type=4
png rgb16 -alpha off -depth 16 -define png:color-type=2
png rgba16 -depth 16 -define png:color-type=6
png palette -colors 40 -define png:color-type=3
# Indices of 4, 2 and 1 bits, packed several to a byte (ImageMagick picks
# the depth from the colours: these options give 4, 2 and 1).
png palette4 -alpha off -colors 12 -define png:color-type=3 -define png:bit-depth=4
png palette2 -alpha off -colors 2 -define png:color-type=3 -define png:bit-depth=1
png palette1 -alpha off -monochrome -define png:color-type=3 -define png:bit-depth=1
png tiny1x1 -crop 1x1+3+3 +repage -depth 8 -define png:color-type=6
png tiny3x5 -crop 3x5+3+3 +repage -depth 8 -define png:color-type=6
png tiny9x2 -crop 9x2+3+3 +repage -depth 8 -define png:color-type=6

jpeg() { # name, then ImageMagick's options
    local name=$1
    shift
    convert source.png -alpha off "$@" "$name.jpg"
    convert source.png -alpha off "$@" -interlace JPEG "$name-p.jpg"
}
jpeg colour -quality 85 -sampling-factor 2x2
jpeg colour444 -quality 90 -sampling-factor 1x1
jpeg grey -colorspace gray -quality 90
jpeg cmyk -colorspace CMYK -quality 95
rm source.png

# 2048 x 2048, smooth so that the files stay small: read whole, the
# interlaced one would take 16 MiB and the progressive one's coefficients
# 24 MiB; the reader keeps either within a budget set small.
convert -size 2048x2048 gradient:'#204080'-'#f0c020' -depth 8 -interlace PNG big-i.png
convert -size 2048x2048 gradient:'#204080'-'#f0c020' -quality 80 -sampling-factor 1x1 \
    -interlace JPEG big-p.jpg

# colour444.jpg as viewers show it under each Exif orientation, in
# ImageMagick's decoding and turned by ImageMagick, as -auto-orient does.
turns=("" -flop "-rotate 180" -flip -transpose "-rotate 90" -transverse "-rotate 270")
for orientation in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2086
    convert colour444.jpg -colorspace sRGB ${turns[orientation - 1]} -depth 8 \
        "rgba:turned-$orientation.rgba"
done
