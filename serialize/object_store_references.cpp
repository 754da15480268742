#include "serialize/object_store_references.h"

#include "serialize/instance_id_remapper.h"
#include "serialize/object_store_file_table.h"

int32_t ReferenceToInstanceId(ObjectStoreFileTable& files, InstanceIdRemapper& remapper, int32_t fileIndex,
                              const FileReference& reference)
{
    if (reference.localId == 0)
        return 0;
    const FileRefMap* toGlobal = files.ReferenceToGlobal(fileIndex);
    if (toGlobal == nullptr)
        return 0;
    int32_t target = fileIndex;
    if (reference.fileIndex != 0) {
        const int32_t* global = toGlobal->Find(reference.fileIndex);
        if (global == nullptr)
            return 0;
        target = *global;
    }
    return remapper.InstanceIdFor(ObjectLocation{target, reference.localId});
}

FileReference InstanceIdToReference(ObjectStoreFileTable& files, const InstanceIdRemapper& remapper,
                                    int32_t writingFileIndex, int32_t instanceId,
                                    const ExternalReferenceAppender& appender)
{
    constexpr FileReference none{0, 0};
    FileRefMap* toReference = files.GlobalToReference(writingFileIndex);
    ObjectLocation location{-1, 0};
    if (instanceId == 0 || toReference == nullptr || !remapper.Lookup(instanceId, location))
        return none;
    if (const int32_t* referenceIndex = toReference->Find(location.fileIndex))
        return FileReference{*referenceIndex, location.localId};
    const int32_t newIndex = appender.Append != nullptr ? appender.Append(appender.userData, location.fileIndex) : 0;
    if (newIndex <= 0)
        return none;
    toReference->At(location.fileIndex) = newIndex;
    files.ReferenceToGlobal(writingFileIndex)->At(newIndex) = location.fileIndex;
    return FileReference{newIndex, location.localId};
}
