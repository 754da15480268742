/*
 * Deletion marks and the resources of an open file have separate lifetimes here: the list is made
 * on the first mark and can outlive many closes.
 */
#include "serialize/object_store_file_slot.h"

#include "core/memory/labelled_new.h"
#include "files/streams/whole_file_buffer.h"
#include "serialize/object_file.h"
#include "serialize/object_store_memory_labels.h"

bool FileSlot::MarkDeleted(int64_t localId)
{
    if (deletedList == nullptr)
        deletedList = NewLabelled<DynamicArray<int64_t>>(LabelObjectStoreContainers, LabelTempArray);
    return deletedList != nullptr && deletedList->PushBack(localId);
}

bool FileSlot::IsDeleted(int64_t localId) const
{
    if (deletedList == nullptr)
        return false;
    for (int64_t deleted : *deletedList) {
        if (deleted == localId)
            return true;
    }
    return false;
}

void FileSlot::ReleaseDeletedList()
{
    DeleteLabelled(deletedList, LabelObjectStoreContainers);
    deletedList = nullptr;
}

void FileSlot::Close(bool freeDeletedList)
{
    if (file != nullptr)
        file->Release();
    // Cleared so that a second Close does not release the same reference again.
    file = nullptr;
    for (WholeFileBuffer*& side : sideFiles) {
        if (side != nullptr)
            side->Free();
        DeleteLabelled(side, LabelSideFileRecord);
        side = nullptr;
    }
    // Kept on request, so ids marked deleted stay refused after a reopen; a slot has no destructor
    // to free the list.
    if (freeDeletedList)
        ReleaseDeletedList();
}
