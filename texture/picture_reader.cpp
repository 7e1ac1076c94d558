// What every platform shares: opening the file, telling the format by its
// first bytes, reading and checking the size from the headers before any
// decoder sees the picture, and the bookkeeping of the rows handed out.
#include "texture/picture_reader.h"

#include "texture/picture_orientation.h"
#include "texture/picture_reader_internal.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A JPEG's markers before its frame header are walked one at a time; this many
// is far beyond any real file and keeps a hostile one from taking long.
constexpr int JPEG_MAX_MARKERS = 65536;
// libjpeg's JPEG_MAX_DIMENSION: no side beyond it is decoded.
constexpr int64_t JPEG_MAX_SIDE = 65500;

uint32_t BigUint32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint32_t BigUint16(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 8 | bytes[1];
}

int64_t LittleInt32(const uint8_t* bytes) {
    return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

// What the headers say before anything is decoded. Unknown with known false
// when the format is not one of ours.
struct Sniffed {
    PictureFormat format = PictureFormat::Unknown;
    int64_t width = 0;
    int64_t height = 0;
    int orientation = 1; // a JPEG's Exif orientation
};

bool Fail(PictureError kind, const std::string& words, PictureError& error, std::string& message) {
    error = kind;
    message = words;
    return false;
}

// The PNG's IHDR: the first chunk, its width and height right after its type.
bool SniffPng(const PictureInput& input, Sniffed& found, PictureError& error,
              std::string& message) {
    uint8_t head[24];
    if (!ReadPictureInput(input, 0, head, sizeof head)) {
        return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
    }
    if (BigUint32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return Fail(PictureError::Damaged, DamagedMessage("its first chunk is not IHDR"), error,
                    message);
    }
    found.width = BigUint32(head + 16);
    found.height = BigUint32(head + 20);
    return true;
}

// What the JPEG decoders read: 8-bit samples, Huffman or arithmetic coded,
// sequential or progressive, at most JPEG_MAX_SIDE a side. The rest is named
// from its frame header (SOFn marker code, sample precision), before any
// decoder calls it damaged.
bool CheckJpegFrame(uint8_t code, uint8_t precision, const Sniffed& found, PictureError& error,
                    std::string& message) {
    const int kind = code & 0x0F; // SOF0..SOF15
    const char* unsupported = nullptr;
    if (kind == 3 || kind == 7 || kind == 11 || kind == 15) {
        unsupported = "lossless JPEG";
    } else if (kind == 5 || kind == 6 || kind == 13 || kind == 14) {
        unsupported = "hierarchical JPEG";
    }
    if (unsupported != nullptr) {
        return Fail(PictureError::Unsupported, UnsupportedMessage(unsupported), error, message);
    }
    if (precision != 8) {
        return Fail(PictureError::Unsupported,
                    UnsupportedMessage(std::to_string(precision) + "-bit JPEG"), error, message);
    }
    if (found.width > JPEG_MAX_SIDE || found.height > JPEG_MAX_SIDE) {
        return Fail(PictureError::Unsupported,
                    UnsupportedMessage("a JPEG of " + std::to_string(found.width) + " x " +
                                       std::to_string(found.height) +
                                       " pixels; a JPEG side may be at most " +
                                       std::to_string(JPEG_MAX_SIDE)),
                    error, message);
    }
    return true;
}

// The APP1 segment of length bytes at at (its marker): when it is the Exif
// one, its orientation into found and true.
bool ReadExifSegment(const PictureInput& input, int64_t at, int64_t length, Sniffed& found) {
    std::vector<uint8_t> payload(static_cast<size_t>(length - 2));
    if (!ReadPictureInput(input, at + 4, payload.data(), payload.size()) ||
        !IsExifPayload(payload.data(), payload.size())) {
        return false;
    }
    found.orientation = ExifOrientation(payload.data(), payload.size());
    return true;
}

// A JPEG's size is in its frame header (SOFn), after any number of other
// segments; each segment says its own length, so they are stepped over. The
// first Exif segment among them gives the orientation.
bool SniffJpeg(const PictureInput& input, Sniffed& found, PictureError& error,
               std::string& message) {
    int64_t at = 2; // after SOI
    bool sawExif = false;
    for (int markers = 0; markers < JPEG_MAX_MARKERS; ++markers) {
        uint8_t marker[4];
        if (!ReadPictureInput(input, at, marker, 2)) {
            return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
        }
        if (marker[0] != 0xFF) {
            return Fail(PictureError::Damaged, DamagedMessage("no marker where one belongs"), error,
                        message);
        }
        const uint8_t code = marker[1];
        if (code == 0xFF) { // fill byte
            at += 1;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) { // markers without a segment
            at += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA) {
            return Fail(PictureError::Damaged, DamagedMessage("no frame header before the image"),
                        error, message);
        }
        if (!ReadPictureInput(input, at + 2, marker + 2, 2)) {
            return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
        }
        const int64_t length = BigUint16(marker + 2);
        if (length < 2) {
            return Fail(PictureError::Damaged, DamagedMessage("a segment shorter than its length"),
                        error, message);
        }
        if (code == 0xE1 && !sawExif) {
            sawExif = ReadExifSegment(input, at, length, found);
        }
        // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
        const bool frame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            uint8_t sof[5]; // precision, height, width
            if (length < 2 + 5 || !ReadPictureInput(input, at + 4, sof, sizeof sof)) {
                return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
            }
            found.height = BigUint16(sof + 1);
            found.width = BigUint16(sof + 3);
            return CheckJpegFrame(code, sof[0], found, error, message);
        }
        at += 2 + length;
    }
    return Fail(PictureError::Damaged, DamagedMessage("no frame header among its first markers"),
                error, message);
}

// The BMP's info header: a 12-byte OS/2 header has 16-bit sides, the others
// 32-bit ones, a negative height meaning rows stored top-down.
bool SniffBmp(const PictureInput& input, Sniffed& found, PictureError& error,
              std::string& message) {
    uint8_t head[26];
    if (!ReadPictureInput(input, 0, head, 18)) {
        return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
    }
    const uint32_t headerSize = uint32_t{head[14]} | uint32_t{head[15]} << 8 |
                                uint32_t{head[16]} << 16 | uint32_t{head[17]} << 24;
    if (headerSize == 12) {
        if (!ReadPictureInput(input, 18, head + 18, 4)) {
            return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
        }
        found.width = head[18] | head[19] << 8;
        found.height = head[20] | head[21] << 8;
        return true;
    }
    if (!ReadPictureInput(input, 18, head + 18, 8)) {
        return Fail(PictureError::Damaged, CUT_SHORT_MESSAGE, error, message);
    }
    found.width = LittleInt32(head + 18);
    found.height = LittleInt32(head + 22);
    if (found.width < 0) {
        return Fail(PictureError::Damaged, DamagedMessage("a negative width"), error, message);
    }
    if (found.height < 0) {
        found.height = -found.height;
    }
    return true;
}

// Tells the format by its first bytes and reads the size; a format not ours
// is no failure here (the system may read it on Windows).
bool Sniff(const PictureInput& input, Sniffed& found, PictureError& error, std::string& message) {
    if (input.size == 0) {
        return Fail(PictureError::NotPicture, "is empty, not a picture", error, message);
    }
    uint8_t magic[8] = {};
    const size_t count = static_cast<size_t>(std::min<int64_t>(input.size, sizeof magic));
    if (!ReadPictureInput(input, 0, magic, count)) {
        return Fail(PictureError::CannotOpen, "cannot be read", error, message);
    }
    if (count == sizeof magic && std::memcmp(magic, PNG_SIGNATURE, sizeof magic) == 0) {
        found.format = PictureFormat::Png;
        return SniffPng(input, found, error, message);
    }
    if (count >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        found.format = PictureFormat::Jpeg;
        return SniffJpeg(input, found, error, message);
    }
    if (count >= 2 && magic[0] == 'B' && magic[1] == 'M') {
        found.format = PictureFormat::Bmp;
        return SniffBmp(input, found, error, message);
    }
    return true;
}

void TakeOptions(const PictureOptions& options, PictureDecoder& decoder) {
    decoder.spool.prefix = options.temporaryPrefix;
    if (options.write != nullptr) {
        decoder.spool.write = options.write;
    }
    decoder.memoryBytes = std::max<int64_t>(options.memoryBytes, 1);
}

// Sniffs, checks the size, opens the decoder and hands it to reader.
bool OpenDecoded(std::unique_ptr<PictureDecoder, PictureDecoderDeleter> decoder,
                 PictureReader& reader, PictureError& error, std::string& message) {
    Sniffed found;
    if (!Sniff(decoder->input, found, error, message)) {
        return false;
    }
    if (found.format != PictureFormat::Unknown &&
        !CheckPictureSize(found.width, found.height, error, message)) {
        return false;
    }
    decoder->format = found.format;
    decoder->orientation = found.orientation;
    int32_t width = 0;
    int32_t height = 0;
    if (!OpenPictureDecoder(*decoder, width, height, error, message)) {
        return false;
    }
    OrientPictureDecoder(*decoder, decoder->orientation, width, height);
    // The decoder read the size again; a format the sniffing did not know is
    // checked only now, before any row is asked for.
    if (!CheckPictureSize(width, height, error, message)) {
        return false;
    }
    reader.width = width;
    reader.height = height;
    reader.nextRow = 0;
    reader.decoder = std::move(decoder);
    error = PictureError::None;
    message.clear();
    return true;
}

} // namespace

bool ReadPictureInput(const PictureInput& input, int64_t offset, void* out, size_t count) {
    if (offset < 0 || offset > input.size || static_cast<int64_t>(count) > input.size - offset) {
        return false;
    }
    if (input.file != nullptr) {
        return SeekTo(input.file, offset) && ReadExact(input.file, out, count);
    }
    if (count > 0) {
        std::memcpy(out, input.bytes + offset, count);
    }
    return true;
}

bool CheckPictureSize(int64_t width, int64_t height, PictureError& error, std::string& message) {
    if (width >= 1 && height >= 1 && width <= PICTURE_MAX_SIDE && height <= PICTURE_MAX_SIDE) {
        return true;
    }
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width <= 0 || height <= 0) {
        return Fail(PictureError::BadSize, "has no pixels (" + size + ")", error, message);
    }
    return Fail(PictureError::BadSize,
                "is " + size + " pixels; a side may be at most " + std::to_string(PICTURE_MAX_SIDE),
                error, message);
}

void PictureDecoderDeleter::operator()(PictureDecoder* decoder) const {
    if (decoder != nullptr && decoder->freeState != nullptr) {
        decoder->freeState(decoder->state);
    }
    delete decoder;
}

bool OpenPicture(const std::string& path, PictureReader& reader, PictureError& error,
                 std::string& message, const PictureOptions& options) {
    // Only a regular file: a folder is no picture, and a FIFO would block.
    int64_t size = -1;
    FileHandle file = OpenRegularFile(path, &size);
    if (!file) {
        const char* words = IsFolder(path)        ? "is a folder, not a picture"
                            : !PathExists(path)   ? "does not exist"
                            : IsRegularFile(path) ? "cannot be read"
                                                  : "is not a regular file";
        return Fail(PictureError::CannotOpen, words, error, message);
    }
    std::unique_ptr<PictureDecoder, PictureDecoderDeleter> decoder(new PictureDecoder);
    decoder->input.file = file.get();
    decoder->input.size = size;
    decoder->input.path = path;
    decoder->file = std::move(file);
    TakeOptions(options, *decoder);
    return OpenDecoded(std::move(decoder), reader, error, message);
}

bool OpenPictureBytes(const uint8_t* bytes, size_t size, PictureReader& reader, PictureError& error,
                      std::string& message, const PictureOptions& options) {
    if (bytes == nullptr && size > 0) {
        return Fail(PictureError::CannotOpen, "cannot be read", error, message);
    }
    std::unique_ptr<PictureDecoder, PictureDecoderDeleter> decoder(new PictureDecoder);
    decoder->input.bytes = bytes;
    decoder->input.size = static_cast<int64_t>(size);
    TakeOptions(options, *decoder);
    return OpenDecoded(std::move(decoder), reader, error, message);
}

bool ReadPictureRows(PictureReader& reader, int32_t count, uint32_t* pixels, std::string& message) {
    PictureDecoder* decoder = reader.decoder.get();
    if (decoder == nullptr) {
        message = "is not open";
        return false;
    }
    if (decoder->failed) {
        message = decoder->failure;
        return false;
    }
    if (count < 1 || count > reader.height - reader.nextRow || pixels == nullptr) {
        message = "has no such rows";
        return false;
    }
    if (!decoder->readRows(decoder->state, reader.nextRow, count, pixels, message)) {
        decoder->failed = true;
        decoder->failure = message;
        // Nothing more is read: the decoder's memory and temporary file go now.
        if (decoder->freeState != nullptr) {
            decoder->freeState(decoder->state);
        }
        decoder->state = nullptr;
        decoder->freeState = nullptr;
        CloseSpool(decoder->spool);
        return false;
    }
    reader.nextRow += count;
    return true;
}
