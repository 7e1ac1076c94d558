#include "tileset/set_steps.h"

#include "tileset/set_whole.h"

namespace {

// A file that holds what the journal recorded for it.
bool Is(const FileIdentity& now, const FileIdentity& recorded) {
    return recorded.size >= 0 && now == recorded;
}

bool IsFile(const FileIdentity& identity) {
    return identity.size >= 0;
}

struct Choice {
    bool possible = false;
    CommitStep step = CommitStep::Stuck;
    std::string finding; // why not, when not possible
};

Choice Take(CommitStep step) {
    return {true, step, ""};
}

Choice Cannot(std::string finding) {
    return {false, CommitStep::Stuck, std::move(finding)};
}

// Leftovers of a state that the commit has passed: whatever is still there and
// provably the commit's goes, the journal last.
Choice Cleanup(const Journal& journal, const SetOnDisk& disk) {
    if (IsFile(disk.oldTexture) && Is(disk.oldTexture, journal.oldTexture)) {
        return Take(CommitStep::RemoveOldTexture);
    }
    if (IsFile(disk.newTexture) && Is(disk.newTexture, journal.newTexture)) {
        return Take(CommitStep::RemoveNewTexture);
    }
    if (IsFile(disk.newDescription) && Is(disk.newDescription, journal.newDescription)) {
        return Take(CommitStep::RemoveNewDescription);
    }
    if (disk.staging) {
        return Take(CommitStep::RemoveStaging);
    }
    return Take(CommitStep::RemoveJournal);
}

// Committing: the new texture goes to its name, then the new description.
Choice ChooseForward(const SetFileNames& names, const Journal& journal, const SetOnDisk& disk) {
    if (!disk.newDescription.present()) {
        if (!NewSetIsInPlace(journal, disk)) {
            return Cannot("the new files of the save are gone or not whole");
        }
        return Cleanup(journal, disk);
    }
    if (!Is(disk.newDescription, journal.newDescription)) {
        return Cannot(names.newDescription + " is not the description file that the save wrote");
    }
    if (disk.newTexture.present()) {
        if (!Is(disk.newTexture, journal.newTexture)) {
            return Cannot(names.newTexture + " is not the texture file that the save wrote");
        }
        if (disk.oldTexture.present()) { // the old texture has stepped aside
            return disk.texture.present() ? Cannot(names.texture + " is not a file of the save")
                                          : Take(CommitStep::PlaceNewTexture);
        }
        if (journal.oldTexture.present() && Is(disk.texture, journal.oldTexture)) {
            return Take(CommitStep::MoveOldTextureAside);
        }
        // No old texture, or it is gone: only the new set can be whole.
        return disk.texture.present()
                   ? Cannot(names.texture + " is not the texture file that the save replaces")
                   : Take(CommitStep::PlaceNewTexture);
    }
    if (!Is(disk.texture, journal.newTexture)) {
        return Cannot(names.texture + " is not the texture file that the save wrote");
    }
    if (disk.description.present() && !Is(disk.description, journal.oldDescription)) {
        return Cannot(names.description + " is not the description file that the save replaces");
    }
    return Take(CommitStep::PlaceNewDescription);
}

// RollingBack: the old texture goes back to its name, the new files go.
Choice ChooseBackward(const SetFileNames& names, const Journal& journal, const SetOnDisk& disk) {
    if (!disk.newDescription.present() && Is(disk.description, journal.newDescription) &&
        !Is(disk.description, journal.oldDescription)) {
        return Cannot("the new description file has taken its name");
    }
    if (disk.oldTexture.present()) {
        if (!Is(disk.oldTexture, journal.oldTexture)) {
            return Cannot(names.oldTexture + " is not the texture file that the save set aside");
        }
        // Over the new texture, or over one that is not whole: never over a
        // file that could be the set's own.
        if (disk.texture.present() && !Is(disk.texture, journal.newTexture) &&
            TextureFitsDescription(names.texture, names.description)) {
            return Cannot(names.texture + " is not a file of the save");
        }
        return Take(CommitStep::PutOldTextureBack);
    }
    if (journal.oldTexture.present() && !Is(disk.texture, journal.oldTexture)) {
        return Cannot("the texture file that the save set aside is gone");
    }
    if (!journal.oldTexture.present() && IsFile(disk.texture) &&
        Is(disk.texture, journal.newTexture)) {
        return Take(CommitStep::RemovePlacedTexture);
    }
    return Cleanup(journal, disk);
}

// Preparing: nothing has been renamed; the new files go, whatever they hold.
Choice ChoosePreparing(const SetFileNames& names, const SetOnDisk& disk) {
    const FileIdentity* files[] = {&disk.newTexture, &disk.newDescription};
    const std::string* paths[] = {&names.newTexture, &names.newDescription};
    for (int i = 0; i < 2; ++i) {
        if (files[i]->present() && !IsFile(*files[i])) {
            return Cannot(*paths[i] + " is not a file");
        }
    }
    if (disk.newTexture.present()) {
        return Take(CommitStep::RemoveNewTexture);
    }
    if (disk.newDescription.present()) {
        return Take(CommitStep::RemoveNewDescription);
    }
    return Take(disk.staging ? CommitStep::RemoveStaging : CommitStep::RemoveJournal);
}

// A rename that the system did as a link and an unlink, stopped between them,
// leaves one file under two names: the rename is finished, or undone.
bool TwoNamesOfOneFile(const std::string& a, const FileIdentity& aNow, const std::string& b,
                       const FileIdentity& bNow) {
    return IsFile(aNow) && IsFile(bNow) && aNow == bNow && SameFile(a, b);
}

// The file a step renames or removes, and the verb that says it failed.
struct StepTarget {
    const char* verb;
    const std::string& path;
};

StepTarget TargetOf(const SetFileNames& names, CommitStep step) {
    switch (step) {
    case CommitStep::MoveOldTextureAside:
    case CommitStep::PlaceNewTexture:
        return {"cannot replace", names.texture};
    case CommitStep::PlaceNewDescription:
        return {"cannot replace", names.description};
    case CommitStep::PutOldTextureBack:
        return {"cannot put back", names.texture};
    case CommitStep::TurnBack:
    case CommitStep::TurnForward:
        return {"cannot write", names.journal};
    case CommitStep::RemoveOldTexture:
    case CommitStep::UndoMoveAside:
        return {"cannot remove", names.oldTexture};
    case CommitStep::RemovePlacedTexture:
    case CommitStep::FinishMoveAside:
        return {"cannot remove", names.texture};
    case CommitStep::RemoveNewTexture:
    case CommitStep::FinishPlaceTexture:
        return {"cannot remove", names.newTexture};
    case CommitStep::RemoveNewDescription:
    case CommitStep::FinishPlaceDescription:
        return {"cannot remove", names.newDescription};
    case CommitStep::RemoveStaging:
        return {"cannot remove", names.staging};
    case CommitStep::RemoveJournal:
    case CommitStep::Stuck:
        break;
    }
    return {"cannot remove", names.journal};
}

// Does one step; false, with message, when the system refused it.
bool TakeStep(const SetFileNames& names, const SaveFileOps& ops, Journal& journal, CommitStep step,
              std::string& message) {
    const StepTarget target = TargetOf(names, step);
    bool done = false;
    switch (step) {
    case CommitStep::MoveOldTextureAside:
        done = ops.renameNoReplace(names.texture, names.oldTexture);
        break;
    case CommitStep::PlaceNewTexture:
        done = ops.renameNoReplace(names.newTexture, names.texture);
        break;
    case CommitStep::PlaceNewDescription:
        done = journal.oldDescription.present()
                   ? ops.rename(names.newDescription, names.description)
                   : ops.renameNoReplace(names.newDescription, names.description);
        // The renames reach the disk before anything of the old set goes.
        done = done && ops.flushFolder(names.folder);
        break;
    case CommitStep::PutOldTextureBack:
        done = ops.rename(names.oldTexture, names.texture) && ops.flushFolder(names.folder);
        break;
    case CommitStep::TurnBack:
    case CommitStep::TurnForward: {
        Journal turned = journal;
        turned.state =
            step == CommitStep::TurnBack ? CommitState::RollingBack : CommitState::Committing;
        if (!WriteJournal(names, ops, turned, message)) {
            return false;
        }
        journal = turned;
        return true;
    }
    case CommitStep::Stuck:
        break;
    default:
        done = ops.remove(target.path);
        break;
    }
    if (!done) {
        message = FailureMessage(target.verb, target.path);
    }
    return done;
}

} // namespace

SetOnDisk LookAtSet(const SetFileNames& names, IdentityCache& cache) {
    SetOnDisk disk;
    disk.description = IdentityOfFile(names.description, cache);
    disk.texture = IdentityOfFile(names.texture, cache);
    disk.newTexture = IdentityOfFile(names.newTexture, cache);
    disk.newDescription = IdentityOfFile(names.newDescription, cache);
    disk.oldTexture = IdentityOfFile(names.oldTexture, cache);
    disk.staging = PathExists(names.staging);
    return disk;
}

bool NewSetIsInPlace(const Journal& journal, const SetOnDisk& disk) {
    return !disk.newDescription.present() && Is(disk.description, journal.newDescription) &&
           Is(disk.texture, journal.newTexture);
}

ChosenStep ChooseStep(const SetFileNames& names, const Journal& journal, const SetOnDisk& disk,
                      bool mayTurn) {
    if (journal.state == CommitState::Preparing) {
        const Choice choice = ChoosePreparing(names, disk);
        return {choice.step, choice.finding};
    }
    const bool forward = journal.state == CommitState::Committing;
    if (TwoNamesOfOneFile(names.texture, disk.texture, names.oldTexture, disk.oldTexture)) {
        return {forward ? CommitStep::FinishMoveAside : CommitStep::UndoMoveAside, ""};
    }
    if (TwoNamesOfOneFile(names.newTexture, disk.newTexture, names.texture, disk.texture)) {
        return {CommitStep::FinishPlaceTexture, ""};
    }
    if (TwoNamesOfOneFile(names.newDescription, disk.newDescription, names.description,
                          disk.description)) {
        return {CommitStep::FinishPlaceDescription, ""};
    }
    const Choice ahead =
        forward ? ChooseForward(names, journal, disk) : ChooseBackward(names, journal, disk);
    if (ahead.possible || !mayTurn) {
        return {ahead.step, ahead.finding};
    }
    // The way the journal says is closed: the other way, when it is open.
    const Choice other =
        forward ? ChooseBackward(names, journal, disk) : ChooseForward(names, journal, disk);
    if (other.possible) {
        return {forward ? CommitStep::TurnBack : CommitStep::TurnForward, ""};
    }
    return {CommitStep::Stuck, ahead.finding};
}

StepsEnd RunCommitSteps(const SetFileNames& names, const SaveFileOps& ops, Journal& journal,
                        IdentityCache& cache, bool mayTurn, const std::string& messagePrefix,
                        std::string& message, CommitStep& failedStep) {
    // Every step changes what the names hold, and no state leads back to an
    // earlier one; the bound only guards against a file that keeps changing.
    for (int taken = 0; taken < 64; ++taken) {
        const ChosenStep chosen = ChooseStep(names, journal, LookAtSet(names, cache), mayTurn);
        if (chosen.step == CommitStep::Stuck) {
            message = messagePrefix + chosen.finding;
            failedStep = CommitStep::Stuck;
            return StepsEnd::Stuck;
        }
        if (!TakeStep(names, ops, journal, chosen.step, message)) {
            message = messagePrefix + message;
            failedStep = chosen.step;
            return StepsEnd::Failed;
        }
        if (chosen.step == CommitStep::RemoveJournal) {
            return StepsEnd::Ended;
        }
    }
    message = messagePrefix + "the files of the save keep changing";
    failedStep = CommitStep::Stuck;
    return StepsEnd::Stuck;
}
