// Files that a process keeps beside a tile set only while it runs (the
// temporary file of the picture a set is made from) are named
// "<description title>.velmora-<process id>..." in the set's folder, so that
// the next command on the set removes those of a process that was killed.
// A long title is cut, so that such a name stays within 255 bytes.
#pragma once

#include <cstddef>
#include <string>

// Room left after the title: ".velmora-", a 64-bit id's 20 digits and up to
// 16 bytes more (".picture.tmp" and a count).
constexpr size_t SET_TEMPORARY_TAIL_BYTES = 9 + 20 + 16;

// The folder and start of such names beside the set of descriptionPath, up
// to and with ".velmora-": the process id follows.
std::string SetTemporaryPrefix(const std::string& descriptionPath);
