#pragma once
// The cache's deletion of a folder tree below its root. The walk goes down from the root by
// descriptor (openat with O_NOFOLLOW), so that no link on the way or below is followed: a
// cache folder or entry that is itself a link, or a link inside an entry, is removed as the
// link it is and never leads the deletion outside the root. The root's own path is taken as
// it is: it is the user's cache folder, not a name from the cache's contents.

#include <string_view>

namespace CacheTreeDelete {

// Deletes root/relative with everything below it. relative names a path below root by its
// '/'-separated names ("." and ".." refused); empty means root's contents and root itself.
// True when the path is gone (or was never there); false, deleting nothing more, when a
// name on the way is a link or not a folder, or when something could not be deleted.
bool DeleteBelow(std::string_view root, std::string_view relative);

}  // namespace CacheTreeDelete
