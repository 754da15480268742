#pragma once
// FileSlot: the store's record of one file index, kept in the file table's slot list.
//
// The slot list moves its slots by raw copy when it grows, so a slot is plain data; code that
// may add file indices (opening a file registers the files it references) must fetch a slot
// again by index afterwards.
//
// The deleted list holds local ids that must not be loaded from this file again. It is
// allocated on first use (the list record under Label37, its elements under the
// DynamicArray default 68) and lives until ReleaseDeletedList; the file table releases every
// slot's list when it goes.
//
// The slot holds one counted reference to its open ObjectFile (null while closed or after a
// failed open); Close drops it, and the file goes with its last reference. The side files
// read for the open (records under Label54) belong to the slot and go with Close.

#include <cstdint>

#include "core/containers/dynamic_array.h"

// Results of opening an object file, as a slot keeps the last one.
enum class ObjectFileOpenResult : int32_t {
    NotValid = -1,  // not a valid object file
    Success = 0,    // opened; also the value of a slot never opened
    TooNew = 1,     // format version newer than this engine reads
};

class ObjectFile;
struct WholeFileBuffer;

struct FileSlot {
    static constexpr uint32_t SideFileCount = 2;

    ObjectFile* file = nullptr;
    WholeFileBuffer* sideFiles[SideFileCount] = {};
    // The largest local id of the file seen so far, over every open.
    int64_t highestLocalId = 0;
    DynamicArray<int64_t>* deletedList = nullptr;
    ObjectFileOpenResult openResult = ObjectFileOpenResult::Success;

    // Appends the local id (no duplicate test). False when the list cannot grow (reported by
    // the array).
    bool MarkDeleted(int64_t localId);
    // Searches the list from the start.
    bool IsDeleted(int64_t localId) const;
    bool HasDeletions() const { return deletedList != nullptr && deletedList->Size() != 0; }
    // Frees the deleted list; the slot then has none.
    void ReleaseDeletedList();
    // Drops the slot's reference to its file and frees its side files; frees the deleted
    // list only when asked.
    void Close(bool freeDeletedList);
};
