// Where a make puts the temporary file of its picture (an interlaced PNG's
// passes, a progressive JPEG's coefficients, a turned JPEG's rows): beside
// the set, as "<description title>.velmora-<process id>.picture.tmp", which
// the next command on the set removes if the make was killed.
#pragma once

#include "texture/picture_reader.h"

#include <string>

// The reader's options for making the set outPath (its description file).
PictureOptions PictureOptionsBeside(const std::string& outPath);
