// Natively each format has a decoder of its own: libspng, libjpeg-turbo and
// the program's BMP reader.
#include "texture/picture_reader_internal.h"

bool OpenPictureDecoder(PictureDecoder& decoder, int32_t& width, int32_t& height,
                        PictureError& error, std::string& message) {
    switch (decoder.format) {
    case PictureFormat::Png:
        return OpenPngDecoder(decoder, width, height, error, message);
    case PictureFormat::Jpeg:
        return OpenJpegDecoder(decoder, width, height, error, message);
    case PictureFormat::Bmp:
        return OpenBmpDecoder(decoder, width, height, error, message);
    case PictureFormat::Unknown:
        break;
    }
    error = PictureError::NotPicture;
    message = "is not a PNG, JPEG or BMP picture";
    return false;
}
