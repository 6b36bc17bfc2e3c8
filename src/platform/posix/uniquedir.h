#pragma once

#include <dirent.h>
#include <memory>

// Owns one open directory stream (and the descriptor under it) and closes it
// on destruction.
struct DirCloser
{
    void operator()(DIR *d) const { ::closedir(d); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;
