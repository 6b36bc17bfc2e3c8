#pragma once

// renameat2(RENAME_NOREPLACE): moves an entry to a name that must be free,
// atomically. Where the file system refuses the flag (EINVAL: FUSE mounts
// such as bindfs, some NFS and CIFS servers), the name is taken first with an
// entry of our own (O_EXCL, or mkdir for a folder), and the entry is renamed
// onto it: a name someone else holds is never replaced, the same guarantee
// without a check made before the act. 0, or -1 with errno (EEXIST when the
// name is taken).
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to);
