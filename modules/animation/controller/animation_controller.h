#pragma once
// AnimationController (persistent id 95, base PlaybackGraphOwner): plays a controller asset on
// the entity's transform hierarchy, optionally through a humanoid rig, as the output of a
// playback graph.
//
// Stored form (field tree version 3), after the PlaybackGraphOwner fields and an alignment:
// humanoidRig, controllerAsset (references), cullingMode, updateMode (int32), applyRootMotion,
// keepBlendedVelocity (bytes), alignment to 4, transformHierarchy, bindingOption (bytes),
// alignment to 4. Read by name from version 2 or older, the former fixed-step byte sets
// updateMode (1 when set, else 0).
//
// The modes are read and set through one check: a value outside 0–2 is reported once
// (warning) and taken as 0, so that only the three defined modes reach the playback system.
//
// Main thread only.

#include <cstdint>

#include "modules/animation/playback/playback_graph_owner.h"
#include "objects/object_ref.h"

class AnimationController : public PlaybackGraphOwner {
public:
    static constexpr int32_t PersistentId = 95;
    static constexpr int32_t ClassVersion = 3;
    // The last version that stored the fixed-step byte instead of updateMode.
    static constexpr int32_t LastFixedStepByteVersion = 2;

    static constexpr const char* HumanoidRigFieldName = "humanoidRig";
    static constexpr const char* ControllerAssetFieldName = "controllerAsset";
    static constexpr const char* CullingModeFieldName = "cullingMode";
    static constexpr const char* UpdateModeFieldName = "updateMode";
    static constexpr const char* ApplyRootMotionFieldName = "applyRootMotion";
    static constexpr const char* KeepBlendedVelocityFieldName = "keepBlendedVelocity";
    static constexpr const char* TransformHierarchyFieldName = "transformHierarchy";
    static constexpr const char* BindingOptionFieldName = "bindingOption";
    static constexpr const char* FixedStepFieldName = "animatePhysics";

    enum class UpdateMode : int32_t { Normal = 0, FixedStep = 1, UnscaledTime = 2 };
    enum class CullingMode : int32_t { AlwaysAnimate = 0, CullWriteBack = 1, CullCompletely = 2 };

    // Bits of flags: what the controller is in the middle of.
    enum Flag : uint32_t {
        InRootMotionCallback = 2,
        InIKCallback = 4,
        FiringEvents = 8,
        // Writing values to the scene: ResetState, Rebind and HardRebind do nothing meanwhile.
        WritingToScene = 16,
    };

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AnimationController(MemoryLabel label, CreateMode mode);

    // cullingMode 0, applyRootMotion 0, updateMode 0, transformHierarchy 1.
    void Reset() override;

    // ---- Playback ------------------------------------------------------------------------
    // 2 (unscaled) with updateMode 2, else 1.
    int32_t GetTimeMode() const override;
    // Stage 0 with the fixed-step update, else stage 3.
    void ApplyStage() override;
    int32_t GetEvaluateStage() const;
    int32_t GetWriteStage() const;

    // ---- Accessors -----------------------------------------------------------------------
    UpdateMode GetUpdateMode() const { return static_cast<UpdateMode>(updateMode); }
    CullingMode GetCullingMode() const { return static_cast<CullingMode>(cullingMode); }
    // Stores a checked mode when it differs.
    void StoreUpdateMode(int32_t mode);
    void StoreCullingMode(int32_t mode);
    bool GetApplyRootMotion() const { return applyRootMotion != 0; }
    void SetApplyRootMotion(bool value) { applyRootMotion = value ? 1 : 0; }
    bool GetKeepBlendedVelocity() const { return keepBlendedVelocity != 0; }
    void SetKeepBlendedVelocity(bool value) { keepBlendedVelocity = value ? 1 : 0; }
    bool GetTransformHierarchy() const { return transformHierarchy != 0; }
    uint8_t GetBindingOption() const { return bindingOption; }
    void SetBindingOption(uint8_t value) { bindingOption = value; }
    float GetSpeed() const { return speed; }
    void SetSpeed(float value) { speed = value; }
    bool GetWarningsEnabled() const { return warningsEnabled != 0; }
    void SetWarningsEnabled(bool value) { warningsEnabled = value ? 1 : 0; }
    bool GetFireEvents() const { return fireEvents != 0; }
    void SetFireEvents(bool value) { fireEvents = value ? 1 : 0; }
    bool IsInIKCallback() const { return (flags & InIKCallback) != 0; }
    uint32_t GetFlags() const { return flags; }
    const ObjectRef& GetControllerAssetRef() const { return controllerAsset; }
    const ObjectRef& GetHumanoidRigRef() const { return humanoidRig; }

    // A mode as the controller keeps it: the value when it is 0, 1 or 2, else 0 after one
    // warning naming the field.
    int32_t CheckedMode(int32_t mode, const char* fieldName) const;

    // ---- Stored fields -------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        PlaybackGraphOwner::Fields(visitor);
        visitor.Align();
        visitor.Ref(HumanoidRigFieldName, "ObjectRef<RigAsset>", humanoidRig);
        visitor.Ref(ControllerAssetFieldName, "ObjectRef<ControllerAsset>", controllerAsset);
        visitor.Int32(CullingModeFieldName, cullingMode);
        visitor.Int32(UpdateModeFieldName, updateMode);
        visitor.Bool(ApplyRootMotionFieldName, applyRootMotion);
        visitor.Bool(KeepBlendedVelocityFieldName, keepBlendedVelocity);
        visitor.Align();
        visitor.Bool(TransformHierarchyFieldName, transformHierarchy);
        visitor.UInt8(BindingOptionFieldName, bindingOption);
        visitor.Align();
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastFixedStepByteVersion))
            return;
        uint8_t fixedStep = 0;
        if (visitor.Bool(FixedStepFieldName, fixedStep))
            updateMode = static_cast<int32_t>(fixedStep != 0 ? UpdateMode::FixedStep : UpdateMode::Normal);
    }
    // After every read: the modes are checked.
    void AfterFieldsRead();

protected:
    uint8_t hasRootMotionOverride = 0;
    uint8_t visible = 0;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    uint32_t flags = 0;
    ObjectRef humanoidRig;
    ObjectRef controllerAsset;
    uint8_t applyRootMotion = 0;
    uint8_t keepBlendedVelocity = 0;
    float speed = 1.0f;
    uint8_t warningsEnabled = 1;
    uint8_t fireEvents = 1;
    uint8_t hasStateBehaviours = 0;
    int32_t recorderMode = 0;
    float pendingDelta = 0.0f;
    float playbackTime = 0.0f;
    uint8_t bindingOption = 1;
    uint8_t transformHierarchy = 1;
};
