#!/usr/bin/env bash
# Makes the golden tile images of the texture tests with ImageMagick: each
# NAME.dds is a 32896-byte DXT1 tile image that ImageMagick encoded, and
# NAME.png is ImageMagick's own decoding of it, the reference the decoder is
# held to. Run from anywhere; writes beside this script.
set -euo pipefail
cd "$(dirname "$0")"
earth=../../res/earth.bmp
dxt1=(-define dds:compression=dxt1 -define dds:mipmaps=0)

# Four-colour blocks: a piece of the Earth map.
convert "$earth" -crop 256x256+400+96 +repage "${dxt1[@]}" earth.dds
# Blocks of both modes, every index, transparent pixels: ImageMagick's header
# of a 256 x 256 DXT1 image over 32768 bytes of ImageMagick's seeded noise.
{
    head -c 128 earth.dds
    convert -seed 7 -size 128x256 xc: +noise Random -depth 8 gray:-
} >noise.dds
# A picture that is not square: 512 x 128 is 4096 blocks too.
convert "$earth" -crop 512x128+0+200 +repage "${dxt1[@]}" wide.dds

for name in earth noise wide; do
    [ "$(stat -c %s $name.dds)" -eq 32896 ] || { echo "$name.dds is not 32896 bytes" >&2; exit 1; }
    convert $name.dds -define png:color-type=6 -depth 8 PNG32:$name.png
done
