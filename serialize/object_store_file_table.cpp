/*
 * Turns paths into file indices and uses each index as the common position in the path, slot and
 * reference-map lists. Only FileIndexForPath lengthens those lists, and it does so together, so
 * one bounds check against the path count covers them all. The other methods answer an index
 * outside that range with null, an empty text, false or no action. The reference maps are filled
 * from indices that FileIndexForPath gave out beforehand, while MayOpen judges a path by who first
 * supplied it.
 */
#include "serialize/object_store_file_table.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/string_utilities.h"
#include "serialize/object_store_path_remap_table.h"

namespace {

const CoreString& EmptyPath()
{
    // A static object, because PathForFileIndex returns a reference that must outlive the call.
    static const CoreString empty;
    return empty;
}

}  // namespace

ObjectStoreFileTable::ObjectStoreFileTable() : slots(LabelTempArray) {}

ObjectStoreFileTable::~ObjectStoreFileTable()
{
    // Slots are plain data, so destroying the list would not release their files, side files or
    // deleted lists.
    for (FileSlot& slot : slots)
        slot.Close(true);
}

int32_t ObjectStoreFileTable::FileIndexForPath(std::string_view path, bool create, int32_t referringFileIndex)
{
    CoreString key = StringToLowerAscii(path);
    const auto found = pathMap.find(key);
    if (found != pathMap.end()) {
        // The restriction is lifted for good: a later call from a referring file leaves the entry
        // as it is, and so does a lookup without create.
        if (create && referringFileIndex == GivenByEngine)
            paths[static_cast<size_t>(found->second)].referringFileIndex = GivenByEngine;
        return found->second;
    }
    // The slot goes first because its failure is reported by a return value; at that point no
    // other list has changed, so the lengths still agree.
    if (!create || !slots.PushBack(FileSlot{}))
        return -1;
    // The count comes from the path list, which has not grown yet: with three files held, the new
    // index is 3.
    const int32_t index = FileCount();
    pathMap.emplace(std::move(key), index);
    paths.push_back(PathEntry{CoreString(path), referringFileIndex, false});
    globalToReference.emplace_back();
    referenceToGlobal.emplace_back();
    return index;
}

const CoreString& ObjectStoreFileTable::PathForFileIndex(int32_t index) const
{
    return Holds(index) ? paths[static_cast<size_t>(index)].path : EmptyPath();
}

FileSlot* ObjectStoreFileTable::Slot(int32_t index) { return Holds(index) ? &slots[static_cast<uint32_t>(index)] : nullptr; }

const FileSlot* ObjectStoreFileTable::Slot(int32_t index) const
{
    return Holds(index) ? &slots[static_cast<uint32_t>(index)] : nullptr;
}

FileRefMap* ObjectStoreFileTable::GlobalToReference(int32_t index)
{
    return Holds(index) ? &globalToReference[static_cast<size_t>(index)] : nullptr;
}

FileRefMap* ObjectStoreFileTable::ReferenceToGlobal(int32_t index)
{
    return Holds(index) ? &referenceToGlobal[static_cast<size_t>(index)] : nullptr;
}

void ObjectStoreFileTable::RegisterFileReferences(int32_t index, int64_t fileHighestLocalId, const int32_t* externals,
                                                  uint32_t count)
{
    if (!Holds(index))
        return;
    FileSlot& slot = slots[static_cast<uint32_t>(index)];
    // The maximum is kept, so reopening a file whose highest id is smaller does not lower it.
    slot.highestLocalId = std::max(slot.highestLocalId, fileHighestLocalId);
    FileRefMap& toReference = globalToReference[static_cast<size_t>(index)];
    FileRefMap& toGlobal = referenceToGlobal[static_cast<size_t>(index)];
    for (uint32_t number = 0; number < count; ++number) {
        // For file 4 with externals 7 and 9, toReference becomes 4:0, 7:1, 9:2 and toGlobal 0:4,
        // 1:7, 2:9. If an external is listed twice, the later number wins in toReference, while
        // both numbers still lead back to it.
        const int32_t referenceIndex = static_cast<int32_t>(number) + 1;
        toReference.At(externals[number]) = referenceIndex;
        toGlobal.At(referenceIndex) = externals[number];
    }
    // Written after the loop so that a file listing itself among its externals still maps to
    // reference index 0.
    toReference.At(index) = 0;
    toGlobal.At(0) = index;
}

void ObjectStoreFileTable::ClearFileReferences(int32_t index)
{
    if (!Holds(index))
        return;
    globalToReference[static_cast<size_t>(index)].Clear();
    referenceToGlobal[static_cast<size_t>(index)].Clear();
}

bool ObjectStoreFileTable::MayOpen(int32_t index, std::string_view realPath, const PathRemapTable& remaps,
                                   const ReferencedPathRoots& roots)
{
    if (!Holds(index))
        return false;
    PathEntry& entry = paths[static_cast<size_t>(index)];
    if (entry.referringFileIndex == GivenByEngine || remaps.HasRemap(entry.path))
        return true;
    const ReferencedPathVerdict verdict = CheckReferencedPath(entry.path, realPath, roots);
    if (verdict == ReferencedPathVerdict::Allowed)
        return true;
    // Only the report is limited to the first refusal; every refused call still returns false.
    if (!entry.refusalReported) {
        entry.refusalReported = true;
        const char* reason = verdict == ReferencedPathVerdict::ParentSegment
                                 ? "it has a '..' segment"
                                 : "it lies neither inside the data folder nor in a mounted archive";
        ReportAt(FormatString("The file '%s' referenced by '%s' is not opened: %s", entry.path.c_str(),
                              PathForFileIndex(entry.referringFileIndex).c_str(), reason)
                     .c_str(),
                 ReportMode::Error);
    }
    return false;
}

CoreString ObjectStoreFileTable::DescribeFileError(int32_t index) const
{
    const FileSlot* slot = Slot(index);
    if (slot == nullptr)
        return CoreString();
    const char* path = PathForFileIndex(index).c_str();
    switch (slot->openResult) {
    case ObjectFileOpenResult::TooNew:
        return FormatString("The file '%s' was written by a newer version of the engine than this one can read", path);
    case ObjectFileOpenResult::NotValid:
        return FormatString("The file '%s' is not a valid object file", path);
    // A slot never opened also holds this value, so it yields no text either.
    case ObjectFileOpenResult::Success:
        break;
    }
    return CoreString();
}
