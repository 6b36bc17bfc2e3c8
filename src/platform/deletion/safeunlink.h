#pragma once

#include "platform/deletion/deleteoutcome.h"
#include "platform/deletion/fileidentity.h"
#include "platform/deletion/safeparent.h"

// Removes one listed file for good, with the rules of a plain delete: folders,
// read-only files (no write bit for anyone) and missing files are refused, and
// so is an entry that is no longer the one the scan saw.
DeleteOutcome safeUnlink(const FileIdentity &target);
// The same through a parent that is already open (its leaf set to the file).
DeleteOutcome safeUnlink(const SafeParent &parent, const FileIdentity &target);
// The same with the folders on the way kept open from one file to the next.
DeleteOutcome safeUnlink(ParentCache &parents, const FileIdentity &target);
