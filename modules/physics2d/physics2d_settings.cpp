/*
 * Holds the project's 2D physics values, keeps them in range and pushes them to the engine.
 * Gravity goes into the engine world through ApplyGravity, while WriteEngineTuning copies the
 * tuning values into the static Physics2DTuning members. The setters for these two push at once;
 * on a load, CheckConsistency repairs the fields and OnLoaded does the pushing. The layer matrix
 * stays here as one mask per layer, brought to full length before a write. The class callbacks
 * also tie the lifetime of the 2D world holder to this class.
 */
#include "modules/physics2d/physics2d_settings.h"

#include <cmath>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/transfer_rename.h"

namespace {

// Indexed by Tuning, so the order must follow the enum and TuningFieldNames.
// DefaultCorrectionLimit fills entries 1 and 6 and DefaultSkinRadius entries 5 and 9, so changing
// either constant moves two settings.
constexpr float TuningDefaults[Physics2DSettings::TuningCount] = {
    DefaultBounceSpeedThreshold,          DefaultCorrectionLimit,   DefaultAngularCorrectionLimitDegrees,
    DefaultStepTranslationLimit,          DefaultStepRotationLimitDegrees, DefaultSkinRadius,
    DefaultCorrectionLimit,               DefaultImpactCorrectionRate,     DefaultRestDelay,
    DefaultSkinRadius,                    DefaultAngularRestSpeedDegrees,
};

// The display scalar's lower bound and the value it falls back to below it.
constexpr float DisplayScalarFloor = 0.0001f;
constexpr float DefaultDisplayScalar = DefaultCorrectionLimit;

// The display colours: the first, the second from it with alpha byte 92, the last two fixed.
constexpr ColorRGBAf FirstDisplayColour{0.5686f, 0.9568f, 0.5451f, 0.7529f};
constexpr float ThirdDisplayAlpha = 0.7f;
constexpr float FourthDisplayAlpha = 0.5f;

bool LayerInRange(int32_t layer) { return layer >= 0 && layer <= HighestLayer2D; }

void ReportLayerRange(const NativeObject& settings)
{
    ReportAt(FormatString("Layer numbers must be between 0 and %d.", HighestLayer2D).c_str(), ReportMode::Error,
             settings.GetInstanceId());
}

// Rounds a channel to the nearest of the 256 byte levels: 0.5686 * 255 + 0.5 is 145.49, which
// gives 145 / 255.
float ByteChannel(float value)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return std::floor(clamped * 255.0f + 0.5f) / 255.0f;
}

}  // namespace

void Physics2DSettings::RegisterClass()
{
    RegisterNativeClass<Physics2DSettings, GlobalManager>(
        GlobalManagerTable::SlotClassNames[GlobalManagerSlot],
        {.initialise = &Physics2DSettings::InitialiseClass, .cleanup = &Physics2DSettings::CleanupClass});
}

Physics2DSettings::Physics2DSettings(MemoryLabel label, CreateMode mode)
    : GlobalManager(label, mode), layerCollisionMasks(label)
{
    // The member initialisers leave the tuning and the display scalar at zero, which is below
    // their valid range, so the defaults are put in here. The engine's own values are not touched
    // yet.
    for (int32_t index = 0; index < TuningCount; ++index)
        tuning[index] = TuningDefaults[index];
    displayScalar = DefaultDisplayScalar;
}

Physics2DSettings* Physics2DSettings::Get()
{
    NativeObject* object = GetGlobalManager(GlobalManagerSlot);
    // The type record must match exactly before the cast, so another kind of manager in the slot
    // gives null.
    return object != nullptr && object->GetTypeRecord() == &typeRecord ? static_cast<Physics2DSettings*>(object)
                                                                        : nullptr;
}

void Physics2DSettings::InitialiseClass()
{
    TransferRename::RegisterRenamedField(GlobalManagerTable::SlotClassNames[GlobalManagerSlot],
                                         FormerPolygonSkinRadiusFieldName, PolygonSkinRadiusFieldName);
    GlobalCallbacks::Get().Register<GlobalList::SceneObjectsDestroyed>(&Physics2DWorldHolder::ResetIfEmpty);
    Physics2DWorldHolder::Create();
}

void Physics2DSettings::CleanupClass()
{
    // Unregistered before the holder goes, so that the callback cannot run ResetIfEmpty on a
    // destroyed holder.
    GlobalCallbacks::Get().Unregister<GlobalList::SceneObjectsDestroyed>(&Physics2DWorldHolder::ResetIfEmpty);
    Physics2DWorldHolder::Destroy();
}

void Physics2DSettings::WillDestroy() { GlobalManagerTable::RemoveManager(this); }

void Physics2DSettings::SetGravity(const Vector2f& value)
{
    gravity = value;
    ApplyGravity();
}

void Physics2DSettings::ApplyGravity()
{
    // Without a world the value just stays in the field, and a later call hands it over.
    World2D* world = Physics2DWorld::GetEngineWorld();
    if (world == nullptr)
        return;
    world->gravity = gravity;
    // Zero gravity is still written to the world, but it gives a resting body no reason to move,
    // so sleeping bodies are left asleep.
    if (gravity.x == 0.0f && gravity.y == 0.0f)
        return;
    // The old gravity is not compared: setting the same gravity again wakes the bodies again.
    for (Body2D* body = world->firstBody; body != nullptr; body = body->next) {
        if (body->type == BodyKind2D::Dynamic && body->gravityFactor != 0.0f && !body->IsAwake())
            body->SetAwakeState(true);
    }
}

void Physics2DSettings::SetVelocitySolverIterations(int32_t count) { velocitySolverIterations = count < 1 ? 1 : count; }
void Physics2DSettings::SetPositionSolverIterations(int32_t count) { positionSolverIterations = count < 1 ? 1 : count; }

// The comparisons are negated so that NaN, which fails every comparison, ends at MinimumValue2D.
// For the skin radius 2.5 becomes 1, and a value up to 1 goes on to the common lower bound.
float Physics2DSettings::ClampTuning(Tuning which, float value)
{
    if (which == Tuning::PolygonSkinRadius && !(value <= 1.0f))
        return value > 1.0f ? 1.0f : MinimumValue2D;
    if (!(value >= MinimumValue2D))
        return MinimumValue2D;
    return value > MaximumValue2D ? MaximumValue2D : value;
}

void Physics2DSettings::SetTuningValue(Tuning which, float value)
{
    const int32_t index = static_cast<int32_t>(which);
    if (index < 0 || index >= TuningCount)
        return;
    tuning[index] = ClampTuning(which, value);
    // Rewrites the whole engine set, because some engine values are derived from others, such as
    // the squared limits.
    WriteEngineTuning();
}

void Physics2DSettings::WriteEngineTuning() const
{
    const auto value = [this](Tuning which) { return tuning[static_cast<int32_t>(which)]; };
    Physics2DTuning::contactOffset = value(Tuning::PolygonSkinRadius);
    Physics2DTuning::bounceSpeedThreshold = value(Tuning::RestitutionVelocityThreshold);
    Physics2DTuning::linearCorrectionLimit = value(Tuning::LinearCorrectionLimit);
    Physics2DTuning::angularCorrectionLimit = Physics2DRadians(value(Tuning::AngularCorrectionLimit));
    Physics2DTuning::stepTranslationLimit = value(Tuning::TranslationLimitPerStep);
    Physics2DTuning::stepTranslationLimitSquared = value(Tuning::TranslationLimitPerStep) * value(Tuning::TranslationLimitPerStep);
    Physics2DTuning::stepRotationLimit = Physics2DRadians(value(Tuning::RotationLimitPerStep));
    // Squared from the radian value just written, not from the stored degrees: a limit of 180
    // gives about 3.14 and then 9.87. The line above has to run first.
    Physics2DTuning::stepRotationLimitSquared = Physics2DTuning::stepRotationLimit * Physics2DTuning::stepRotationLimit;
    Physics2DTuning::positionCorrectionRate = value(Tuning::PositionCorrectionRate);
    Physics2DTuning::impactCorrectionRate = value(Tuning::ToiCorrectionRate);
    Physics2DTuning::restDelay = value(Tuning::SleepDelay);
    Physics2DTuning::linearRestSpeed = value(Tuning::LinearSleepSpeed);
    Physics2DTuning::angularRestSpeed = Physics2DRadians(value(Tuning::AngularSleepSpeed));
}

void Physics2DSettings::SetDisplayScalar(float value)
{
    // Too small a value or NaN falls back to the default instead of the floor, while too large a
    // value is cut to 1: 0.00005 gives DefaultDisplayScalar and 3 gives 1.
    displayScalar = !(value >= DisplayScalarFloor) ? DefaultDisplayScalar : (value > 1.0f ? 1.0f : value);
}

void Physics2DSettings::SetIgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    if (!LayerInRange(layerA) || !LayerInRange(layerB)) {
        ReportLayerRange(*this);
        return;
    }
    NormaliseMaskCount();
    // The references are taken after NormaliseMaskCount, since a resize may move the array's
    // storage.
    uint32_t& maskA = reinterpret_cast<uint32_t&>(layerCollisionMasks[static_cast<uint32_t>(layerA)]);
    uint32_t& maskB = reinterpret_cast<uint32_t&>(layerCollisionMasks[static_cast<uint32_t>(layerB)]);
    // Both rows change, which keeps the matrix symmetric for the pair. Ignoring layers 3 and 5
    // clears bit 5 of mask 3 and bit 3 of mask 5; with equal layers both references name the same
    // word and the same bit.
    if (ignore) {
        maskA &= ~(1u << layerB);
        maskB &= ~(1u << layerA);
    } else {
        maskA |= 1u << layerB;
        maskB |= 1u << layerA;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    if (!LayerInRange(layerA) || !LayerInRange(layerB)) {
        ReportLayerRange(*this);
        return false;
    }
    // Reads the row of layerA alone; a clear bit means that the pair is ignored.
    return (GetLayerCollisionMaskUnchecked(layerA) & (1u << layerB)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    // The unsigned comparison covers both ends of the range, as -1 turns into 4294967295.
    if (static_cast<uint32_t>(layer) > static_cast<uint32_t>(HighestLayer2D)) {
        ReportLayerRange(*this);
        return;
    }
    NormaliseMaskCount();
    layerCollisionMasks[static_cast<uint32_t>(layer)] = static_cast<int32_t>(mask);
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int32_t layer) const
{
    if (static_cast<uint32_t>(layer) > static_cast<uint32_t>(HighestLayer2D)) {
        ReportLayerRange(*this);
        return 0xFFFFFFFFu;
    }
    return GetLayerCollisionMaskUnchecked(layer);
}

void Physics2DSettings::NormaliseMaskCount()
{
    const uint32_t count = layerCollisionMasks.Size();
    if (count == static_cast<uint32_t>(LayerCount2D))
        return;
    // If the resize fails, the array keeps its old length and no entry is written.
    if (!layerCollisionMasks.Resize(LayerCount2D))
        return;
    // Starts at the old length, so loaded masks survive: from 20 entries, 20 to 31 are filled with
    // -1, every bit set. An array of 40 was cut by the resize and the loop does not run.
    for (uint32_t index = count; index < static_cast<uint32_t>(LayerCount2D); ++index)
        layerCollisionMasks[index] = -1;
}

void Physics2DSettings::Reset()
{
    GlobalManager::Reset();
    defaultMaterial = ObjectRef{};
    // Changes the field alone; the engine world receives gravity from ApplyGravity.
    gravity = Vector2f(0.0f, DefaultGravityY2D);
    velocitySolverIterations = 8;
    positionSolverIterations = 3;
    for (int32_t index = 0; index < TuningCount; ++index)
        tuning[index] = TuningDefaults[index];
    queriesIncludeTriggers = 1;
    queriesDetectStartInside = 1;
    stopCallbacksOnPairChange = 0;
    displayFlags[0] = 0;
    displayFlags[1] = 1;
    displayFlags[2] = 0;
    displayFlags[3] = 0;
    displayScalar = DefaultDisplayScalar;
    displayColors[0] = FirstDisplayColour;
    displayColors[1] = ColorRGBAf(ByteChannel(FirstDisplayColour.r), ByteChannel(FirstDisplayColour.g),
                                  ByteChannel(FirstDisplayColour.b), 92.0f / 255.0f);
    displayColors[2] = ColorRGBAf(1.0f, 0.0f, 1.0f, ThirdDisplayAlpha);
    displayColors[3] = ColorRGBAf(1.0f, 1.0f, 0.0f, FourthDisplayAlpha);
    // Has to follow the tuning loop, since it copies the fields as they stand.
    WriteEngineTuning();
    layerCollisionMasks.Resize(LayerCount2D);
    for (int32_t& mask : layerCollisionMasks)
        mask = -1;
}

void Physics2DSettings::CheckConsistency()
{
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y))
        gravity = Vector2f(0.0f, DefaultGravityY2D);
    // Passing a field through its own setter applies the setter's lower bound of 1 to loaded data.
    SetVelocitySolverIterations(velocitySolverIterations);
    SetPositionSolverIterations(positionSolverIterations);
    // Clamps directly instead of calling SetTuningValue, which would rewrite all the engine values
    // on each pass. The engine gets them in OnLoaded.
    for (int32_t index = 0; index < TuningCount; ++index)
        tuning[index] = ClampTuning(static_cast<Tuning>(index), tuning[index]);
    SetDisplayScalar(displayScalar);
    NormaliseMaskCount();
}

// Pushes the fields as they are, without clamping, so CheckConsistency must have run on loaded
// data by then.
void Physics2DSettings::OnLoaded(LoadMode mode)
{
    GlobalManager::OnLoaded(mode);
    ApplyGravity();
    WriteEngineTuning();
}
