// Finishing or undoing a commit that was cut short, before a set is read or
// written. With a journal of ours, its state says the way and the commit's
// own steps go on from where the files stand (tileset/set_steps.h). Without
// one, nothing is known to be a commit's, so only what the files themselves
// prove is done: an old texture whole for the description goes back where the
// texture is missing or not whole, and new files go only beside a whole file
// of their own kind; anything else stops the recovery, touching nothing.
#include "fileio/file_io.h"
#include "fileio/system_error.h"
#include "tileset/set_commit.h"
#include "tileset/set_steps.h"
#include "tileset/set_temporary.h"
#include "tileset/set_whole.h"
#include "tileset/tile_description.h"
#include "tileset/tile_set_names.h"

#include <utility>
#include <vector>

namespace {

std::string RecoveryPrefix(const SetFileNames& names) {
    return "cannot finish the interrupted save of " + names.description + ": ";
}

// What a recovery without a journal will do, decided before it does any of it.
struct Plan {
    std::vector<std::pair<bool, std::string>> steps; // (rename old texture back, or remove) path
    std::string finding;                             // set when nothing may be done
};

void PlanOldTexture(const SetFileNames& names, bool& textureWhole, Plan& plan) {
    if (!PathExists(names.oldTexture)) {
        return;
    }
    if (!textureWhole && LooksLikeTexture(names.oldTexture) &&
        TextureFitsDescription(names.oldTexture, names.description)) {
        plan.steps.emplace_back(true, names.oldTexture);
        textureWhole = true;
        return;
    }
    plan.finding = textureWhole ? names.oldTexture + " is left from a save beside a whole " +
                                      names.texture + ", and no journal says which is the set's"
                                : names.oldTexture + " is left from a save and does not fit " +
                                      names.description;
}

// A new file goes only when it looks like one of ours and the set is whole
// without it (its texture fits its description): else it may be the only copy
// of what would make the set whole. One that does not look like ours is a
// user's, and stays where it is.
void PlanNewFile(const SetFileNames& names, const std::string& path, bool looksOurs, bool setWhole,
                 Plan& plan) {
    if (!PathExists(path) || !looksOurs || !plan.finding.empty()) {
        return;
    }
    if (setWhole) {
        plan.steps.emplace_back(false, path);
    } else {
        plan.finding = path + " is left from a save, and " + names.texture +
                       " is missing or does not fit " + names.description;
    }
}

bool RecoverWithoutJournal(const SetFileNames& names, const SaveFileOps& ops, bool damagedJournal,
                           std::string& message) {
    Plan plan;
    bool textureWhole = TextureFitsDescription(names.texture, names.description);
    PlanOldTexture(names, textureWhole, plan);
    PlanNewFile(names, names.newTexture, LooksLikeTexture(names.newTexture), textureWhole, plan);
    PlanNewFile(names, names.newDescription, LooksLikeDescription(names.newDescription),
                textureWhole, plan);
    if (damagedJournal && plan.finding.empty()) {
        // The journal was this program's: so was a staging file beside it.
        if (PathExists(names.staging) && LooksLikeTexture(names.staging)) {
            plan.steps.emplace_back(false, names.staging);
        }
        plan.steps.emplace_back(false, names.journal);
    }
    if (!plan.finding.empty()) {
        message = RecoveryPrefix(names) + plan.finding;
        return false;
    }
    for (const auto& [putBack, path] : plan.steps) {
        const bool done = putBack ? ops.rename(path, names.texture) && ops.flushFolder(names.folder)
                                  : ops.remove(path);
        if (!done) {
            message = RecoveryPrefix(names) +
                      FailureMessage(putBack ? "cannot put back" : "cannot remove",
                                     putBack ? names.texture : path);
            return false;
        }
    }
    return true;
}

// A journal of the first format had no state and no identities; it was
// written only once both new files were whole and flushed, and its commit
// went forward. The files it names are taken as they are, when they fit.
bool JournalOfFirstFormat(const SetFileNames& names, Journal& journal) {
    IdentityCache cache;
    const SetOnDisk disk = LookAtSet(names, cache);
    const bool descriptionRenamed = !disk.newDescription.present();
    const bool textureRenamed = !disk.newTexture.present();
    const std::string& newDescription =
        descriptionRenamed ? names.description : names.newDescription;
    const std::string& newTexture = textureRenamed ? names.texture : names.newTexture;
    if (DescribedImageCount(newDescription) < 0 ||
        !TextureFitsDescription(newTexture, newDescription)) {
        return false;
    }
    journal = Journal{};
    journal.state = CommitState::Committing;
    journal.newDescription = descriptionRenamed ? disk.description : disk.newDescription;
    journal.newTexture = textureRenamed ? disk.texture : disk.newTexture;
    journal.oldDescription = descriptionRenamed ? FileIdentity{} : disk.description;
    journal.oldTexture = disk.oldTexture.present() ? disk.oldTexture
                         : textureRenamed          ? FileIdentity{}
                                                   : disk.texture;
    return true;
}

} // namespace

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
    Journal journal;
    JournalKind kind = ReadJournal(names, journal);
    // A rewrite of the journal that was cut short: the journal says the state.
    if (PathExists(names.newJournal) && LooksLikeOurJournal(names.newJournal) &&
        !ops.remove(names.newJournal)) {
        message = RecoveryPrefix(names) + FailureMessage("cannot remove", names.newJournal);
        return false;
    }
    if (kind == JournalKind::Legacy && !JournalOfFirstFormat(names, journal)) {
        kind = JournalKind::Damaged;
    }
    switch (kind) {
    case JournalKind::None:
    case JournalKind::Damaged:
        return RecoverWithoutJournal(names, ops, kind == JournalKind::Damaged, message);
    case JournalKind::Foreign:
        message =
            RecoveryPrefix(names) + names.journal + " is not a journal that this program wrote";
        return false;
    case JournalKind::Legacy:
    case JournalKind::Whole:
        break;
    }
    CommitStep failed = CommitStep::Stuck;
    IdentityCache cache;
    return RunCommitSteps(names, ops, journal, cache, true, RecoveryPrefix(names), message,
                          failed) == StepsEnd::Ended;
}

bool SetIsMidCommit(const SetFileNames& names) {
    Journal journal;
    const JournalKind kind = ReadJournal(names, journal);
    return kind == JournalKind::Legacy ||
           (kind == JournalKind::Whole && journal.state != CommitState::Preparing);
}

bool RecoverTileSetWith(const std::string& descriptionPath, const SaveFileOps& ops,
                        std::string& message) {
    message.clear();
    const SetFileNames names = SetFileNamesFor(SetBasePathAsOnDisk(SetBasePathOf(descriptionPath)));
    // The staging files that an older make named after its process, and the
    // temporary files of the pictures that makes read (their title cut when long).
    const std::string ownPrefix = std::string(FileTitleOf(names.description)) + ".velmora-";
    const std::string cutPrefix(FileTitleOf(SetTemporaryPrefix(names.description)));
    RemoveFilesOfEndedProcesses(names.folder, ownPrefix);
    if (cutPrefix != ownPrefix) {
        RemoveFilesOfEndedProcesses(names.folder, cutPrefix);
    }
    Journal journal;
    const JournalKind kind = ReadJournal(names, journal);
    FileLock lock;
    if (kind == JournalKind::None ||
        (kind == JournalKind::Whole && journal.state == CommitState::Preparing)) {
        const bool leftovers = kind != JournalKind::None || PathExists(names.newTexture) ||
                               PathExists(names.newDescription) || PathExists(names.oldTexture) ||
                               PathExists(names.newJournal) || PathExists(names.lock);
        // A writer that holds the lock is still writing its new files, or has
        // not begun: the old set is whole meanwhile.
        if (!leftovers || !LockFile(names.lock, 0, lock)) {
            return true;
        }
        return RecoverSetUnderLock(names, ops, message);
    }
    // A commit is renaming, or died doing so: it is ended before the set is
    // read. A live one takes a moment, so it is waited for.
    bool busy = false;
    if (!LockSet(names, lock, message, busy)) {
        if (!busy) {
            message = RecoveryPrefix(names) + message;
        }
        return false;
    }
    return RecoverSetUnderLock(names, ops, message);
}

bool RecoverTileSet(const std::string& descriptionPath, std::string& message) {
    return RecoverTileSetWith(descriptionPath, SaveFileOps{}, message);
}

bool ReadSetConsistently(const std::string& descriptionPath, const std::string& texturePath,
                         const std::function<bool()>& read, FileStamp& textureStamp) {
    const SetFileNames names = SetFileNamesFor(SetBasePathOf(descriptionPath));
    for (int attempt = 0; attempt < 3; ++attempt) {
        FileStamp description;
        GetFileStamp(texturePath, textureStamp);
        GetFileStamp(descriptionPath, description);
        if (!read()) {
            return false;
        }
        // A commit renames the texture first and the description last, with
        // its journal saying so throughout: names that hold what they held
        // before, with no commit renaming now, were read as one set.
        const bool midCommit = SetIsMidCommit(names);
        FileStamp textureNow;
        FileStamp descriptionNow;
        GetFileStamp(texturePath, textureNow);
        GetFileStamp(descriptionPath, descriptionNow);
        if (!midCommit && textureNow == textureStamp && descriptionNow == description) {
            return true;
        }
        std::string ignored;
        RecoverTileSet(descriptionPath, ignored);
    }
    return false;
}
