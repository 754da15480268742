#pragma once
// Engine paths: UTF-8 texts with '/' as the separator. These functions split, join and
// rewrite them. Positions are byte positions and comparisons are byte-wise. Inputs are taken
// by view and never changed, except by the in-place functions, which say so; results are new
// strings with their blocks under Label66.

#include <cstddef>
#include <string_view>

#include "core/containers/core_string.h"

// ===== Joining =====

// a and b with exactly one separator between them; only one separator on each side is
// considered ('x//' and '/y' give 'x//y'). An empty part gives the other part alone.
CoreString PathJoinWithSeparator(std::string_view a, std::string_view b, char separator);
CoreString PathJoin(std::string_view a, std::string_view b);
CoreString PathJoinBackslash(std::string_view a, std::string_view b);
// a, '.', b with no look at separators: adds a file-name suffix. An empty b gives a alone.
CoreString PathAppend(std::string_view a, std::string_view b);

// ===== Splitting =====

// The text after the last '.', or empty when there is none or a '/' follows it.
CoreString PathGetExtension(std::string_view path);
// The path without its last '.' and what follows, when that '.' lies after the last '/'.
CoreString PathDeleteExtension(std::string_view path);
// The text after the last '/'; the whole path when it has none.
CoreString PathGetFileName(std::string_view path);
CoreString PathGetFileNameWithoutExtension(std::string_view path);
// The parent: trailing separators are skipped, then the last name and the separators before
// it are dropped. 'a/b/c' and 'a/b/c/' give 'a/b', 'a//b' gives 'a', '/a' gives '/', 'a'
// gives empty.
CoreString PathGetDirectory(std::string_view path);
// PathGetDirectory with both '/' and '\' as separators.
CoreString PathGetDirectoryAnySeparator(std::string_view path);
// The text after the first '/'; empty when there is none.
CoreString PathAfterFirstSeparator(std::string_view path);
// The part after the last '/' within the first count characters; the whole text when there
// is none. Points into text.
const char* PathLastComponent(const char* text, size_t count);

// ===== Checking =====

// True when every '/'-separated segment is a plain name: not empty, "." or "..". An empty
// path, a leading or trailing '/' and "//" all make an empty segment.
bool PathHasOnlyPlainSegments(std::string_view path);

// ===== Rewriting =====

// Drops one leading '/' unless the path is that one character or starts with '//'.
CoreString PathStripSingleLeadingSlash(std::string_view path);
// newBase joined with what follows oldBase in path ('\' read as '/' in all three). The
// caller promises that path starts with oldBase; the first length(oldBase) bytes are dropped
// unchecked. A path shorter than oldBase gives newBase alone.
CoreString PathRebase(std::string_view path, std::string_view oldBase, std::string_view newBase);
// Skips prefix (prefixLength bytes) at the start of path (exact), or up to the end of its
// first occurrence anywhere in path (not exact), then any '/' or '\' that follow. A path
// without the prefix is answered as it is. Points into path.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool exact);

// In place: every '/' becomes '\'.
void PathToBackslashes(CoreString& path);
// In place: every '\' becomes '/'.
void NormalizePathSeparators(CoreString& path);
void BackslashesToSlashes(char* text);
