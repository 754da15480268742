// Engine.Core.Animation.HumanTables: the human tables; Engine.Core.Animation.RigBuilder and
// Engine.Core.Animation.RigAsset: rigs built from scripts and their queries.
#include "modules/animation/bindings/humanoid_description_bindings.h"

#include "core/log/report.h"
#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/bindings/bone_records.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/rig/rig_builder.h"
#include "objects/entity.h"
#include "objects/object_system.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// Gives scripts the human bone and degree-of-freedom tables, builds rigs from an entity, and
// answers queries on a built rig. The table calls forward straight to HumanIndex and need no
// object. The two builders check the entity, fill a RigSetup and meet in BuildRig, which creates
// the asset, runs the build and returns the wrapper. The rig queries then work on that asset as
// their receiver.
int32_t GetBoneCount() { return HumanIndex::BoneCount; }
int32_t GetDofCount() { return HumanIndex::DofCount; }
int32_t BoneAxisToDof(int32_t bone, int32_t axis) { return HumanIndex::BoneAxisToDof(bone, axis); }
int32_t DofToBone(int32_t dof) { return HumanIndex::DofToBone(dof); }
bool IsRequiredBone(int32_t bone) { return HumanIndex::IsRequired(bone); }
int32_t GetRequiredBoneCount() { return HumanIndex::RequiredCount(); }
int32_t GetParentBone(int32_t bone) { return HumanIndex::Parent(bone); }
float GetDofDefaultMin(int32_t dof) { return HumanIndex::DefaultDofMin(dof); }
float GetDofDefaultMax(int32_t dof) { return HumanIndex::DefaultDofMax(dof); }

// Copies the native name list into a string vector, the form the array conversion takes. The order
// is kept, so an array index matches the position in the native list.
ScriptArrayPtr NamesToArray(const HumanIndex::NameList& names)
{
    return Binding::StringVectorToArray(CoreStringVector(names.begin(), names.end()));
}
ScriptArrayPtr GetBoneNames() { return NamesToArray(HumanIndex::GetBoneNames()); }
ScriptArrayPtr GetDofNames() { return NamesToArray(HumanIndex::GetDofNames()); }

// A new rig (label 50, with an instance id, reset) built over the entity; a failed build is
// reported and the rig handed back all the same.
ScriptObjectPtr BuildRig(Entity& entity, const RigSetup& setup, RigKind kind, uint32_t options)
{
    // When no object can be produced the script gets null and nothing is reported, unlike a failed
    // build, which still returns a rig.
    NativeObject* object = ProduceObject(&RigAsset::typeRecord, 0, Label50, CreateMode::Normal);
    if (object == nullptr)
        return nullptr;
    // The reset comes before the build; run afterwards, it would act on a rig that already holds
    // its built data.
    NativeObject::ResetAndAwake(object);
    RigAsset* rig = static_cast<RigAsset*>(object);
    // An empty text means success. Any other text is reported against the new rig's instance id,
    // and control still falls through to the return of the wrapper.
    const CoreString error = RigBuilder::Build(*rig, entity, setup, kind, options);
    if (!error.empty())
        ReportAt(error.c_str(), ReportMode::Error, rig->GetInstanceId());
    return Binding::WrapperOf(rig);
}

// The entity is tested before the two bone arrays are converted, so a missing entity raises first
// whatever the arrays hold.
ScriptObjectPtr BuildHumanoidRig(ScriptObjectPtr entity, ScriptArrayPtr humanBones, ScriptArrayPtr skeletonBones)
{
    Entity* root = Binding::ObjectOrNull<Entity>(entity);
    if (root == nullptr)
        ScriptException::ThrowNullReference("The entity to build the rig over is null or has been destroyed");
    RigSetup setup;
    BoneRecords::ConvertHumanDescriptionArrays(humanBones, skeletonBones, setup);
    // The choice rests on the converted skeleton, not on the script array: no skeleton entries
    // give options 0, one or more turn on FilterByNameOption.
    const uint32_t options = setup.skeleton.empty() ? 0 : RigBuilder::FilterByNameOption;
    return BuildRig(*root, setup, RigKind::Humanoid, options);
}

ScriptObjectPtr BuildGenericRig(ScriptObjectPtr entity, ScriptStringArg rootPath)
{
    Entity* root = Binding::ObjectOrNull<Entity>(entity);
    if (root == nullptr)
        ScriptException::ThrowNullReference("The entity to build the rig over is null or has been destroyed");
    RigSetup setup;
    // Only the root name is set. The rest of the setup keeps its defaults, and the options are 0.
    setup.rootName = AnimationMarshalling::ToCoreString(rootPath);
    return BuildRig(*root, setup, RigKind::Generic, 0);
}

// Both a good and a failed build hand back a rig, so this is the test a script uses to tell them
// apart.
bool IsValid(ScriptObjectPtr self) { return Binding::ThisOrThrow<RigAsset>(self).HasDefinition(); }
bool IsHuman(ScriptObjectPtr self) { return Binding::ThisOrThrow<RigAsset>(self).IsHuman(); }
bool HasRootNode(ScriptObjectPtr self) { return Binding::ThisOrThrow<RigAsset>(self).HasRootMotionNode(); }

// #function turns the C++ name into text, so TABLE_CALL(GetBoneCount) binds
// "Engine.Core.Animation.HumanTables::GetBoneCountInternal". Renaming a function therefore changes
// the name the script side must declare.
#define TABLE_CALL(function) BindNativeCall<&function>("Engine.Core.Animation.HumanTables::" #function "Internal")
#define BUILDER_CALL(function) BindNativeCall<&function>("Engine.Core.Animation.RigBuilder::" #function "Internal")
#define RIG_CALL(function) BindNativeCall<&function>("Engine.Core.Animation.RigAsset::" #function "Internal")

const NativeCallBinding Calls[] = {
    TABLE_CALL(GetBoneCount),
    TABLE_CALL(GetDofCount),
    TABLE_CALL(BoneAxisToDof),
    TABLE_CALL(DofToBone),
    TABLE_CALL(IsRequiredBone),
    TABLE_CALL(GetRequiredBoneCount),
    TABLE_CALL(GetParentBone),
    TABLE_CALL(GetDofDefaultMin),
    TABLE_CALL(GetDofDefaultMax),
    TABLE_CALL(GetBoneNames),
    TABLE_CALL(GetDofNames),
    BUILDER_CALL(BuildHumanoidRig),
    BUILDER_CALL(BuildGenericRig),
    RIG_CALL(IsValid),
    RIG_CALL(IsHuman),
    RIG_CALL(HasRootNode),
    NativeCallBinding::EndMark(),
};

#undef TABLE_CALL
#undef BUILDER_CALL
#undef RIG_CALL

}  // namespace

std::span<const NativeCallBinding> HumanoidDescriptionBindings::Calls() { return ::Calls; }
