// Fuzz target of a downloaded archive's way into the engine: the bytes as a download delivers
// them, opened through the checksum-checked archive operation (ArchiveMemoryOperation), once
// unchecked and once under a checksum that does not match, as a cached download's wrong
// checksum would. The seeds are the archive reader's own corpus.
//
// Must hold: every run ends with a known result code, and only a run without failure (a
// checksum failure included) makes an asset archive, which is unloaded again, so that each
// input meets the same store.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/threads/thread_identity.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "fuzz/runtime_classes_startup.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "runtime/archive_operation.h"
#include "runtime/asset_archive_unload.h"
#include "serialize/object_store.h"

namespace {

// A checksum no seed's data has.
constexpr uint32_t WrongCrc = 0x5EED5EEDu;

// Once per process, kept for the run: the shared start-up, the archive manager, and this
// thread as the main thread, where archives are integrated.
void Prepare()
{
    static const bool prepared = [] {
        std::string dataFolder;
        StartRuntimeClasses("downloaded_archive_fuzz", dataFolder);
        AssetArchiveManager::Create();
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        return true;
    }();
    (void)prepared;
}

void Open(const uint8_t* data, size_t size, uint32_t crc)
{
    ArchiveMemoryOperation* operation = ArchiveMemoryOperation::Create(crc, false);
    operation->RunSync(data, size);
    const int32_t code = operation->ResultCode();
    if (code < ArchiveResult::None || code > ArchiveResult::ConversionFailed)
        std::abort();
    const int32_t assetId = operation->AssetId();
    // An asset only from a run without failure, a checksum failure included.
    if (assetId != 0 && code != ArchiveResult::None)
        std::abort();
    if (assetId != 0)
        if (auto* asset = static_cast<AssetArchive*>(InstanceIdMap::Get()->Find(assetId)))
            UnloadAssetArchive(*asset, true);
    operation->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Prepare();
    Open(data, size, 0);
    Open(data, size, WrongCrc);
    return 0;
}
