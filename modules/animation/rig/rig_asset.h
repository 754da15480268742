#pragma once
// RigAsset (persistent id 90, base NamedObject): how an animated hierarchy is built. All its
// runtime content is one RigDefinition blob in the asset's own arena, beside the table that
// turns the skeleton's node-id hashes back into transform paths. The objects that use the rig
// are linked in its users list and told (RigChangedMessage) whenever its content is replaced
// or loaded.
//
// Stored form: the name; `definitionSize` (u32, the byte size of the definition's flat
// image); `definition` (the RigDefinition's stored form); `nameTable` (RigNameTable). Reads
// reserve one arena block of the stored size (clamped to what the object's remaining bytes can
// need) so the blob's offsets fit, and a read definition is checked once
// (ValidateRigDefinition): a refused one is reported and dropped, the asset then has none.
//
// SetDefinition installs a built definition as one flat copy; its image is taken before the
// arena is freed, so a definition that already lives in this rig may be passed.
//
// A rig is human when its definition's humanoid skeleton has nodes. Queries of a rig without
// a definition, or not human, answer their neutral values (false, -1, 0, or the unit scale).
//
// Main thread only.

#include <cstdint>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/binding/stored_blob.h"
#include "modules/animation/rig/rig_name_table.h"
#include "modules/animation/runtime/rig_definition.h"
#include "objects/named_object.h"
#include "runtime/link_list.h"
#include "serialize/blob/blob_fields.h"

struct MessageDescriptor;

namespace RigAssetField {
inline constexpr const char* DefinitionSize = "definitionSize";
inline constexpr const char* Definition = "definition";
inline constexpr const char* NameTable = "nameTable";
}  // namespace RigAssetField

// The seven tuning values of a humanoid, in the order of SetTuningValue's kinds.
enum class RigTuning : int32_t {
    UpperArmTwist = 0,
    LowerArmTwist = 1,
    UpperLegTwist = 2,
    LowerLegTwist = 3,
    ArmStretch = 4,
    LegStretch = 5,
    SideOffset = 6,
};
inline constexpr int32_t RigTuningCount = 7;

class RigAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 90;
    static constexpr uint32_t ArenaBlockSize = 4096;
    static constexpr float UnitScale = 1.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    RigAsset(MemoryLabel label, CreateMode mode);
    ~RigAsset() override;

    // The human-to-rig map is brought up to date, then the users are told.
    void OnLoaded(LoadMode mode) override;
    void NotifyUsers(const MessageDescriptor& message);
    void AddUser(LinkList& userList) { LinkList::Connect(users, userList); }
    LinkList& Users() { return users; }

    // Replaces the content by a flat copy of built (which stays the caller's), takes the
    // table's entries unless it is the rig's own, and tells the users.
    void SetDefinition(RigDefinition& built, const RigNameTable& table);
    // Rebuilds humanToRig when its count differs from the humanoid skeleton's node count.
    void RefreshHumanToRig();

    // ---- Queries -----------------------------------------------------------------------------
    const RigDefinition* GetDefinition() const { return definition; }
    bool HasDefinition() const { return definition != nullptr; }
    bool HasRootMotionNode() const { return definition != nullptr && definition->rootIndex != -1; }
    bool IsHuman() const { return definition != nullptr && definition->IsHumanoid(); }
    float GetHumanScale() const;
    float GetFootAxesLength(bool first) const;
    // The humanoid skeleton node of a bone of the 54-bone numbering, or -1.
    int32_t BoneToNode(int32_t bone) const;
    bool BodyBoneHasCollider(int32_t bone) const;
    // Kinds outside 0-6, and rigs that are not human, change nothing. No message.
    void SetTuningValue(int32_t kind, float value);
    uint32_t GetDefinitionSize() const { return definitionSize; }
    // Changes whenever the definition goes: what was derived from an older one is stale.
    uint32_t GetDefinitionVersion() const { return definitionVersion; }

    // ---- Joint queries of set-up tools (rig_joint_queries.cpp) --------------------------------
    // Of a bone of the 54-bone numbering, through its humanoid node's joint axes; a bone
    // without a node, or a node without axes, answers 0, the identity or the plain sign.
    float GetAxisLength(int32_t bone) const;
    BlobFields::Float4Slot GetPreRotation(int32_t bone) const;
    BlobFields::Float4Slot GetPostRotation(int32_t bone) const;
    BlobFields::Float3Slot GetAxisSign(int32_t bone) const;
    // The rotation in the joint's axes space of three normalised DoF values (x the twist).
    BlobFields::Float4Slot DofToAxesRotation(int32_t bone, const BlobFields::Float3Slot& values) const;
    // q1 followed by the swing part of the rotation from q1 to q2 (the twist removed), with
    // the joint's post-rotation.
    BlobFields::Float4Slot GetSwingRotation(int32_t bone, const BlobFields::Float4Slot& q1,
                                            const BlobFields::Float4Slot& q2) const;
    // One lane of the DoF's joint limits, in degrees; no message.
    void SetDofLimits(int32_t dof, float minimum, float maximum);
    const RigNameTable& GetNameTable() const { return nameTable; }
    const BlobArena& GetArena() const { return arena; }

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor);
    void AfterFieldsRead();

private:
    // Every stored 12 bytes (a float3) can take a 16-byte slot.
    static constexpr StoredBlobExpansion DefinitionExpansion{16, 12};
    static constexpr size_t DefinitionAlignment = 16;

    // Drops the definition and frees its arena.
    void DropDefinition();
    // The joint axes of the bone's humanoid node, or null.
    JointAxes* BoneAxes(int32_t bone) const;

    BlobArena arena{ArenaBlockSize};
    RigDefinition* definition = nullptr;
    RigNameTable nameTable;
    uint32_t definitionSize = 0;
    uint32_t definitionVersion = 0;
    LinkList users;
};

// ---- Stored fields ---------------------------------------------------------------------------

template <class Visitor>
void RigAsset::Fields(Visitor& visitor)
{
    NamedObject::Fields(visitor);
    StoredBlob::Transfer(visitor, arena, definition, definitionSize, RigAssetField::DefinitionSize,
                         RigAssetField::Definition, DefinitionExpansion, DefinitionAlignment);
    nameTable.Transfer(visitor, RigAssetField::NameTable);
}

