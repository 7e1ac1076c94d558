// What is wrong with a path that could not be read or replaced, in words for
// a message to the user: the same words wherever a file fails.
#pragma once

#include <string>

// "cannot read P: no such file", "cannot read P: it is a symbolic link that
// leads to no file" (its target missing, or a loop), "P is a folder, not a
// file", "P is not a regular file", or "cannot read P".
std::string UnreadableFileMessage(const std::string& path);

// "cannot replace P: it is a folder", "...: it is not a regular file" (a FIFO,
// a device), "...: it is read-only", or "cannot replace P".
std::string CannotReplaceMessage(const std::string& path);
