// Scratch files: copies of tile images that slots keep reading once the files
// they read are replaced (a save onto their set, a make over it). They live in
// the system's temporary folder, named "velmora-scratch-<process id>-<n>.tex",
// until the run that made them ends; those of a run that crashed or was
// killed go at the next start.
#pragma once

#include "fileio/file_io.h"
#include "tileset/set_files.h"

#include <cstddef>
#include <string>

constexpr const char* SCRATCH_FILE_PREFIX = "velmora-scratch-";

// A scratch file being written through ops: created exclusively under the
// next free name of this run, and removed again when destroyed unless kept.
struct ScratchFile {
    const SaveFileOps& ops;
    std::string path; // set once created, so a failed create removes nothing
    FileHandle file;
    bool kept = false;

    explicit ScratchFile(const SaveFileOps& fileOps) : ops(fileOps) {}
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    bool Create();
    bool Write(const void* bytes, size_t size) { return ops.write(file.get(), bytes, size); }
    // Flushes to the disk and closes; false when either failed.
    bool Finish();
    // Slots point into it from now on: it stays until RemoveScratchFiles.
    void Keep();
};

// Creates, exclusively, a new scratch file of this run for images kept by
// others than a save (tileset/slot_image_copies.h); path receives its name.
// RemoveScratchFiles removes it as it removes the saves' own.
FileHandle CreateKeptScratchFile(std::string& path);

// Removes the scratch files that this run has made. Called once at exit:
// slots may point into them until then.
void RemoveScratchFiles();

// Removes the scratch files in the temp folder whose owning process has ended
// (a run that crashed or was killed). Called at start-up.
void RemoveStaleScratchFiles();
