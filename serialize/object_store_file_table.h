#pragma once
// ObjectStoreFileTable: the object store's files by global file index — the path table, one
// FileSlot per index and each file's two reference maps.
//
// Paths match without regard to ASCII case (A-Z only), as content built on case-insensitive
// disks expects: the path map is keyed by the lower-cased path, while the path list keeps
// each path exactly as it was first given, and that form is the one opened. On a
// case-sensitive disk two files whose names differ only in case therefore share one index.
// File indices are positions in the path list; they are never removed or reused, and the
// slot list and both reference-map lists always have one element per index. The slot list
// moves when it grows: fetch slots again by index after anything that may add a path.
//
// Each index remembers whether its path came only from another file's external reference
// (and from which file first): such a file is opened only as MayOpen allows.
//
// Threads and locks: none of its own; the store uses the table with its load lock held.

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "serialize/object_store_file_ref_map.h"
#include "serialize/object_store_file_slot.h"
#include "serialize/object_store_referenced_paths.h"

class PathRemapTable;

class ObjectStoreFileTable {
public:
    // The referring file index of a path the engine itself gives.
    static constexpr int32_t GivenByEngine = -1;

    ObjectStoreFileTable();
    ~ObjectStoreFileTable();
    ObjectStoreFileTable(const ObjectStoreFileTable&) = delete;
    ObjectStoreFileTable& operator=(const ObjectStoreFileTable&) = delete;

    // The file index of the path; -1 when it has none and create is false. A new index gets
    // an empty slot and empty reference maps. referringFileIndex names the file whose
    // external reference gives the path, or GivenByEngine; once the engine gives a path with
    // create set it is no longer restricted.
    int32_t FileIndexForPath(std::string_view path, bool create, int32_t referringFileIndex = GivenByEngine);
    // The path as first given; empty for an index the table does not hold.
    const CoreString& PathForFileIndex(int32_t index) const;
    int32_t FileCount() const { return static_cast<int32_t>(paths.size()); }

    // The slot and reference maps of an index; null for an index the table does not hold.
    FileSlot* Slot(int32_t index);
    const FileSlot* Slot(int32_t index) const;
    FileRefMap* GlobalToReference(int32_t index);
    FileRefMap* ReferenceToGlobal(int32_t index);

    // After a successful open of the file of index: its highest local id joins the slot's,
    // and the global indices of its external references (externals[i] for external reference
    // i, already given by FileIndexForPath) fill both maps, with reference index 0 for the
    // file itself. An index the table does not hold is ignored.
    void RegisterFileReferences(int32_t index, int64_t fileHighestLocalId, const int32_t* externals, uint32_t count);
    // Closing a file empties both its maps; the index, its path and its slot stay.
    void ClearFileReferences(int32_t index);

    // Whether the open step may open the file of the index at realPath (what RemapPath made
    // of its path). Always for a path the engine gave or remapped; for a path known only from
    // external references, as CheckReferencedPath decides. A refused index is reported once,
    // naming the referring file and the path.
    bool MayOpen(int32_t index, std::string_view realPath, const PathRemapTable& remaps, const ReferencedPathRoots& roots);

    // The text for the last open result of the index's slot: the too-new and the
    // not-an-object-file messages, naming the path; empty for every other result.
    CoreString DescribeFileError(int32_t index) const;

private:
    struct PathEntry {
        CoreString path;
        // The file whose external reference first gave the path, or GivenByEngine.
        int32_t referringFileIndex;
        bool refusalReported;
    };
    using PathMap = std::map<CoreString, int32_t, std::less<>,
                             StlAllocator<std::pair<const CoreString, int32_t>, Label37>>;

    bool Holds(int32_t index) const { return index >= 0 && index < FileCount(); }

    PathMap pathMap;
    std::vector<PathEntry, StlAllocator<PathEntry, Label37>> paths;
    DynamicArray<FileSlot> slots;
    std::vector<FileRefMap, StlAllocator<FileRefMap, Label37>> globalToReference;
    std::vector<FileRefMap, StlAllocator<FileRefMap, Label37>> referenceToGlobal;
};
