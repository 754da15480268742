#pragma once
// ArchiveAssetLoadOperation: loads objects out of an asset archive that is already loaded, by
// asset name or all of them, keeping only those whose script class derives from a wanted
// class. It works out the matching entries and their preload ranges on the main thread, lets
// the background-job worker load what is missing (with the archive's dependencies) and hands
// out the matching objects afterwards.
//
// The operation is pending in the archive manager from creation to destruction, so that the
// collection of unused objects keeps its ids once its loading is done.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "core/containers/interned_string.h"
#include "files/assets/archive_pending_operation.h"
#include "runtime/load_operation.h"

class AssetArchive;
class NativeObject;

class ArchiveAssetLoadOperation : public LoadOperation, public ArchivePendingOperation {
public:
    // The caller owns the returned reference. name empty: every entry. An archive that is no
    // longer loaded gives a warning naming it and an operation done at once without results.
    static ArchiveAssetLoadOperation* Create(AssetArchive& assetArchive, std::string_view name, void* scriptClass,
                                             bool firstOnly);
    // The same for the archive of an instance id, as a script handle names it; archiveName
    // names it in the warning.
    static ArchiveAssetLoadOperation* Create(int32_t assetArchiveId, const char* archiveName, std::string_view name,
                                             void* scriptClass, bool firstOnly);
    ArchiveAssetLoadOperation() = default;
    ~ArchiveAssetLoadOperation() override;

    // Main thread; flushes the background-job worker first when the loading is not done.
    NativeObject* GetFirstResult();
    void GetAllResults(DynamicArray<NativeObject*>& out);

    // The matching entries of the range: their asset ids into matching, the preload ids of
    // those whose asset is not live into toLoad and of the others into loaded. firstOnly stops
    // after the first entry whose class itself derives from the wanted one (script behaviours
    // are sorted out by their own script class when the results are handed out).
    static void CollectMatches(const AssetArchive& archive, std::string_view name, void* scriptClass, bool firstOnly,
                               DynamicArray<int32_t>& matching, DynamicArray<int32_t>& toLoad,
                               DynamicArray<int32_t>& loaded);

    // Worker thread: completes both lists with the archive's dependencies, then loads.
    void Execute() override;
    CoreString Describe() const override { return text; }

    bool IsDone() const override { return AsyncOperation::IsDone(); }
    const DynamicArray<int32_t>& IdsToLoad() const override { return toLoad; }
    const DynamicArray<int32_t>& IdsAlreadyLoaded() const override { return alreadyLoaded; }
    const DynamicArray<int32_t>& MatchingIds() const { return matching; }

private:
    void Results(DynamicArray<NativeObject*>& out, bool firstOnly);

    int32_t archiveId = 0;
    InternedString archiveName;
    CoreString requestedName;
    void* wantedClass = nullptr;
    bool firstOnlyFlag = false;
    DynamicArray<int32_t> matching{LabelTempThread};
    DynamicArray<int32_t> toLoad{IdListLabel};
    DynamicArray<int32_t> alreadyLoaded{LabelTempThread};
};
