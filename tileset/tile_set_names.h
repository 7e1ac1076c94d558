// The names of a tile set's files: the description file "<set>_tile.bin" and
// the texture file beside it, which differs only in its extension
// ("<set>_tile.tex"), as the window program pairs them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The file title of a path: what follows its last separator ("/", and on
// Windows also "\").
std::string_view FileTitleOf(std::string_view path);

// folder and name joined by the system's separator (none added after one).
std::string JoinPath(const std::string& folder, const std::string& name);

// The offset just past the dot of the file title's extension (its last dot),
// or path.size() when the title has none.
size_t ExtensionOffset(std::string_view path);

// The texture file of a description file: the path up to and including its
// extension's dot, then "tex" (Earth_tile.bin gives Earth_tile.tex). A title
// without an extension gets "tex" appended, as the window program does.
std::string TexturePathFor(std::string_view descriptionPath);

// The set name of a description file: its title less "_tile.bin"; a title
// that does not end so gives its name without the extension.
std::string TileSetNameOf(std::string_view descriptionPath);
