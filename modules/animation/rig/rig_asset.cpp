/*
 * Holds a rig's definition as one relocatable image in an arena and answers humanoid queries from
 * it. A definition arrives either by loading, where AfterFieldsRead validates it and OnLoaded
 * completes the human-to-rig map, or through SetDefinition, which copies a built one. Both ways
 * end by notifying the connected users. DropDefinition is the common way to discard a definition,
 * and the queries fall back to neutral answers when the rig is not human.
 */
#include "modules/animation/rig/rig_asset.h"

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/binding/stored_blob_size.h"
#include "modules/animation/controller/controller_messages.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/runtime/blob_image.h"
#include "objects/message_descriptor.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void RigAsset::RegisterClass()
{
    ControllerMessages::Register();
    RegisterNativeClass<RigAsset, NamedObject>("RigAsset");
}

void RigAsset::RegisterTransfers() { ClassTransferTable::Register(typeRecord, ClassTransferRoutines<RigAsset>::routines); }

RigAsset::RigAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode), users(this, Label68) {}

RigAsset::~RigAsset()
{
    users.DisconnectAll();
    DropDefinition();
}

void RigAsset::DropDefinition()
{
    // The version goes up on every drop, so a holder of an older number can tell that its pointers
    // into the definition are out of date.
    ++definitionVersion;
    // The definition lies in the arena, so the pointer must not outlive the release.
    definition = nullptr;
    arena.Release();
}

void RigAsset::OnLoaded(LoadMode)
{
    // The map is completed before users are told, so they find it ready when they react.
    RefreshHumanToRig();
    NotifyUsers(RigChangedMessage);
}

void RigAsset::NotifyUsers(const MessageDescriptor& message)
{
    MessageData data{};
    users.SendMessageToAll(message, &data);
}

void RigAsset::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    // A definition that fails validation is dropped whole, and the asset then carries on with a
    // null definition.
    if (definition != nullptr &&
        !ValidateRigDefinition(*definition, FormatString("The rig '%s'", GetName()).c_str()))
        DropDefinition();
}

void RigAsset::SetDefinition(RigDefinition& built, const RigNameTable& table)
{
    // The image is taken before the arena goes: built may live in it.
    BlobImageBuffer image(Label68);
    // If writing the image or allocating its memory fails, the old definition is gone all the
    // same, the new one stays null and users are still notified.
    const bool written = WriteBlobImage(built, image, 0, NativeImagePlatform, false);
    DropDefinition();
    definitionSize = image.Size();
    if (written) {
        void* piece = arena.Allocate(image.Size(), 16);
        if (piece != nullptr) {
            std::memcpy(piece, image.Data(), image.Size());
            definition = static_cast<RigDefinition*>(piece);
            // The stored form reads back with a default record for each null record of the
            // image (a generic rig has no humanoid): the stored size covers them.
            const uint32_t readBack = StoredBlob::ReadBackSize(*definition, DefinitionExpansion, DefinitionAlignment);
            if (readBack > definitionSize)
                definitionSize = readBack;
        }
    }
    // The caller may pass the asset's own table; clearing it first would then destroy the very
    // names to be copied.
    if (&table != &nameTable) {
        nameTable.Clear();
        nameTable.CopyFrom(table);
    }
    NotifyUsers(RigChangedMessage);
}

void RigAsset::RefreshHumanToRig()
{
    if (!IsHuman() || definition->skeleton.IsNull())
        return;
    const Skeleton& human = *definition->human->skeleton;
    const uint32_t count = human.NodeCount();
    // A map that already has one entry per human skeleton node is kept as it is. With 25 nodes and
    // an empty map, 25 entries are allocated from the arena and filled by matching node ids.
    if (count == 0 || count == definition->humanToRig.Size())
        return;
    auto* map = static_cast<int32_t*>(OffsetPtrArray::AllocateWords(RefOf(definition->humanToRig, &arena), count));
    if (map == nullptr)
        return;
    MapNodesById(map, human, *definition->skeleton);
}

float RigAsset::GetHumanScale() const { return IsHuman() ? definition->human->scale : UnitScale; }

float RigAsset::GetFootAxesLength(bool first) const
{
    if (!IsHuman())
        return 0.0f;
    return HumanoidDescription::FootAxesLength(*definition->human, first);
}

int32_t RigAsset::BoneToNode(int32_t bone) const
{
    // IsHuman also has to be false for a null definition, since the lines after it dereference the
    // definition unchecked.
    if (bone < 0 || bone >= HumanIndex::BoneCount || !IsHuman())
        return -1;
    const HumanoidDescription& human = *definition->human;
    if (bone < HumanIndex::FirstHandBone)
        return human.boneIndex[bone];
    const bool second = bone >= HumanIndex::SecondHandBone;
    const HandDescription* hand = second ? human.secondHand.Get() : human.firstHand.Get();
    if (hand == nullptr)
        return -1;
    // Bone 41 reads entry 2 of the second hand, as 41 - 39 = 2.
    return hand->boneIndex[bone - (second ? HumanIndex::SecondHandBone : HumanIndex::FirstHandBone)];
}

bool RigAsset::BodyBoneHasCollider(int32_t bone) const
{
    if (bone < 0 || bone >= HumanIndex::BodyBoneCount || !IsHuman())
        return false;
    return definition->human->colliderIndex[bone] != -1;
}

void RigAsset::SetTuningValue(int32_t kind, float value)
{
    if (!IsHuman() || kind < 0 || kind >= RigTuningCount)
        return;
    HumanoidDescription& human = *definition->human;
    // The order of this array gives each kind its meaning: 0 is tuningA, 6 is sideOffset. If
    // RigTuningCount grows without a new entry here, the extra kinds hold null pointers and the
    // write below goes through them.
    float* const values[RigTuningCount] = {&human.tuningA, &human.tuningB, &human.tuningC, &human.tuningD,
                                           &human.tuningE, &human.tuningF, &human.sideOffset};
    *values[kind] = value;
}
