#pragma once
// Conversion of object references between their file form {file reference index, local id}
// and instance ids, through a file's reference maps (ObjectStoreFileTable) and the store's
// InstanceIdRemapper. The store calls both with its load lock held.

#include <cstdint>

#include "objects/object_store_slots.h"

class InstanceIdRemapper;
class ObjectStoreFileTable;

// The instance id of a reference read from the file of fileIndex: 0 for local id 0, for a
// file reference index the file's map does not hold and for a file index the table does not
// hold; otherwise the id of (target file, local id), assigned when new. The referenced object
// is not loaded.
int32_t ReferenceToInstanceId(ObjectStoreFileTable& files, InstanceIdRemapper& remapper, int32_t fileIndex,
                              const FileReference& reference);

// Appends an external reference to the global file index to the object file being written
// and answers the file's new external count, or 0 when it could not (the appender reports).
struct ExternalReferenceAppender {
    int32_t (*Append)(void* userData, int32_t globalFileIndex);
    void* userData;
};

// The file form of an instance id while the file of writingFileIndex is written: {0, 0} for
// id 0, an id the remapper does not know, and while no file is written (writingFileIndex -1
// or an index the table does not hold). A file not yet referenced by the written file is
// appended to its external references and entered in both its maps.
FileReference InstanceIdToReference(ObjectStoreFileTable& files, const InstanceIdRemapper& remapper,
                                    int32_t writingFileIndex, int32_t instanceId,
                                    const ExternalReferenceAppender& appender);
