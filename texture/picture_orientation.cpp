/*
 * Finds the orientation in a picture's Exif data and turns the picture to match as its rows are
 * read. ExifOrientation falls back to 1, stored as shown, when the data gives no usable value.
 * OrientPictureDecoder wraps an opened decoder by taking over its state and callbacks. Orientation
 * 2 is mirrored in the caller's buffer; for 3 to 8 the first read decodes the whole picture,
 * writes it turned into the decoder's spool, and that read and later ones are served from there.
 */
#include "texture/picture_orientation.h"

#include "fileio/stop_request.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t EXIF_MARK[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t ORIENTATION_TAG = 0x0112;
constexpr uint16_t TIFF_SHORT = 3;
constexpr uint16_t TIFF_LONG = 4;
constexpr size_t IFD_ENTRY_BYTES = 12;

// Reads the TIFF's numbers in its own byte order.
struct TiffBytes {
    const uint8_t* bytes;
    size_t size;
    bool big;
    // Takes the most significant byte first in either order: for the bytes 12 01 (hex) in a
    // little-endian file, i = 0 reads the 01 and i = 1 the 12, giving 0x0112. There is no bounds
    // check, so callers must know that at + count is within size.
    uint32_t Get(size_t at, int count) const {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const uint32_t byte = bytes[at + static_cast<size_t>(big ? i : count - 1 - i)];
            value = value << 8 | byte;
        }
        return value;
    }
};

// The stored pixel (column, row) that shows at (x, y), for a stored picture
// width x height.
void StoredOf(int orientation, int64_t x, int64_t y, int64_t width, int64_t height, int64_t& column,
              int64_t& row) {
    switch (orientation) {
    case 2:
        column = width - 1 - x, row = y;
        break;
    case 3:
        column = width - 1 - x, row = height - 1 - y;
        break;
    case 4:
        column = x, row = height - 1 - y;
        break;
    case 5:
        column = y, row = x;
        break;
    case 6:
        column = y, row = height - 1 - x;
        break;
    case 7:
        column = width - 1 - y, row = height - 1 - x;
        break;
    case 8:
        column = width - 1 - y, row = x;
        break;
    default:
        column = x, row = y;
        break;
    }
}

struct Oriented {
    // The decoder of the stored rows.
    void* inner = nullptr;
    bool (*readInner)(void*, int32_t, int32_t, uint32_t*, std::string&) = nullptr;
    void (*freeInner)(void*) = nullptr;
    int orientation = 1;
    int32_t width = 0;  // stored
    int32_t height = 0; // stored
    PictureSpool* spool = nullptr;
    int64_t memoryBytes = 0;
    bool spooled = false;
    int64_t base = 0; // of the shown picture in the spool
};

// Stored rows first .. first + count - 1 (in stored) into the spool's shown
// picture: one stretch of shown rows when rows stay rows, else a piece of
// every shown row.
bool WriteStoredRows(Oriented& turn, const std::vector<uint32_t>& stored, int32_t first,
                     int32_t count, std::string& message) {
    const int64_t width = turn.width;
    const int64_t height = turn.height;
    std::vector<uint32_t> piece;
    if (!OrientationTurnsSides(turn.orientation)) {
        // Orientations 3 and 4: the rows bottom up, 3 mirrored too.
        piece.resize(stored.size());
        for (int32_t r = 0; r < count; ++r) {
            const uint32_t* from = stored.data() + static_cast<size_t>(r) * width;
            uint32_t* to = piece.data() + static_cast<size_t>(count - 1 - r) * width;
            if (turn.orientation == 3) {
                std::reverse_copy(from, from + width, to);
            } else {
                std::copy(from, from + width, to);
            }
        }
        // Stored rows 0 to 3 of 10 become shown rows 6 to 9: the group starts at 10 - 0 - 4 = 6,
        // and stored row 0, put last in the piece, lands on row 9.
        const int64_t shownRow = height - first - count;
        return WriteSpool(*turn.spool, turn.base + shownRow * width * 4, piece.data(),
                          piece.size() * 4, message);
    }
    // Shown row y holds a stored column; these stored rows fill columns
    // x0 .. x0 + count - 1 of it.
    const bool upward = turn.orientation == 6 || turn.orientation == 7;
    // Orientations 6 and 7 take stored rows from the bottom up as x grows. With height 10, first 4
    // and count 4, x0 is 2; StoredOf then gives row 7, and the loop steps down to row 4, so r -
    // first stays within this group.
    const int64_t x0 = upward ? height - first - count : first;
    piece.resize(static_cast<size_t>(count));
    for (int64_t y = 0; y < width; ++y) {
        int64_t column = 0;
        int64_t row = 0;
        StoredOf(turn.orientation, x0, y, width, height, column, row);
        for (int32_t k = 0; k < count; ++k) {
            const int64_t r = upward ? row - k : row + k;
            piece[static_cast<size_t>(k)] =
                stored[static_cast<size_t>((r - first) * width + column)];
        }
        // A shown row is height pixels long here, as the sides are swapped.
        const int64_t at = turn.base + (y * height + x0) * 4;
        if (!WriteSpool(*turn.spool, at, piece.data(), piece.size() * 4, message)) {
            return false;
        }
    }
    return true;
}

// Decodes every stored row into the spool, as many at a time as the memory
// allows.
bool SpoolShownPicture(Oriented& turn, std::string& message) {
    const int64_t rowBytes = int64_t{turn.width} * 4;
    if (!ReserveSpool(*turn.spool, rowBytes * turn.height, turn.base, message)) {
        return false;
    }
    // Half the memory goes to the stored rows, because WriteStoredRows may need a piece just as
    // large. With 4000-byte rows and 1,000,000 bytes, a group is 125 rows. At least one row is
    // taken even when the budget is smaller than that.
    const int32_t group =
        static_cast<int32_t>(std::clamp<int64_t>(turn.memoryBytes / 2 / rowBytes, 1, turn.height));
    std::vector<uint32_t> stored;
    for (int32_t first = 0; first < turn.height; first += group) {
        if (StopRequested()) {
            message = STOPPED_MESSAGE;
            return false;
        }
        const int32_t count = std::min(group, turn.height - first);
        stored.resize(static_cast<size_t>(count) * static_cast<size_t>(turn.width));
        if (!turn.readInner(turn.inner, first, count, stored.data(), message) ||
            !WriteStoredRows(turn, stored, first, count, message)) {
            return false;
        }
    }
    // Set after the last group, so a failed or stopped pass never counts as a finished picture.
    turn.spooled = true;
    return true;
}

bool ReadOrientedRows(void* state, int32_t first, int32_t count, uint32_t* pixels,
                      std::string& message) {
    Oriented& turn = *static_cast<Oriented*>(state);
    // Mirroring keeps each row in its place, so the rows pass straight through without the spool.
    if (turn.orientation == 2) {
        if (!turn.readInner(turn.inner, first, count, pixels, message)) {
            return false;
        }
        for (int32_t r = 0; r < count; ++r) {
            uint32_t* row = pixels + static_cast<size_t>(r) * static_cast<size_t>(turn.width);
            std::reverse(row, row + turn.width);
        }
        return true;
    }
    if (!turn.spooled && !SpoolShownPicture(turn, message)) {
        return false;
    }
    const int64_t shownWidth = OrientationTurnsSides(turn.orientation) ? turn.height : turn.width;
    return ReadSpool(*turn.spool, turn.base + first * shownWidth * 4, pixels,
                     static_cast<size_t>(count * shownWidth * 4), message);
}

void FreeOriented(void* state) {
    auto* turn = static_cast<Oriented*>(state);
    if (turn->freeInner != nullptr) {
        turn->freeInner(turn->inner);
    }
    delete turn;
}

} // namespace

bool IsExifPayload(const uint8_t* payload, size_t size) {
    // The size is tested first, so a short payload is not read past its end.
    return size >= sizeof EXIF_MARK && std::memcmp(payload, EXIF_MARK, sizeof EXIF_MARK) == 0;
}

int ExifOrientation(const uint8_t* payload, size_t size) {
    // The 8 bytes are the TIFF header: byte order, the number 42 and the directory's offset.
    if (!IsExifPayload(payload, size) || size < sizeof EXIF_MARK + 8) {
        return 1;
    }
    const uint8_t* tiff = payload + sizeof EXIF_MARK;
    TiffBytes in{tiff, size - sizeof EXIF_MARK, false};
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        in.big = true;
    } else if (tiff[0] != 'I' || tiff[1] != 'I') {
        return 1;
    }
    if (in.Get(2, 2) != 42) {
        return 1;
    }
    // Held in 64 bits so that an offset near 2^32 cannot wrap in the sum below. That check also
    // keeps the subtraction for the fitting entries from going below zero.
    const uint64_t ifd = in.Get(4, 4);
    if (ifd + 2 > in.size) {
        return 1;
    }
    // Only the entries that lie wholly inside the segment are looked at.
    const uint64_t fitting = (in.size - ifd - 2) / IFD_ENTRY_BYTES;
    const uint64_t entries = std::min<uint64_t>(in.Get(static_cast<size_t>(ifd), 2), fitting);
    for (uint64_t i = 0; i < entries; ++i) {
        const size_t at = static_cast<size_t>(ifd + 2 + i * IFD_ENTRY_BYTES);
        if (in.Get(at, 2) != ORIENTATION_TAG) {
            continue;
        }
        const uint32_t type = in.Get(at + 2, 2);
        // The first orientation entry decides; a wrong type or an empty one ends the search.
        if (in.Get(at + 4, 4) < 1 || (type != TIFF_SHORT && type != TIFF_LONG)) {
            return 1;
        }
        // A short fills the first two of the four value bytes. Read as four in a big-endian file,
        // 00 06 00 00 would be 393216 instead of 6.
        const uint32_t value = in.Get(at + 8, type == TIFF_SHORT ? 2 : 4);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

void OrientPictureDecoder(PictureDecoder& decoder, int orientation, int32_t& width,
                          int32_t& height) {
    if (orientation < 2 || orientation > 8) {
        return;
    }
    auto* turn = new Oriented;
    // The decoder's own state and callbacks must be saved before they are replaced below;
    // FreeOriented later frees that state through them.
    turn->inner = decoder.state;
    turn->readInner = decoder.readRows;
    turn->freeInner = decoder.freeState;
    turn->orientation = orientation;
    turn->width = width;
    turn->height = height;
    // Points into the decoder, which must therefore stay at its address while the wrapper is in
    // use.
    turn->spool = &decoder.spool;
    turn->memoryBytes = decoder.memoryBytes;
    decoder.state = turn;
    decoder.readRows = ReadOrientedRows;
    decoder.freeState = FreeOriented;
    if (OrientationTurnsSides(orientation)) {
        // The caller gets the shown sides; the wrapper has already copied the stored ones.
        std::swap(width, height);
    }
}
