/*
 * Splits, joins and rewrites paths purely as text; the file system is not consulted, and ".." is
 * not resolved. Most functions find a position in a view and copy the wanted part into a new
 * string. The joins share PathJoinWithSeparator and the two parent functions share
 * PathGetDirectoryBySeparators, differing only in the separators passed. PathLastComponent and
 * SkipPathPrefix answer pointers into the caller's text, which must outlive them.
 */
#include "core/text/path_utilities.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char PathAppendSeparator = '.';

CoreString ToCoreString(std::string_view text)
{
    return CoreString(text.data(), text.size());
}

CoreString WithSlashes(std::string_view text)
{
    CoreString copy = ToCoreString(text);
    std::replace(copy.begin(), copy.end(), '\\', '/');
    return copy;
}

// Works from the end in three steps: the last character of the name, the separator before it, then
// the last character of the parent. In "a//b/" these are at 3, 2 and 0, which gives "a". A path
// that is empty or only separators has no name and gives an empty text.
CoreString PathGetDirectoryBySeparators(std::string_view path, std::string_view separators)
{
    const size_t nameEnd = path.find_last_not_of(separators);
    if (nameEnd == std::string_view::npos)
        return CoreString();
    const size_t separator = path.find_last_of(separators, nameEnd);
    if (separator == std::string_view::npos)
        return CoreString();
    // At separator 0 the position before it would wrap round to npos and search the whole path,
    // finding the name itself. Having no parent character means the name sits directly under the
    // root, which is written "/" for either kind of separator.
    const size_t parentEnd = separator == 0 ? std::string_view::npos : path.find_last_not_of(separators, separator - 1);
    if (parentEnd == std::string_view::npos)
        return CoreString("/");
    return ToCoreString(path.substr(0, parentEnd + 1));
}

}  // namespace

// ===== Joining =====

CoreString PathJoinWithSeparator(std::string_view a, std::string_view b, char separator)
{
    // The two empty cases must come first, because back and front below need at least one
    // character.
    if (a.empty())
        return ToCoreString(b);
    if (b.empty())
        return ToCoreString(a);
    CoreString joined;
    joined.reserve(a.size() + b.size() + 1);
    joined.append(a);
    // Only the given separator counts: joining "a\" and "b" with '/' still adds a '/'.
    const bool aEnds = a.back() == separator;
    const bool bStarts = b.front() == separator;
    if (aEnds && bStarts)
        b.remove_prefix(1);
    else if (!aEnds && !bStarts)
        joined.push_back(separator);
    joined.append(b);
    return joined;
}

CoreString PathJoin(std::string_view a, std::string_view b)
{
    return PathJoinWithSeparator(a, b, '/');
}

CoreString PathJoinBackslash(std::string_view a, std::string_view b)
{
    return PathJoinWithSeparator(a, b, '\\');
}

CoreString PathAppend(std::string_view a, std::string_view b)
{
    // Without this the result would end in a lone '.'.
    if (b.empty())
        return ToCoreString(a);
    CoreString joined;
    joined.reserve(a.size() + 1 + b.size());
    joined.append(a);
    joined.push_back(PathAppendSeparator);
    joined.append(b);
    return joined;
}

// ===== Splitting =====

CoreString PathGetExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    // The '.' in "a.b/c" belongs to a directory, so that path has no extension. A name such as
    // ".config" counts as all extension, "config".
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return CoreString();
    return ToCoreString(path.substr(dot + 1));
}

CoreString PathDeleteExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    // The same test as in PathGetExtension keeps the two in step. Only the last extension goes:
    // "a.tar.gz" gives "a.tar".
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return ToCoreString(path);
    return ToCoreString(path.substr(0, dot));
}

CoreString PathGetFileName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return ToCoreString(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

CoreString PathGetFileNameWithoutExtension(std::string_view path)
{
    return PathDeleteExtension(PathGetFileName(path));
}

CoreString PathGetDirectory(std::string_view path)
{
    return PathGetDirectoryBySeparators(path, "/");
}

CoreString PathGetDirectoryAnySeparator(std::string_view path)
{
    return PathGetDirectoryBySeparators(path, "\\/");
}

CoreString PathAfterFirstSeparator(std::string_view path)
{
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return CoreString();
    return ToCoreString(path.substr(slash + 1));
}

// count only limits the search; the answer is not ended at count. If the last counted character is
// '/', the answer points just past the counted part.
const char* PathLastComponent(const char* text, size_t count)
{
    const std::string_view view(text, count);
    const size_t slash = view.rfind('/');
    return slash == std::string_view::npos ? text : text + slash + 1;
}

// ===== Rewriting =====

CoreString PathStripSingleLeadingSlash(std::string_view path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        path.remove_prefix(1);
    return ToCoreString(path);
}

CoreString PathRebase(std::string_view path, std::string_view oldBase, std::string_view newBase)
{
    // The replacement is one character for another, so the length of the unconverted oldBase still
    // fits the converted path. "old\a.txt" from "old" to "new" leaves "/a.txt" and gives
    // "new/a.txt".
    const CoreString from = WithSlashes(path);
    const CoreString to = WithSlashes(newBase);
    // Never past the end: a path shorter than the old base has nothing left to keep.
    const std::string_view rest = std::string_view(from).substr(std::min(oldBase.size(), from.size()));
    return PathJoinWithSeparator(to, rest, '/');
}

const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool exact)
{
    const std::string_view text(path);
    const std::string_view wanted(prefix, prefixLength);
    size_t skipped;
    if (exact) {
        // substr shortens itself to what is there, so a path shorter than the prefix simply
        // compares unequal.
        if (text.substr(0, wanted.size()) != wanted)
            return path;
        skipped = wanted.size();
    } else {
        // "data" in "x/data/a" is found at 2, so 6 characters are skipped here and the '/' below,
        // leaving "a".
        const size_t found = text.find(wanted);
        if (found == std::string_view::npos)
            return path;
        skipped = found + wanted.size();
    }
    // Ends at the path's NUL at the latest, as that is no separator.
    while (path[skipped] == '/' || path[skipped] == '\\')
        ++skipped;
    return path + skipped;
}

void PathToBackslashes(CoreString& path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
}

void NormalizePathSeparators(CoreString& path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
}

void BackslashesToSlashes(char* text)
{
    for (; *text != '\0'; ++text) {
        if (*text == '\\')
            *text = '/';
    }
}

bool PathHasOnlyPlainSegments(std::string_view path)
{
    while (true) {
        const size_t slash = path.find('/');
        // Without a further '/', slash is npos and the segment is the whole rest, so the last name
        // is checked before the loop ends. After "a/" the rest is empty, which fails.
        const std::string_view segment = path.substr(0, slash);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        path = path.substr(slash + 1);
    }
}
