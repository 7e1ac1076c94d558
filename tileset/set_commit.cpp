#include "tileset/set_commit.h"

#include "fileio/system_error.h"
#include "tileset/tile_set_names.h"

#include <cctype>

namespace {

// The journal names its files by title only, so that a set moved to another
// folder with its journal still recovers.
std::string JournalText(const SetFileNames& names) {
    return "Velmora Tile Manager commit 1\n"
           "new texture: " +
           std::string(FileTitleOf(names.newTexture)) +
           "\n"
           "new description: " +
           std::string(FileTitleOf(names.newDescription)) +
           "\n"
           "old texture: " +
           std::string(FileTitleOf(names.oldTexture)) + "\nend\n";
}

// A longer file is no journal of ours; this bounds what is read.
constexpr size_t JOURNAL_MAX = 4096;

enum class JournalState {
    Whole,   // written and flushed: the commit had reached its commit point
    Partial, // cut short while it was written: nothing had been renamed yet
    Foreign, // not what this program writes for this set
};

bool SameIgnoringAsciiCase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
}

// Names are compared without ASCII case: on Windows one set answers to
// several spellings of its base path.
JournalState ReadJournal(const SetFileNames& names) {
    const std::string expected = JournalText(names);
    const FileHandle file = OpenRegularFile(names.journal);
    if (!file) {
        return JournalState::Foreign;
    }
    std::string text(JOURNAL_MAX + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (text.size() > expected.size()) {
        return JournalState::Foreign;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        if (!SameIgnoringAsciiCase(text[i], expected[i])) {
            return JournalState::Foreign;
        }
    }
    return text.size() == expected.size() ? JournalState::Whole : JournalState::Partial;
}

bool WriteJournal(const SetFileNames& names, const SaveFileOps& ops, std::string& message) {
    const std::string text = JournalText(names);
    FileHandle file = ops.create(names.journal);
    if (!file) {
        message = FailureMessage("cannot write", names.journal);
        return false;
    }
    if (!ops.write(file.get(), text.data(), text.size()) || !ops.flush(file.get())) {
        message = FailureMessage("cannot write", names.journal);
        file.reset(); // Windows removes no open file
        ops.remove(names.journal);
        return false;
    }
    return true;
}

// Removes path when it exists; false, with message, when it stays.
bool RemoveLeftover(const SaveFileOps& ops, const std::string& path, const std::string& set,
                    std::string& message) {
    if (PathExists(path) && !ops.remove(path)) {
        message = FailureMessage(
            ("cannot finish the interrupted save of " + set + ": cannot remove").c_str(), path);
        return false;
    }
    return true;
}

// A whole journal: every step that the commit had not done yet is done now.
bool FinishCommit(const SetFileNames& names, const SaveFileOps& ops, std::string& message) {
    const std::string prefix = "cannot finish the interrupted save of " + names.description + ":";
    if (PathExists(names.newDescription)) {
        if (PathExists(names.newTexture)) {
            if (PathExists(names.texture) && !PathExists(names.oldTexture) &&
                !ops.renameNoReplace(names.texture, names.oldTexture)) {
                message = FailureMessage((prefix + " cannot move").c_str(), names.texture);
                return false;
            }
            if (!ops.rename(names.newTexture, names.texture)) {
                message = FailureMessage((prefix + " cannot replace").c_str(), names.texture);
                return false;
            }
        }
        if (!ops.rename(names.newDescription, names.description)) {
            message = FailureMessage((prefix + " cannot replace").c_str(), names.description);
            return false;
        }
    }
    for (const std::string* path : {&names.oldTexture, &names.newTexture, &names.journal}) {
        if (!RemoveLeftover(ops, *path, names.description, message)) {
            return false;
        }
    }
    return true;
}

// How far a commit got with its renames.
enum class CommitStage { Journal, OldAside, NewTextureInPlace };

// Puts the old set back after a commit failed between its first and last
// rename. False when the system refuses that too: the journal then stays, and
// the next touch finishes the commit instead.
bool UndoCommit(const SetFileNames& names, const SaveFileOps& ops, bool hadTexture,
                CommitStage stage) {
    switch (stage) {
    case CommitStage::Journal:
        return true;
    case CommitStage::OldAside:
        return ops.rename(names.oldTexture, names.texture);
    case CommitStage::NewTextureInPlace:
        return hadTexture ? ops.rename(names.oldTexture, names.texture) : ops.remove(names.texture);
    }
    return false;
}

// Removes the journal and the new files once the old set is whole again.
void AbandonCommit(const SetFileNames& names, const SaveFileOps& ops) {
    ops.remove(names.journal);
    ops.remove(names.newTexture);
    ops.remove(names.newDescription);
}

} // namespace

std::string FailureMessage(const char* verb, const std::string& path) {
    const std::string cause = LastFileErrorText();
    return std::string(verb) + " " + path + (cause.empty() ? "" : ": " + cause);
}

SetFileNames SetFileNamesFor(const std::string& basePath) {
    return {basePath + "bin", basePath + "tex", basePath + "ntx", basePath + "nbn",
            basePath + "otx", basePath + "jnl", basePath + "lck"};
}

std::string SetBasePathOf(const std::string& descriptionPath) {
    return descriptionPath.substr(0, ExtensionOffset(descriptionPath));
}

std::string SetBusyMessage(const SetFileNames& names) {
    return names.description + " is being written by another program";
}

bool LockSet(const SetFileNames& names, FileLock& lock, std::string& message, bool& busy) {
    busy = false;
    if (LockFile(names.lock, SET_LOCK_WAIT_MS, lock)) {
        return true;
    }
    busy = LastFileError() == FileErrorKind::InUse;
    message = busy ? SetBusyMessage(names) : FailureMessage("cannot write", names.description);
    return false;
}

bool RecoverSetUnderLock(const SetFileNames& names, const SaveFileOps& ops, std::string& message) {
    if (PathExists(names.journal)) {
        switch (ReadJournal(names)) {
        case JournalState::Whole:
            return FinishCommit(names, ops, message);
        case JournalState::Partial:
            break; // nothing was renamed: the new files go
        case JournalState::Foreign:
            message = "cannot finish the interrupted save of " + names.description + ": " +
                      names.journal + " is not a journal that this program wrote";
            return false;
        }
    }
    // A writer that died before its commit point left only its new files; a
    // backup is kept only while a whole journal names it.
    for (const std::string* path :
         {&names.newTexture, &names.newDescription, &names.oldTexture, &names.journal}) {
        if (!RemoveLeftover(ops, *path, names.description, message)) {
            return false;
        }
    }
    return true;
}

CommitResult CommitSetFiles(const SetFileNames& names, const SaveFileOps& ops, bool replaceExisting,
                            std::string& message) {
    const bool hadTexture = PathExists(names.texture);
    if (!replaceExisting && (hadTexture || PathExists(names.description))) {
        message = (hadTexture ? names.texture : names.description) + " exists already";
        ops.remove(names.newTexture);
        ops.remove(names.newDescription);
        return CommitResult::Exists;
    }
    if (!WriteJournal(names, ops, message)) {
        ops.remove(names.newTexture);
        ops.remove(names.newDescription);
        return CommitResult::Failed;
    }
    // Past the journal every failure is undone, or else left for the next touch.
    CommitStage stage = CommitStage::Journal;
    const std::string* failedName = &names.texture;
    if (hadTexture && !ops.renameNoReplace(names.texture, names.oldTexture)) {
        failedName = &names.texture;
    } else {
        stage = hadTexture ? CommitStage::OldAside : CommitStage::Journal;
        if (ops.renameNoReplace(names.newTexture, names.texture)) {
            stage = CommitStage::NewTextureInPlace;
            failedName = &names.description;
            const bool renamed = replaceExisting
                                     ? ops.rename(names.newDescription, names.description)
                                     : ops.renameNoReplace(names.newDescription, names.description);
            if (renamed) {
                // Committed. A backup or journal that stays goes at the next touch.
                if (!hadTexture || ops.remove(names.oldTexture)) {
                    ops.remove(names.journal);
                }
                return CommitResult::Committed;
            }
        }
    }
    const CommitResult failure = !replaceExisting && LastFileError() == FileErrorKind::Exists
                                     ? CommitResult::Exists
                                     : CommitResult::Failed;
    message = failure == CommitResult::Exists ? *failedName + " exists already"
                                              : FailureMessage("cannot replace", *failedName);
    if (UndoCommit(names, ops, hadTexture, stage)) {
        AbandonCommit(names, ops);
    }
    return failure;
}

bool RecoverTileSet(const std::string& descriptionPath, std::string& message) {
    message.clear();
    const SetFileNames names = SetFileNamesFor(SetBasePathOf(descriptionPath));
    FileLock lock;
    if (PathExists(names.journal)) {
        // A commit is renaming, or died doing so: it is finished before the
        // set is read. A live one takes a moment, so it is waited for.
        bool busy = false;
        if (!LockSet(names, lock, message, busy)) {
            if (!busy) {
                message =
                    "cannot finish the interrupted save of " + names.description + ": " + message;
            }
            return false;
        }
        return RecoverSetUnderLock(names, SaveFileOps{}, message);
    }
    if (!PathExists(names.newTexture) && !PathExists(names.newDescription) &&
        !PathExists(names.lock)) {
        return true; // the usual case
    }
    // New files without a journal: a writer at work, which holds the lock and
    // leaves the old set whole until its journal is written, or one that died
    // and left them (and its lock file) behind.
    if (!LockFile(names.lock, 0, lock)) {
        return true;
    }
    return RecoverSetUnderLock(names, SaveFileOps{}, message);
}
