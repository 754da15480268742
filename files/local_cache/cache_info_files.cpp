/*
 * Converts the cache's information files between text and values. An entry's file holds one item
 * per line: a negative number, the time, the name count, then the names; a folder's file holds the
 * expiration, a number of at least 1 and the oldest time. Reading goes from ReadInfoText through
 * SplitLines to a parser, writing from a Format function to WriteInfoText. Each Format function
 * and its parser must change together.
 */
#include "files/local_cache/cache_info_files.h"

#include <ctime>

#include "core/text/format_string.h"
#include "files/file_system.h"
#include "files/file_system_handler.h"

namespace {

using Lines = std::vector<std::string_view, StlAllocator<std::string_view, LabelTempThread>>;

// The non-empty pieces between newline bytes; never more pieces than the text has bytes.
Lines SplitLines(std::string_view text)
{
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > start)
            lines.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

// Leading optional sign and decimal digits, saturating; anything else reads as 0.
int64_t ParseNumber(std::string_view line)
{
    size_t at = 0;
    bool negative = false;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) {
        negative = line[at] == '-';
        ++at;
    }
    int64_t value = 0;
    constexpr int64_t Limit = INT64_MAX / 10;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        const int64_t digit = line[at] - '0';
        // Tests before multiplying, so nothing overflows: 9223372036854775807 reads exactly, one
        // more gives INT64_MAX, and further digits leave it there. "12x" reads as 12.
        value = value > Limit || (value == Limit && digit > INT64_MAX % 10) ? INT64_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

CoreString InfoPath(std::string_view folder)
{
    CoreString path(folder);
    path += '/';
    path += CacheInfoFileName;
    return path;
}

bool ReadInfoText(std::string_view folder, CoreString& text)
{
    const CoreString path = InfoPath(folder);
    // Checked before reading, so an oversized file is never loaded.
    if (FileSystem::GetFileSize(path.c_str()) > CacheInfoFileMaxSize)
        return false;
    return FileSystem::ReadAllBytes(text, path.c_str());
}

uint64_t WriteInfoText(std::string_view folder, const CoreString& text)
{
    const CoreString path = InfoPath(folder);
    if (!FileSystem::WriteAllBytes(text.data(), text.size(), path.c_str()))
        return 0;
    // The answer is ignored: the text is already written, and the native handler refuses these two
    // bits.
    FileSystem::SetAttributes(path.c_str(), FileAttributeHidden | FileAttributeTemporary,
                              FileAttributeHidden | FileAttributeTemporary);
    return text.size();
}

}  // namespace

// Whole seconds, the unit of the expiration delays.
int64_t CacheNow() { return static_cast<int64_t>(std::time(nullptr)); }

// The lines -1, 500, 2, a.bin, b.bin give time 500 and two names. time may already be stored when
// the answer is false, so callers must not use it then.
bool ParseEntryInfo(std::string_view text, int64_t* time, CacheNameList* names)
{
    const Lines lines = SplitLines(text);
    if (lines.empty() || ParseNumber(lines[0]) >= 0 || lines.size() < 2)
        return false;
    if (time != nullptr)
        *time = ParseNumber(lines[1]);
    if (lines.size() < 3)
        return false;
    // A caller that wants only the time gets true without the count being checked.
    if (names == nullptr)
        return true;
    const int64_t count = ParseNumber(lines[2]);
    const size_t available = lines.size() - 3;
    // Bounds the count by the lines present before reserve uses it; surplus lines are ignored.
    // With no name lines this fails even for a count of 0. names is still untouched on failure.
    if (available == 0 || count < 0 || static_cast<uint64_t>(count) > available)
        return false;
    names->clear();
    names->reserve(static_cast<size_t>(count));
    for (size_t index = 0; index < static_cast<size_t>(count); ++index)
        names->emplace_back(lines[3 + index]);
    return true;
}

bool ParseFolderInfo(std::string_view text, int64_t* expiration, int64_t* oldest)
{
    const Lines lines = SplitLines(text);
    if (lines.empty())
        return false;
    if (expiration != nullptr)
        *expiration = ParseNumber(lines[0]);
    // The expiration alone is a complete file; oldest then keeps the caller's value. Exactly two
    // lines are refused.
    if (lines.size() == 1)
        return true;
    if (ParseNumber(lines[1]) < 1 || lines.size() < 3)
        return false;
    if (oldest != nullptr)
        *oldest = ParseNumber(lines[2]);
    return true;
}

CoreString FormatEntryInfo(const CacheNameList& names, int64_t time)
{
    CoreString text = FormatString("%d\n%lld\n%zu\n", -1, static_cast<long long>(time), names.size());
    for (const CoreString& name : names) {
        text += name;
        text += '\n';
    }
    return text;
}

CoreString FormatFolderInfo(int64_t expiration, int64_t oldest)
{
    return FormatString("%lld\n%d\n%lld\n", static_cast<long long>(expiration), 1, static_cast<long long>(oldest));
}

bool ReadEntryInfo(std::string_view entryPath, int64_t* time, CacheNameList* names)
{
    CoreString text;
    return ReadInfoText(entryPath, text) && ParseEntryInfo(text, time, names);
}

bool ReadFolderInfo(std::string_view folderPath, int64_t* expiration, int64_t* oldest)
{
    CoreString text;
    return ReadInfoText(folderPath, text) && ParseFolderInfo(text, expiration, oldest);
}

// Answers the bytes written, 0 on failure; the text is never empty, so 0 is unambiguous.
uint64_t WriteEntryInfo(std::string_view entryPath, const CacheNameList& names, int64_t time)
{
    return WriteInfoText(entryPath, FormatEntryInfo(names, time));
}

uint64_t WriteEntryInfoNow(std::string_view entryPath, const CacheNameList& names)
{
    return WriteEntryInfo(entryPath, names, CacheNow());
}

bool WriteFolderInfo(std::string_view folderPath, int64_t expiration, int64_t oldest)
{
    return WriteInfoText(folderPath, FormatFolderInfo(expiration, oldest)) != 0;
}
