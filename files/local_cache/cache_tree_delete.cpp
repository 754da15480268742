#include "files/local_cache/cache_tree_delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/containers/core_string.h"

namespace CacheTreeDelete {
namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor when its scope ends.
struct Descriptor {
    int value = -1;
    explicit Descriptor(int opened) : value(opened) {}
    ~Descriptor()
    {
        if (value >= 0)
            close(value);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

bool DeleteContents(int folder);

// Deletes the name inside folder: a folder (never a link to one) with its contents, anything
// else (a link among them) as itself.
bool DeleteEntry(int folder, const char* name)
{
    struct stat status {};
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return unlinkat(folder, name, 0) == 0 || errno == ENOENT;
    const Descriptor inner(openat(folder, name, FolderFlags));
    // Replaced by a link (or removed) since the look: the link itself goes.
    if (inner.value < 0)
        return errno == ELOOP || errno == ENOTDIR ? unlinkat(folder, name, 0) == 0 : errno == ENOENT;
    if (!DeleteContents(inner.value))
        return false;
    return unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool DeleteContents(int folder)
{
    // The listing reads through its own descriptor, so the folder's stays for the deletions.
    const int listingDescriptor = dup(folder);
    if (listingDescriptor < 0)
        return false;
    DIR* listing = fdopendir(listingDescriptor);
    if (listing == nullptr) {
        close(listingDescriptor);
        return false;
    }
    std::vector<CoreString> names;
    while (const dirent* entry = readdir(listing)) {
        const CoreString name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(listing);
    bool deleted = true;
    for (const CoreString& name : names)
        deleted = DeleteEntry(folder, name.c_str()) && deleted;
    return deleted;
}

}  // namespace

bool DeleteBelow(std::string_view root, std::string_view relative)
{
    const CoreString rootPath(root);
    if (relative.empty()) {
        const Descriptor folder(open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.value < 0)
            return errno == ENOENT;
        return DeleteContents(folder.value) && (rmdir(rootPath.c_str()) == 0 || errno == ENOENT);
    }
    std::vector<CoreString> names;
    for (size_t start = 0; start <= relative.size();) {
        size_t slash = relative.find('/', start);
        if (slash == std::string_view::npos)
            slash = relative.size();
        const std::string_view name = relative.substr(start, slash - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        names.emplace_back(name);
        start = slash + 1;
    }
    int current = open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return errno == ENOENT;
    // Down to the last name's folder, never through a link.
    for (size_t index = 0; index + 1 < names.size(); ++index) {
        const int next = openat(current, names[index].c_str(), FolderFlags);
        const int failure = errno;
        close(current);
        if (next < 0)
            return failure == ENOENT;
        current = next;
    }
    const Descriptor parent(current);
    return DeleteEntry(parent.value, names.back().c_str());
}

}  // namespace CacheTreeDelete
