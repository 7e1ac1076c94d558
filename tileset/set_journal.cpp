/*
 * Turns the state of a tile set's commit into a short text file and back, and identifies files by
 * size and checksum. WriteJournal puts JournalText's lines into a temporary file and renames it
 * over the journal. ReadJournal parses the text leniently, then writes the parsed fields out again
 * and accepts them only if the result matches what was read. The writing and parsing halves must
 * therefore change together. IdentityOfFile supplies the identities that the journal records,
 * optionally through a cache keyed by file stamps.
 */
#include "tileset/set_journal.h"

#include "tileset/tile_set_names.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// The part that both formats' first lines share, so StartsLikeOurs recognises either.
constexpr const char* MAGIC = "Velmora Tile Manager commit";
constexpr const char* MAGIC_V1 = "Velmora Tile Manager commit 1\n";
constexpr const char* MAGIC_V2 = "Velmora Tile Manager commit 2\n";

// A longer file is no journal of ours; this bounds what is read.
constexpr size_t JOURNAL_MAX = 4096;

// Must stay at least 2 * END_BYTES + PIECE_BYTES, or the span that SampleChecksum spreads its
// pieces over would turn negative.
constexpr int64_t WHOLE_BELOW = 256 * 1024; // files this short are checksummed whole
constexpr int64_t END_BYTES = 64 * 1024;    // else their first and last bytes
constexpr int64_t PIECES = 512;             // and pieces in between
constexpr int64_t PIECE_BYTES = 64;

// FNV-1a, 64 bits.
uint64_t AddToChecksum(uint64_t sum, const uint8_t* bytes, size_t count) {
    // The sum is carried from call to call, so splitting a range into buffers gives the same
    // result as one pass, while the order of the ranges matters.
    for (size_t i = 0; i < count; ++i) {
        sum = (sum ^ bytes[i]) * 0x100000001B3ull;
    }
    return sum;
}

constexpr uint64_t CHECKSUM_START = 0xCBF29CE484222325ull;

// Adds count bytes from offset to sum, at most 4096 at a time. On false, sum may already include
// some of the buffers and is of no use as a checksum.
bool AddRange(std::FILE* file, int64_t offset, int64_t count, uint64_t& sum) {
    uint8_t buffer[4096];
    if (!SeekTo(file, offset)) {
        return false;
    }
    while (count > 0) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(count, sizeof buffer));
        if (!ReadExact(file, buffer, part)) {
            return false;
        }
        sum = AddToChecksum(sum, buffer, part);
        count -= static_cast<int64_t>(part);
    }
    return true;
}

bool SampleChecksum(std::FILE* file, int64_t size, uint64_t& sum) {
    if (size < WHOLE_BELOW) {
        return AddRange(file, 0, size, sum);
    }
    if (!AddRange(file, 0, END_BYTES, sum) || !AddRange(file, size - END_BYTES, END_BYTES, sum)) {
        return false;
    }
    // The distance from the first piece's start to the last one's, chosen so that the last piece
    // ends where the tail begins. For 262144 bytes the span is 131008: piece 0 starts at 65536,
    // piece 1 at 65792, and piece 511 at 196544, ending at 196608, which is size - END_BYTES.
    const int64_t span = size - 2 * END_BYTES - PIECE_BYTES;
    for (int64_t i = 0; i < PIECES; ++i) {
        if (!AddRange(file, END_BYTES + span * i / (PIECES - 1), PIECE_BYTES, sum)) {
            return false;
        }
    }
    return true;
}

// Fills all 16 digits from the right, leading zeros included, so 255 becomes "00000000000000ff".
// The fixed width gives each value one spelling, which the comparison in ReadJournal needs.
std::string Hex(uint64_t value) {
    char text[17];
    for (int i = 15; i >= 0; --i) {
        text[i] = "0123456789abcdef"[value & 15];
        value >>= 4;
    }
    text[16] = '\0';
    return text;
}

// Both negative sizes become "none", so a file that could not be read comes back from the journal
// as absent.
std::string IdentityText(const FileIdentity& identity) {
    return identity.size >= 0 ? std::to_string(identity.size) + " " + Hex(identity.checksum)
                              : "none";
}

// ParseJournal compares against these same words; changing one here alone would make journals in
// that state read as Damaged.
const char* StateText(CommitState state) {
    switch (state) {
    case CommitState::Preparing:
        return "preparing";
    case CommitState::Committing:
        return "committing";
    case CommitState::RollingBack:
        return "rolling back";
    }
    return "";
}

std::string Title(const std::string& path) {
    return std::string(FileTitleOf(path));
}

void AddLine(std::string& text, const char* key, const std::string& value) {
    text += key;
    text += ": ";
    text += value;
    text += '\n';
}

// "title" in Preparing, when the file is not written yet; "title size checksum" after.
std::string NewFileText(const std::string& path, const FileIdentity& identity, bool known) {
    std::string text = Title(path);
    if (known) {
        text += ' ';
        text += IdentityText(identity);
    }
    return text;
}

// The lines before the check line.
std::string JournalBody(const SetFileNames& names, const Journal& journal) {
    // The identities of the new files are written only once the state has left Preparing;
    // ParseJournal makes the same distinction when reading.
    const bool known = journal.state != CommitState::Preparing;
    std::string text = MAGIC_V2;
    AddLine(text, "state", StateText(journal.state));
    AddLine(text, "description", IdentityText(journal.oldDescription));
    AddLine(text, "texture", IdentityText(journal.oldTexture));
    AddLine(text, "new texture", NewFileText(names.newTexture, journal.newTexture, known));
    AddLine(text, "new description",
            NewFileText(names.newDescription, journal.newDescription, known));
    AddLine(text, "old texture", Title(names.oldTexture));
    if (journal.staging) {
        AddLine(text, "staging", Title(names.staging));
    }
    return text;
}

// The sizes are compared first because std::equal takes its length from a alone. The casts keep
// bytes above 127 from reaching tolower as negative values, which is undefined.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The value after "key: " on the line that starts so, or nullptr.
const std::string* ValueOf(const std::vector<std::string>& lines, const char* key,
                           std::string& value) {
    // The key has to stand at the line's start, so looking for "texture" does not find the "new
    // texture" or "old texture" line.
    const std::string prefix = std::string(key) + ": ";
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            value = line.substr(prefix.size());
            return &value;
        }
    }
    return nullptr;
}

// "size checksum" at the end of a value (after a title when there is one).
bool ParseIdentity(const std::string& value, FileIdentity& identity) {
    if (value == "none" || value.empty()) {
        identity = FileIdentity{};
        return true;
    }
    const size_t space = value.rfind(' ');
    if (space == std::string::npos) {
        return false;
    }
    // Works from the end, because a title may itself contain spaces. In "Blue Marble_tile.ntx 1234
    // 00000000000000ff" the last space precedes the checksum and the one before it precedes the
    // size; with no earlier space the size starts at 0.
    const size_t sizeStart =
        value.rfind(' ', space - 1) == std::string::npos ? 0 : value.rfind(' ', space - 1) + 1;
    const char* first = value.data() + sizeStart;
    const char* middle = value.data() + space;
    const char* last = value.data() + value.size();
    const auto size = std::from_chars(first, middle, identity.size);
    const auto sum = std::from_chars(middle + 1, last, identity.checksum, 16);
    // Both numbers must be consumed to their last character, so "12x" is refused as a size
    // although from_chars reads 12 from it.
    return size.ec == std::errc() && size.ptr == middle && sum.ec == std::errc() &&
           sum.ptr == last && identity.size >= 0;
}

// The fields of a journal; whether it is whole is told by writing it again.
Journal ParseJournal(const std::vector<std::string>& lines) {
    // ParseIdentity's results are dropped and an unknown state becomes Preparing. Such a journal
    // is written back differently from what was read, and that is how ReadJournal notices.
    Journal journal;
    std::string value;
    if (ValueOf(lines, "state", value) != nullptr) {
        journal.state = value == "committing"     ? CommitState::Committing
                        : value == "rolling back" ? CommitState::RollingBack
                                                  : CommitState::Preparing;
    }
    if (ValueOf(lines, "description", value) != nullptr) {
        ParseIdentity(value, journal.oldDescription);
    }
    if (ValueOf(lines, "texture", value) != nullptr) {
        ParseIdentity(value, journal.oldTexture);
    }
    if (journal.state != CommitState::Preparing) {
        if (ValueOf(lines, "new texture", value) != nullptr) {
            ParseIdentity(value, journal.newTexture);
        }
        if (ValueOf(lines, "new description", value) != nullptr) {
            ParseIdentity(value, journal.newDescription);
        }
    }
    journal.staging = ValueOf(lines, "staging", value) != nullptr;
    return journal;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // A last line without its newline is dropped, so a text cut short yields no half line as a
        // field.
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool ReadSmallFile(const std::string& path, std::string& text) {
    const FileHandle file = OpenRegularFile(path);
    if (!file) {
        return false;
    }
    // Asks for one byte more than allowed: a result of 4097 bytes tells the callers that the file
    // is too long, without reading the rest.
    text.assign(JOURNAL_MAX + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    return true;
}

bool StartsLikeOurs(const std::string& text) {
    // Compares only as much as there is, so an empty file or the first few letters of MAGIC also
    // count as a journal's beginning.
    const size_t length = std::min(text.size(), std::strlen(MAGIC));
    return text.compare(0, length, MAGIC, length) == 0;
}

} // namespace

FileIdentity IdentityOfFile(const std::string& path) {
    FileIdentity identity;
    const FileHandle file = OpenRegularFile(path, &identity.size);
    if (!file) {
        identity.size = PathExists(path) ? -2 : -1; // a folder or device is no file of ours
        return identity;
    }
    // Must come before the first read, as setvbuf may only be called on a stream that has not been
    // used yet.
    std::setvbuf(file.get(), nullptr, _IONBF, 0); // the pieces are read as they are
    uint64_t sum = CHECKSUM_START;
    if (!SampleChecksum(file.get(), identity.size, sum)) {
        identity.checksum = ~sum; // unreadable: like no recorded identity
        identity.size = -2;
        return identity;
    }
    identity.checksum = sum;
    return identity;
}

// Relies on equal stamps meaning equal contents. A file whose stamp cannot be had is read anew on
// each call and not remembered, since there is no key to store it under.
FileIdentity IdentityOfFile(const std::string& path, IdentityCache& cache) {
    FileStamp stamp;
    if (!GetFileStamp(path, stamp)) {
        return IdentityOfFile(path);
    }
    for (const auto& [seen, identity] : cache.known) {
        if (seen == stamp) {
            return identity;
        }
    }
    const FileIdentity identity = IdentityOfFile(path);
    cache.known.emplace_back(stamp, identity);
    return identity;
}

std::string JournalText(const SetFileNames& names, const Journal& journal) {
    const std::string body = JournalBody(names, journal);
    // Covers the body from the magic line to the last field, but not the check line itself.
    const uint64_t check =
        AddToChecksum(CHECKSUM_START, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    return body + "check: " + Hex(check) + "\nend\n";
}

JournalKind ReadJournal(const SetFileNames& names, Journal& journal) {
    if (!PathExists(names.journal)) {
        return JournalKind::None;
    }
    std::string text;
    if (!ReadSmallFile(names.journal, text) || text.size() > JOURNAL_MAX) {
        return JournalKind::Foreign;
    }
    // The first format has no changing fields, so its entire text can be built from the names.
    // This test must come before the general one: a legacy text also starts with MAGIC and would
    // otherwise end up as Damaged.
    const std::string legacy = std::string(MAGIC_V1) + "new texture: " + Title(names.newTexture) +
                               "\nnew description: " + Title(names.newDescription) +
                               "\nold texture: " + Title(names.oldTexture) + "\nend\n";
    if (SameIgnoringAsciiCase(text, legacy)) {
        return JournalKind::Legacy;
    }
    if (!StartsLikeOurs(text)) {
        return JournalKind::Foreign;
    }
    const Journal parsed = ParseJournal(LinesOf(text));
    // One comparison covers missing, reordered, extra and altered lines, a wrong check line and a
    // missing "end". It also ties the journal to this set, because the titles come from names and
    // not from the text.
    if (!SameIgnoringAsciiCase(text, JournalText(names, parsed))) {
        return JournalKind::Damaged;
    }
    // Assigned only here, so the caller's journal keeps its value for the other kinds.
    journal = parsed;
    return JournalKind::Whole;
}

bool LooksLikeOurJournal(const std::string& path) {
    std::string text;
    return ReadSmallFile(path, text) && text.size() <= JOURNAL_MAX && StartsLikeOurs(text);
}

bool WriteJournal(const SetFileNames& names, const SaveFileOps& ops, const Journal& journal,
                  std::string& message) {
    const std::string text = JournalText(names, journal);
    FileHandle file = ops.create(names.newJournal);
    if (!file) {
        message = FailureMessage("cannot write", names.journal);
        return false;
    }
    // The flush precedes the rename so that the journal's name never passes to a text whose bytes
    // have not been sent to disk. A failed write skips the flush, and then the rename below is
    // skipped too.
    const bool written = ops.write(file.get(), text.data(), text.size()) && ops.flush(file.get());
    file.reset(); // closed before it is renamed: Windows renames no open file
    if (!written || !ops.rename(names.newJournal, names.journal) ||
        !ops.flushFolder(names.folder)) {
        // The message is composed before the remove, since a failure there could replace the cause
        // it reports.
        message = FailureMessage("cannot write", names.journal);
        ops.remove(names.newJournal);
        return false;
    }
    return true;
}
