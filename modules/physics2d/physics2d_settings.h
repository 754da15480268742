#pragma once
// Physics2DSettings (class 19, global manager slot 16): the project's 2D physics
// configuration. It keeps the gravity, the solver iteration counts, eleven engine tuning
// values that it copies into Physics2DTuning (angles in degrees here, radians there), the
// query and event flags, the default material and the 32 x 32 layer collision matrix (bit b
// of mask a set: layers a and b collide). Its class Initialise callback creates the module's
// world holder, its Cleanup callback destroys it.
//
// Stored form, class version 2: gravity, defaultMaterial, the two iteration counts, the
// eleven tuning floats, the three flags (one byte each), Align, then the masks (u32 count and
// the words). By name, version-1 data keeps the two query flags under their older names. A
// loaded mask array of another length than 32 is brought to 32 entries (missing ones collide
// with everything), since every matrix operation indexes 32 masks.
//
// Setters clamp silently; only layer numbers outside 0..31 are reported. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/color.h"
#include "math/vector2.h"
#include "modules/physics2d/physics2d_limits.h"
#include "objects/manager_object.h"
#include "objects/object_ref.h"

class Physics2DSettings : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 19;
    static constexpr int32_t GlobalManagerSlot = 16;
    static constexpr int32_t ClassVersion = 2;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Physics2DSettings(MemoryLabel label, CreateMode mode);

    // The manager in slot 16, or null.
    static Physics2DSettings* Get();

    // The eleven tuning values, in stored order.
    enum class Tuning : int32_t {
        RestitutionVelocityThreshold = 0,
        LinearCorrectionLimit,
        AngularCorrectionLimit,    // degrees
        TranslationLimitPerStep,
        RotationLimitPerStep,      // degrees
        PolygonSkinRadius,         // at most 1
        PositionCorrectionRate,
        ToiCorrectionRate,
        SleepDelay,
        LinearSleepSpeed,
        AngularSleepSpeed,         // degrees per second
        Count,
    };
    static constexpr int32_t TuningCount = static_cast<int32_t>(Tuning::Count);

    const Vector2f& GetGravity() const { return gravity; }
    void SetGravity(const Vector2f& value);
    int32_t GetVelocitySolverIterations() const { return velocitySolverIterations; }
    int32_t GetPositionSolverIterations() const { return positionSolverIterations; }
    void SetVelocitySolverIterations(int32_t count);
    void SetPositionSolverIterations(int32_t count);
    float GetTuningValue(Tuning which) const { return tuning[static_cast<int32_t>(which)]; }
    void SetTuningValue(Tuning which, float value);
    float GetPolygonSkinRadius() const { return GetTuningValue(Tuning::PolygonSkinRadius); }

    bool GetQueriesIncludeTriggers() const { return queriesIncludeTriggers != 0; }
    bool GetQueriesDetectStartInside() const { return queriesDetectStartInside != 0; }
    bool GetStopCallbacksOnPairChange() const { return stopCallbacksOnPairChange != 0; }
    void SetQueriesIncludeTriggers(bool on) { queriesIncludeTriggers = on ? 1 : 0; }
    void SetQueriesDetectStartInside(bool on) { queriesDetectStartInside = on ? 1 : 0; }
    void SetStopCallbacksOnPairChange(bool on) { stopCallbacksOnPairChange = on ? 1 : 0; }
    static constexpr int32_t DisplayFlagCount = 4;
    bool GetDisplayFlag(int32_t index) const { return displayFlags[index & 3] != 0; }
    void SetDisplayFlag(int32_t index, bool on) { displayFlags[index & 3] = on ? 1 : 0; }
    float GetDisplayScalar() const { return displayScalar; }
    void SetDisplayScalar(float value);
    const ColorRGBAf& GetDisplayColor(int32_t index) const { return displayColors[index & 3]; }
    void SetDisplayColor(int32_t index, const ColorRGBAf& colour) { displayColors[index & 3] = colour; }

    ObjectRef GetDefaultMaterial() const { return defaultMaterial; }
    void SetDefaultMaterial(ObjectRef material) { defaultMaterial = material; }

    // The layer matrix. Layers outside 0..31 are reported (naming 31) and change nothing;
    // the getters then answer false and a mask with every bit set.
    void SetIgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;
    uint32_t GetLayerCollisionMaskUnchecked(int32_t layer) const { return layerCollisionMasks[static_cast<uint32_t>(layer) & 31u]; }

    // Gravity into the engine world; a non-zero gravity wakes every sleeping dynamic body
    // whose gravity scale is not 0.
    void ApplyGravity();
    // Every Physics2DTuning value from the fields.
    void WriteEngineTuning() const;

    void Reset() override;
    void CheckConsistency();
    void AfterRead() override { CheckConsistency(); }
    void OnLoaded(LoadMode mode) override;
    void WillDestroy() override;

    // Class callbacks: the field rename, the list-3 listener and the world holder.
    static void InitialiseClass();
    static void CleanupClass();

    // ---- Stored fields --------------------------------------------------------------------
    static constexpr const char* QueriesIncludeTriggersFieldName = "queriesIncludeTriggers";
    static constexpr const char* QueriesDetectStartInsideFieldName = "queriesDetectStartInside";
    static constexpr const char* FormerQueriesIncludeTriggersFieldName = "raycastsHitTriggers";
    static constexpr const char* FormerQueriesDetectStartInsideFieldName = "raycastsStartInColliders";
    static constexpr const char* PolygonSkinRadiusFieldName = "polygonSkinRadius";
    static constexpr const char* FormerPolygonSkinRadiusFieldName = "polygonRadius";
    static constexpr const char* TuningFieldNames[TuningCount] = {
        "restitutionVelocityThreshold", "linearCorrectionLimit", "angularCorrectionLimit", "translationLimitPerStep",
        "rotationLimitPerStep", PolygonSkinRadiusFieldName, "positionCorrectionRate", "toiCorrectionRate",
        "sleepDelay", "linearSleepSpeed", "angularSleepSpeed",
    };

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.Record("gravity", gravity);
        visitor.Ref("defaultMaterial", "ObjectRef<PhysicsMaterial2D>", defaultMaterial);
        visitor.Int32("velocitySolverIterations", velocitySolverIterations);
        visitor.Int32("positionSolverIterations", positionSolverIterations);
        for (int32_t index = 0; index < TuningCount; ++index)
            visitor.Float(TuningFieldNames[index], tuning[index]);
        if (visitor.StoredVersionAtMost(1)) {
            visitor.Bool(FormerQueriesIncludeTriggersFieldName, queriesIncludeTriggers);
            visitor.Bool(FormerQueriesDetectStartInsideFieldName, queriesDetectStartInside);
        } else {
            visitor.Bool(QueriesIncludeTriggersFieldName, queriesIncludeTriggers);
            visitor.Bool(QueriesDetectStartInsideFieldName, queriesDetectStartInside);
        }
        visitor.Bool("stopCallbacksOnPairChange", stopCallbacksOnPairChange);
        visitor.Align();
        visitor.Int32Array("layerCollisionMasks", layerCollisionMasks);
    }
    void AfterFieldsRead() { NormaliseMaskCount(); }

private:
    // Exactly 32 masks: missing entries collide with every layer, extra ones are dropped.
    void NormaliseMaskCount();
    static float ClampTuning(Tuning which, float value);

    ObjectRef defaultMaterial;
    Vector2f gravity{0.0f, DefaultGravityY2D};
    int32_t velocitySolverIterations = 8;
    int32_t positionSolverIterations = 3;
    float tuning[TuningCount] = {};
    uint8_t queriesIncludeTriggers = 1;
    uint8_t queriesDetectStartInside = 1;
    uint8_t stopCallbacksOnPairChange = 0;
    uint8_t displayFlags[DisplayFlagCount] = {0, 1, 0, 0};
    float displayScalar = 0.0f;
    ColorRGBAf displayColors[DisplayFlagCount];
    DynamicArray<int32_t> layerCollisionMasks;
};
