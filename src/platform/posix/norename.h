#pragma once

struct stat;

// renameat2(RENAME_NOREPLACE): moves an entry to a name that must be free,
// atomically. Where the file system refuses the flag (EINVAL: FUSE mounts
// such as bindfs, some NFS and CIFS servers), the name is taken first with an
// entry of our own (O_EXCL, or mkdir for a folder), and the entry is renamed
// onto it: a name someone else holds is never replaced, the same guarantee
// without a check made before the act. 0, or -1 with errno (EEXIST when the
// name is taken).
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to);

// The same for an entry of a folder no one else can change (a trash's files/,
// the user's own). Where RENAME_NOREPLACE is refused, a file that is not a
// folder is linked at `to` (link(2) never replaces a name) and its old name
// removed after, so a kill between the two leaves the file under both names
// and never an empty placeholder at `to`; a later move of the same entry
// finds it at `to` already (same inode) and only removes the old name. A
// folder, or a file system that makes no links, takes the placeholder route
// above. Not for a folder others may write in: a file swapped in at the old
// name between the link and the unlink would lose its name.
int renameFromPrivate(int fromDir, const char *from, int toDir, const char *to);

// True for what a file's placeholder looks like: an empty regular file with
// no permission bits and one link. A program killed between taking the name
// and the rename leaves one behind; it holds nothing of anyone's, so whoever
// meets it where a moved file was expected removes it instead of taking it
// for the file (an empty file of no permissions that was itself being moved
// looks the same, and is removed all the same: it held nothing either).
bool isHeldName(const struct stat &st);
