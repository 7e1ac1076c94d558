// The steps of a set's commit, shared by the writer and by whoever finishes or
// undoes its commit later. Each step is chosen from the journal's state and
// from what each of the set's names holds now (by identity), so that a writer
// and a recovery stopped after any step go on from exactly there.
#pragma once

#include "tileset/set_files.h"
#include "tileset/set_journal.h"

#include <string>

// What each name of the set and of its commit holds now.
struct SetOnDisk {
    FileIdentity description;
    FileIdentity texture;
    FileIdentity newTexture;
    FileIdentity newDescription;
    FileIdentity oldTexture;
    bool staging = false;
};

SetOnDisk LookAtSet(const SetFileNames& names, IdentityCache& cache);

enum class CommitStep : uint8_t {
    MoveOldTextureAside, // texture -> old texture: the set has no texture for a moment
    PlaceNewTexture,     // new texture -> texture
    PlaceNewDescription, // new description -> description: the new set is in place
    RemoveOldTexture,    // the old texture goes
    TurnBack,            // the journal says RollingBack: forward cannot go on
    TurnForward,         // the journal says Committing: back cannot go on, forward can
    PutOldTextureBack,   // old texture -> texture, over the new one
    RemovePlacedTexture, // the new texture goes from the set's name (the set had none)
    RemoveNewTexture,    // new texture goes
    RemoveNewDescription,
    RemoveStaging,
    FinishMoveAside,    // a rename done as link and unlink stopped between them:
    FinishPlaceTexture, // the first name of the file goes
    FinishPlaceDescription,
    UndoMoveAside, // the same, rolling back: the second name goes
    RemoveJournal, // the commit has ended
    Stuck,         // the names hold something no commit leaves: nothing is touched
};

struct ChosenStep {
    CommitStep step = CommitStep::Stuck;
    std::string finding; // for Stuck: what was found, for the user
};

// The next step from the journal's state. mayTurn: when the way the state says
// is closed (a new file is gone or not whole, the old texture is gone), the
// journal turns to the other way if that is open; else the commit is Stuck.
ChosenStep ChooseStep(const SetFileNames& names, const Journal& journal, const SetOnDisk& disk,
                      bool mayTurn);

// How a run of steps ended.
enum class StepsEnd : uint8_t {
    Ended,  // the journal is gone: the commit is over
    Failed, // a step failed: message names it; the journal says where things stand
    Stuck,  // the names hold what no commit leaves: message says what; nothing touched
};

// Takes steps from the journal's state until the commit has ended (journal
// follows the state written: it ended forward when it says Committing).
// failedStep receives the step that failed, or Stuck. messagePrefix goes
// before every message ("cannot finish the interrupted save of X: " for a
// recovery, "" for the writer).
StepsEnd RunCommitSteps(const SetFileNames& names, const SaveFileOps& ops, Journal& journal,
                        IdentityCache& cache, bool mayTurn, const std::string& messagePrefix,
                        std::string& message, CommitStep& failedStep);

// The recovery of a set whose lock the caller holds (tileset/set_recovery.cpp).
bool RecoverSetUnderLock(const SetFileNames& names, const SaveFileOps& ops, std::string& message);

// Takes the set's lock, waiting up to SET_LOCK_WAIT_MS. False, with message
// saying why, when another program keeps it (busy) or it cannot be made.
bool LockSet(const SetFileNames& names, FileLock& lock, std::string& message, bool& busy);

// True once the new description has taken its name: the commit can only go
// forward from there.
bool NewSetIsInPlace(const Journal& journal, const SetOnDisk& disk);
