/*
 * Keeps string preferences as escaped "key=value" lines, one file per store, with no copy held in
 * memory between calls. Each change goes through Rewrite, which loads the whole file, edits the
 * pairs and swaps in a new file; Read loads the file again for each lookup. One lock covers all
 * stores, and StorePath answers an empty path for a name it refuses, which ends the call early.
 */
#include "runtime/preference_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/mutex.h"
#include "core/log/report.h"
#include "core/startup/command_line.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/file_system.h"
#include "runtime/user_base_folders.h"

namespace {

using Pair = std::pair<CoreString, CoreString>;
using Pairs = std::vector<Pair, StlAllocator<Pair, Label66>>;

Mutex& StoreLock()
{
    // Held from load to replace: otherwise two writers could load the same pairs and the later
    // rename would drop the earlier change.
    static Mutex lock;
    return lock;
}

CoreString ConfigurationFolder() { return UserConfigHome(); }

// ===== Escaping =====

void AppendEscaped(CoreString& out, const CoreString& text)
{
    for (const char character : text) {
        // Escaping leaves no raw line break in the text, so Parse can split lines before anything
        // is unescaped. The key "a=b" with value "1" is stored as a\=b=1.
        switch (character) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '=': out += "\\="; break;
        default: out += character; break;
        }
    }
}

CoreString Unescaped(const char* begin, const char* end)
{
    CoreString text;
    for (const char* cursor = begin; cursor < end; ++cursor) {
        if (*cursor != '\\') {
            text += *cursor;
            continue;
        }
        if (++cursor == end)
            break;  // a lone trailing backslash is dropped
        // Any character other than n and r stands for itself, which covers both the escaped
        // backslash and the escaped '='.
        text += *cursor == 'n' ? '\n' : *cursor == 'r' ? '\r' : *cursor;
    }
    return text;
}

// One "key=value" line; lines without an unescaped '=' are skipped.
void ParseLine(const char* begin, const char* end, Pairs& pairs)
{
    for (const char* cursor = begin; cursor < end; ++cursor) {
        if (*cursor == '\\') {
            // Steps over the escaped character so it cannot end the key: in a\=b=1 the first '='
            // is passed and the second splits the line into "a=b" and "1".
            ++cursor;
        } else if (*cursor == '=') {
            // Only the first unescaped '=' splits; later ones stay in the value.
            pairs.emplace_back(Unescaped(begin, cursor), Unescaped(cursor + 1, end));
            return;
        }
    }
}

Pairs Parse(const CoreString& text)
{
    Pairs pairs;
    const char* cursor = text.data();
    const char* end = cursor + text.size();
    while (cursor < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<size_t>(end - cursor)));
        // A last line without a line break still counts; the step past lineEnd then ends the loop.
        if (lineEnd == nullptr)
            lineEnd = end;
        ParseLine(cursor, lineEnd, pairs);
        cursor = lineEnd + 1;
    }
    return pairs;
}

CoreString Serialize(const Pairs& pairs)
{
    CoreString text;
    for (const Pair& pair : pairs) {
        AppendEscaped(text, pair.first);
        text += '=';
        AppendEscaped(text, pair.second);
        text += '\n';
    }
    return text;
}

// ===== The store file =====

// A missing file is an empty store; a file that exists but cannot be read fails.
bool Load(const CoreString& path, Pairs& pairs)
{
    pairs.clear();
    if (!FileSystem::Exists(path.c_str()))
        return true;
    CoreString text;
    if (!FileSystem::ReadAllBytes(text, path.c_str()))
        return false;
    pairs = Parse(text);
    return true;
}

bool WriteWhole(int descriptor, const CoreString& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        // An interrupted write is retried, and a short one continues from done. A result of 0
        // counts as failure, so the loop cannot spin without progress.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

// Writes the text to a new temporary file beside path, flushes it and renames it over
// path. The temporary file goes again when any step fails.
bool Replace(const CoreString& path, const CoreString& text)
{
    // mkostemp fills in the X characters in place, so it needs a writable buffer. Being in the
    // same folder keeps the file on the same file system, which rename requires.
    CoreString temporary = path + ".XXXXXX";
    const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // The data is flushed before the rename, so path does not come to name a file whose contents
    // have not reached the disk.
    const bool written = WriteWhole(descriptor, text) && fsync(descriptor) == 0;
    const bool closed = close(descriptor) == 0;
    if (written && closed && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    // unlink may change errno, which Rewrite still needs for its report.
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

Pair* Find(Pairs& pairs, const char* key)
{
    for (Pair& pair : pairs) {
        // The first match wins, so with duplicate keys in a file Read and Write use the earliest
        // pair, while Delete removes them all.
        if (pair.first == key)
            return &pair;
    }
    return nullptr;
}

}  // namespace

CoreString PreferenceStore::StorePath(const char* storeName)
{
    // A '/' would let the name lead to another folder.
    if (storeName == nullptr || storeName[0] == '\0' || std::strchr(storeName, '/') != nullptr)
        return CoreString();
    const CoreString folder = ConfigurationFolder();
    if (folder.empty())
        return CoreString();
    return PathJoin(PathJoin(folder, FolderName), ConcatCStrings(storeName, FileSuffix));
}

namespace {

// Loads the store, lets change edit its pairs and replaces the file with the result when change
// answers true (false: nothing to write). Reports and answers false when a step fails.
template <class Change>
bool Rewrite(const char* storeName, Change change)
{
    const CoreString path = PreferenceStore::StorePath(storeName);
    if (path.empty() || !FileSystem::IsCreated())
        return false;
    MutexLock lock(StoreLock());
    // A folder that cannot be made is logged by the file system.
    if (!FileSystem::CreateDirectoryRecursive(PathGetDirectory(path).c_str()))
        return false;
    Pairs pairs;
    // Going on after a failed read would replace the file with just the new pairs and lose the
    // rest.
    if (!Load(path, pairs)) {
        ReportAt(FormatString("Could not read the preference store '%s'; it is left as it is", path.c_str()).c_str(),
                 ReportMode::Error);
        return false;
    }
    // Nothing to change counts as success, so deleting a key that is absent answers true and
    // leaves the file alone.
    if (!change(pairs))
        return true;
    if (!Replace(path, Serialize(pairs))) {
        ReportAt(FormatString("Could not write the preference store '%s': %s", path.c_str(), std::strerror(errno))
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    return true;
}

}  // namespace

bool PreferenceStore::Write(const char* storeName, const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return false;
    return Rewrite(storeName, [&](Pairs& pairs) {
        if (Pair* existing = Find(pairs, key))
            existing->second = value;
        else
            pairs.emplace_back(CoreString(key), CoreString(value));
        // Answers true even when the value is the same, so each Write replaces the file.
        return true;
    });
}

bool PreferenceStore::Delete(const char* storeName, const char* key)
{
    if (key == nullptr)
        return false;
    return Rewrite(storeName, [&](Pairs& pairs) {
        const size_t before = pairs.size();
        std::erase_if(pairs, [&](const Pair& pair) { return pair.first == key; });
        // The size differs only if a pair was erased, which decides whether the file is written.
        return pairs.size() != before;
    });
}

bool PreferenceStore::DeleteAll(const char* storeName)
{
    return Rewrite(storeName, [](Pairs& pairs) {
        if (pairs.empty())
            return false;
        pairs.clear();
        return true;
    });
}

void PreferenceStore::Read(CoreString& out, const char* storeName, const char* key, const char* defaultValue)
{
    // The default is set first so that each early return leaves it in place; a null default
    // becomes the empty string. A key stored with an empty value still overrides it.
    out = defaultValue != nullptr ? defaultValue : "";
    const CoreString path = StorePath(storeName);
    if (path.empty() || key == nullptr || !FileSystem::IsCreated())
        return;
    MutexLock lock(StoreLock());
    Pairs pairs;
    if (!Load(path, pairs))
        return;
    if (const Pair* found = Find(pairs, key))
        out = found->second;
}

// Batch mode selects store 1, any other run store 0.
int32_t PreferenceStore::SelectStore() { return CommandLine::IsBatchMode() ? 1 : 0; }
