#pragma once

#include <cstddef>
#include <string>

// The private name a plain delete gives a file, in the file's own folder,
// for the instant between its move and its removal:
// ".purlox-del-<16 hex digits>.<its own name>". A file left under it by a
// program killed in that instant still tells its own name, and the next walk
// that meets it puts it back (the walk of either program). An empty
// placeholder of no permissions there (norename.h) is removed instead.

// Sets `out` to a new private name for the file named `leaf`; false when the
// name is too long to fit inside one (the caller then deletes without one).
bool makeAsideName(const char *leaf, std::size_t length, std::string &out);

// The file's own name inside `name` (a pointer into it) when `name` is such
// a private name, else null.
const char *ownNameOfAside(const char *name, std::size_t length);
