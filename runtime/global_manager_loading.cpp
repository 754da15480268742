/*
 * Fills the global manager slots from the start-up files and reports failure as text in the
 * caller's error string. Both loads reach objects through ResolveFileObject, which gets an
 * instance id from the object store and dereferences it. The core load checks each object against
 * its slot's registered type and stops at the first failure. The second load stores what resolves
 * and checks only the preload object.
 */
#include "runtime/global_manager_loading.h"

#include "core/text/format_string.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "objects/object_ref.h"
#include "objects/type_record.h"
#include "runtime/preload_data.h"
#include "serialize/object_store.h"

NativeObject* GlobalManagerLoading::ResolveFileObject(std::string_view path, int64_t localId)
{
    // Without a store this answers null, as for an object that does not resolve, so neither load
    // needs its own test first.
    ObjectStore* store = ObjectStore::Get();
    if (store == nullptr)
        return nullptr;
    return ObjectRef::Dereference(store->InstanceIdOf(path, localId));
}

void LoadCoreGlobalManagers(CoreString& error, std::string_view path)
{
    error.clear();
    const GlobalManagerTable& table = GlobalManagerTable::Get();
    for (const int32_t slot : GlobalManagerLoading::CoreSlots) {
        NativeObject* object = GlobalManagerLoading::ResolveFileObject(path, slot + 1);
        // The object is stored before it is checked, so a failed slot keeps what was resolved, and
        // slots filled earlier are not rolled back.
        SetGlobalManager(slot, object);
        const TypeRecord* slotType = table.slotTypes[slot];
        // An unregistered slot class is named by the slot's class name, never read from the
        // null type record.
        if (slotType == nullptr) {
            error.assign(FormatString("Global manager slot %d cannot be loaded: its class %s is not registered", slot,
                                      GlobalManagerTable::SlotClassNames[slot])
                             .c_str());
            return;
        }
        // The null test has to come first, because the class test is a call on the object.
        if (object == nullptr || !object->IsDerivedFrom(*slotType)) {
            error.assign(FormatString("Global manager slot %d does not hold an object of class %s", slot,
                                      slotType->name)
                             .c_str());
            return;
        }
        // A configuration built by a version older than the minimum was refused as it was read
        // (and reported then); start-up fails here instead of the read ending the process.
        if (slot == BuildConfiguration::Slot && object->IsDerivedFrom(BuildConfiguration::typeRecord)) {
            const auto* configuration = static_cast<const BuildConfiguration*>(object);
            if (configuration->IsRefused()) {
                error.assign(FormatString("The build configuration's version %s is older than the oldest supported "
                                          "version %s",
                                          configuration->versionText.c_str(), BuildConfiguration::MinimumVersionText)
                                 .c_str());
                return;
            }
        }
    }
}

void LoadRemainingGlobalManagers(CoreString& error, std::string_view path, std::string_view secondPath,
                                 uint32_t slotMask)
{
    error.clear();
    const GlobalManagerTable& table = GlobalManagerTable::Get();
    for (int32_t slot = 0; slot < GlobalManagerLoading::FileSlotCount; ++slot) {
        // A mask of 0x5 sets slots 0 and 2 from local ids 1 and 3. A clear bit leaves its slot as
        // it was; bits 24 and up are ignored.
        if ((slotMask & (1u << slot)) != 0 && table.slotTypes[slot] != nullptr)
            SetGlobalManager(slot, GlobalManagerLoading::ResolveFileObject(path, slot + 1));
    }

    NativeObject* object = GlobalManagerLoading::ResolveFileObject(secondPath, 1);
    if (object == nullptr || !object->IsDerivedFrom(PreloadData::typeRecord)) {
        error.assign(GlobalManagerLoading::MissingPreloadText);
        return;
    }
    // No null test is needed: the preload object above could only resolve through a store.
    ObjectStore* store = ObjectStore::Get();
    DynamicArray<int32_t> ids(LabelTempArray);
    if (!static_cast<PreloadData*>(object)->CollectAssets(ids)) {
        error.assign(GlobalManagerLoading::SecondFileFailedText);
        return;
    }
    LoadProgress progress;
    store->LoadObjects(ids.Data(), ids.Size(), progress);
    // The preload object's assets are requested before the rest of its file; a nonzero result here
    // counts as failure.
    if (store->LoadFile(secondPath) != 0)
        error.assign(GlobalManagerLoading::SecondFileFailedText);
}
