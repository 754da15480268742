#include "serialize/class_transfer_registration.h"

#include "files/assets/asset_archive.h"
#include "objects/build_configuration.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/dependency_manifest.h"
#include "objects/enabled_component.h"
#include "objects/entity.h"
#include "objects/tag_layer_manager.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "serialize/transfer_rename.h"

void RegisterClassTransfers()
{
    ClassTransferTable::Register(Component::typeRecord, ClassTransferRoutines<Component>::routines);
    ClassTransferTable::Register(EnabledComponent::typeRecord, ClassTransferRoutines<EnabledComponent>::routines);
    ClassTransferTable::Register(Entity::typeRecord, ClassTransferRoutines<Entity>::routines);
    ClassTransferTable::Register(Transform::typeRecord, ClassTransferRoutines<Transform>::routines);
    ClassTransferTable::Register(AnchoredTransform::typeRecord, ClassTransferRoutines<AnchoredTransform>::routines);
    // The object model sits below the former-name registry, so the anchored transform's older
    // field name is registered here, after its class Initialise callback has run.
    TransferRename::RegisterRenamedFieldForClassTree(AnchoredTransform::typeRecord.name,
                                                     AnchoredTransform::OlderAnchorOffsetField,
                                                     AnchoredTransform::AnchorOffsetField);
    ClassTransferTable::Register(TagLayerManager::typeRecord, ClassTransferRoutines<TagLayerManager>::routines);
    ClassTransferTable::Register(DelayedCallScheduler::typeRecord,
                                 ClassTransferRoutines<DelayedCallScheduler>::routines);
    ClassTransferTable::Register(DependencyManifest::typeRecord, ClassTransferRoutines<DependencyManifest>::routines);
    ClassTransferTable::Register(BuildConfiguration::typeRecord, ClassTransferRoutines<BuildConfiguration>::routines);
    ClassTransferTable::Register(AssetArchive::typeRecord, ClassTransferRoutines<AssetArchive>::routines);
}

void UnregisterClassTransfers() { ClassTransferTable::Clear(); }
