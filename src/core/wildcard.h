#pragma once

#include <QStringView>

// Matches a file name (one path component) against a wildcard pattern:
//   "*"  any run of characters, the empty run included
//   "?"  exactly one character
//   letter case is ignored;
//   a final ".*" also matches names without a dot ("*.*" matches every name,
//   "~*.*" matches "~x"); a final "." matches names without a dot ("*.");
//   an empty pattern matches nothing; there are no 8.3 short names, so
//   "*.bak" never matches "x.bakup".
// Allocates nothing; cost is linear in practice (one back-tracking point).
bool wildcardMatch(QStringView pattern, QStringView name);
