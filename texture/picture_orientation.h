// A JPEG's Exif orientation and the picture turned as viewers show it. The
// orientation (1 to 8, as TIFF numbers them) is read from the TIFF header in
// an APP1 "Exif" segment, IFD0's tag 0x0112; the segment is outside data, so
// every offset and count in it is checked and anything odd means 1.
//
// Orientation 1 is the picture as stored and 2 its mirror image, which both
// stream row by row; the others turn the rows into columns or read them
// bottom up, so the stored rows go into the reader's temporary file as the
// shown picture and are then read back a band at a time.
#pragma once

#include "texture/picture_reader_internal.h"

#include <cstddef>
#include <cstdint>
#include <string>

// True when an APP1 segment's payload starts as an Exif one ("Exif\0\0").
bool IsExifPayload(const uint8_t* payload, size_t size);

// The orientation that an APP1 segment's payload (the bytes after its
// length) gives, or 1 when it is no Exif segment or says nothing usable.
int ExifOrientation(const uint8_t* payload, size_t size);

// True when the orientation swaps the picture's width and height.
inline bool OrientationTurnsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// Puts the turn of orientation between decoder's rows and the reader: width
// and height are the stored picture's on entry and the shown picture's on
// return. Orientation 1 changes nothing.
void OrientPictureDecoder(PictureDecoder& decoder, int orientation, int32_t& width,
                          int32_t& height);
