#include "tileset/set_commit.h"

#include "fileio/file_problems.h"
#include "fileio/system_error.h"
#include "tileset/set_steps.h"

namespace {

// The set's file that a commit file becomes, for the messages.
const std::string& SetNameOf(const SetCommit& commit, const CommitFile& file) {
    if (&file == &commit.texture) {
        return commit.names.texture;
    }
    if (&file == &commit.description) {
        return commit.names.description;
    }
    return commit.names.staging;
}

// The set's own names must be files that a rename may replace; without
// replaceExisting they must not be there at all.
CommitResult CheckTargets(const SetFileNames& names, bool replaceExisting, std::string& message) {
    if (names.description.size() > SAVE_PATH_MAX) {
        message = "cannot write " + names.description + ": a set's path may hold at most " +
                  std::to_string(SAVE_PATH_MAX) + " characters";
        return CommitResult::Failed;
    }
    for (const std::string* path : {&names.texture, &names.description}) {
        if (!replaceExisting && PathExists(*path)) {
            message = *path + " exists already";
            return CommitResult::Exists;
        }
        if (!CanReplaceFile(*path)) {
            message = CannotReplaceMessage(*path);
            return CommitResult::Failed;
        }
    }
    return CommitResult::Begun;
}

// After recovery, a name of the commit that is still taken holds a file that
// is not provably a commit's: it is the user's, and stays.
bool CheckNamesFree(const SetFileNames& names, std::string& message) {
    for (const std::string* path : {&names.newTexture, &names.newDescription, &names.oldTexture,
                                    &names.newJournal, &names.staging}) {
        if (PathExists(*path)) {
            message = "cannot write " + names.description + ": " + *path +
                      " is in the way, and is not a file of this program's";
            return false;
        }
    }
    return true;
}

bool CreateCommitFile(SetCommit& commit, CommitFile& file, const std::string& path,
                      std::string& message) {
    file.file = commit.ops.create(path);
    if (!file.file) {
        message = FailureMessage("cannot write", SetNameOf(commit, file));
        return false;
    }
    file.path = path;
    return true;
}

bool FinishCommitFile(SetCommit& commit, CommitFile& file, std::string& message) {
    if (!file.file) {
        return true;
    }
    const bool flushed = commit.ops.flush(file.file.get());
    file.file.reset();
    if (!flushed) {
        message = FailureMessage("cannot write", SetNameOf(commit, file));
    }
    return flushed;
}

// A step forward failed before the new set was whole: the old set goes back.
// When not even the journal can say so, the new texture goes, so that whoever
// comes next cannot go forward and puts the old set back. What could not be
// done now, the next touch does.
void RollBack(SetCommit& commit, IdentityCache& cache) {
    const SetFileNames& names = commit.names;
    Journal back = commit.journal;
    back.state = CommitState::RollingBack;
    std::string ignored;
    CommitStep failed = CommitStep::Stuck;
    if (WriteJournal(names, commit.ops, back, ignored)) {
        commit.journal = back;
        RunCommitSteps(names, commit.ops, commit.journal, cache, false, "", ignored, failed);
        return;
    }
    // Never the only copy of the old texture: the placed new one goes only
    // while the old one is safe aside (or there was none).
    const SetOnDisk disk = LookAtSet(names, cache);
    const Journal& journal = commit.journal;
    const bool oldSafe = !journal.oldTexture.present() || disk.oldTexture == journal.oldTexture;
    if (disk.texture == journal.newTexture && oldSafe) {
        commit.ops.remove(names.texture);
    } else if (disk.newTexture == journal.newTexture) {
        commit.ops.remove(names.newTexture);
    }
}

} // namespace

SetCommit::~SetCommit() {
    AbandonSetCommit(*this);
}

CommitResult BeginSetCommit(SetCommit& commit, const std::string& basePath, const SaveFileOps& ops,
                            bool replaceExisting, bool staging, std::string& message) {
    commit.names = SetFileNamesFor(SetBasePathAsOnDisk(basePath));
    commit.ops = ops;
    commit.replaceExisting = replaceExisting;
    const SetFileNames& names = commit.names;
    const CommitResult targets = CheckTargets(names, replaceExisting, message);
    if (targets != CommitResult::Begun) {
        return targets;
    }
    bool busy = false;
    if (!LockSet(names, commit.lock, message, busy)) {
        return busy ? CommitResult::Busy : CommitResult::Failed;
    }
    if (!RecoverSetUnderLock(names, ops, message)) {
        return CommitResult::Failed;
    }
    if (!replaceExisting && (PathExists(names.texture) || PathExists(names.description))) {
        message =
            (PathExists(names.texture) ? names.texture : names.description) + " exists already";
        return CommitResult::Exists;
    }
    if (!CheckNamesFree(names, message)) {
        return CommitResult::Failed;
    }
    commit.journal = Journal{};
    commit.journal.staging = staging;
    if (!WriteJournal(names, ops, commit.journal, message)) {
        return CommitResult::Failed;
    }
    commit.journalWritten = true;
    return CommitResult::Begun;
}

bool CreateCommitFiles(SetCommit& commit, std::string& message) {
    const SetFileNames& names = commit.names;
    const std::pair<CommitFile*, const std::string*> files[] = {
        {&commit.texture, &names.newTexture},
        {&commit.description, &names.newDescription},
        {&commit.staging, commit.journal.staging ? &names.staging : nullptr}};
    for (const auto& [file, path] : files) {
        if (path != nullptr && file->path.empty() &&
            !CreateCommitFile(commit, *file, *path, message)) {
            AbandonSetCommit(commit);
            return false;
        }
    }
    return true;
}

bool CloseCommitFile(SetCommit& commit, CommitFile& file, std::string& message) {
    if (std::fclose(file.file.release()) != 0) {
        RecordFileError();
        message = FailureMessage("cannot write", SetNameOf(commit, file));
        return false;
    }
    return true;
}

bool WriteCommitFile(SetCommit& commit, CommitFile& file, const void* bytes, size_t size,
                     std::string& message) {
    if (!commit.ops.write(file.file.get(), bytes, size)) {
        message = FailureMessage("cannot write", SetNameOf(commit, file));
        return false;
    }
    return true;
}

CommitResult EndSetCommit(SetCommit& commit, std::string& message) {
    const SetFileNames& names = commit.names;
    if (!FinishCommitFile(commit, commit.texture, message) ||
        !FinishCommitFile(commit, commit.description, message) ||
        !FinishCommitFile(commit, commit.staging, message)) {
        AbandonSetCommit(commit);
        return CommitResult::Failed;
    }
    Journal journal = commit.journal;
    journal.state = CommitState::Committing;
    IdentityCache cache;
    journal.oldDescription = IdentityOfFile(names.description, cache);
    journal.oldTexture = IdentityOfFile(names.texture, cache);
    journal.newTexture = IdentityOfFile(names.newTexture, cache);
    journal.newDescription = IdentityOfFile(names.newDescription, cache);
    if (!commit.replaceExisting &&
        (journal.oldTexture.present() || journal.oldDescription.present())) {
        message =
            (journal.oldTexture.present() ? names.texture : names.description) + " exists already";
        AbandonSetCommit(commit);
        return CommitResult::Exists;
    }
    // The commit point: from here on the journal knows every file.
    if (!WriteJournal(names, commit.ops, journal, message)) {
        AbandonSetCommit(commit);
        return CommitResult::Failed;
    }
    commit.journal = journal;
    commit.ended = true; // from here on the journal says what is left to do
    CommitStep failed = CommitStep::Stuck;
    const StepsEnd end =
        RunCommitSteps(names, commit.ops, commit.journal, cache, false, "", message, failed);
    const FileErrorKind cause = LastFileError();
    if (end == StepsEnd::Ended || NewSetIsInPlace(commit.journal, LookAtSet(names, cache))) {
        // In place: a leftover that could not go goes at the next touch.
        message.clear();
        return CommitResult::Committed;
    }
    const bool exists =
        !commit.replaceExisting && cause == FileErrorKind::Exists &&
        (failed == CommitStep::PlaceNewTexture || failed == CommitStep::PlaceNewDescription);
    if (exists) {
        message = (failed == CommitStep::PlaceNewTexture ? names.texture : names.description) +
                  " exists already";
    }
    RollBack(commit, cache);
    return exists ? CommitResult::Exists : CommitResult::Failed;
}

void AbandonSetCommit(SetCommit& commit) {
    if (commit.ended) {
        return;
    }
    commit.ended = true;
    bool removed = true;
    for (CommitFile* file : {&commit.texture, &commit.description, &commit.staging}) {
        file->file.reset(); // Windows removes no open file
        if (!file->path.empty()) {
            removed = commit.ops.remove(file->path) && removed;
        }
    }
    // The journal last: a stop before leaves files that it names.
    if (commit.journalWritten && removed) {
        commit.ops.remove(commit.names.journal);
    }
}
