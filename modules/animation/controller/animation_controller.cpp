/*
 * Registers the controller class and turns its stored modes into playback settings. Modes pass
 * through CheckedMode when they are loaded, stored or set, so the getters can cast them to their
 * enums without a check. The time mode and the pair of stages are derived from updateMode on each
 * call. The Store methods only record a mode, while SetUpdateMode can also rebuild the graph.
 */
#include "modules/animation/controller/animation_controller.h"

#include <cstdio>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/startup/global_run_flag.h"
#include "modules/animation/playback/playback_graph.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

constexpr int32_t FixedStepEvaluateStage = 0;
constexpr int32_t FixedStepWriteStage = 1;
constexpr int32_t EvaluateStage = 3;
constexpr int32_t WriteStage = 4;
// One bound serves both the update and the culling modes; a fourth value in either enum means
// changing this and the warning's text.
constexpr int32_t FirstUndefinedMode = 3;

}  // namespace

void AnimationController::RegisterClass()
{
    RegisterNativeClass<AnimationController, PlaybackGraphOwner>(
        "AnimationController", {.initialise = &AnimationController::InitialiseClass,
                                .cleanup = &AnimationController::CleanupClass});
}

void AnimationController::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AnimationController>::routines);
}

AnimationController::AnimationController(MemoryLabel label, CreateMode mode)
    : PlaybackGraphOwner(label, mode), assetUsers(this, Label68), humanoidLink(this)
{
}

// A destroyed controller has released its main set in ResetState; one freed without its
// destruction callbacks releases it here.
AnimationController::~AnimationController() { mainSet.Release(); }

void AnimationController::Reset()
{
    PlaybackGraphOwner::Reset();
    cullingMode = static_cast<int32_t>(CullingMode::AlwaysAnimate);
    applyRootMotion = 0;
    updateMode = static_cast<int32_t>(UpdateMode::Normal);
    transformHierarchy = 1;
}

int32_t AnimationController::GetTimeMode() const
{
    return GetUpdateMode() == UpdateMode::UnscaledTime ? static_cast<int32_t>(TimeMode::Unscaled)
                                                       : static_cast<int32_t>(TimeMode::ScaledAlt);
}

void AnimationController::ApplyStage()
{
    if (graph != nullptr)
        graph->SetStage(GetEvaluateStage());
}

// Branches on the same condition as GetWriteStage; the two have to change together, or evaluating
// and writing would no longer form a pair.
int32_t AnimationController::GetEvaluateStage() const
{
    return GetUpdateMode() == UpdateMode::FixedStep ? FixedStepEvaluateStage : EvaluateStage;
}

int32_t AnimationController::GetWriteStage() const
{
    return GetUpdateMode() == UpdateMode::FixedStep ? FixedStepWriteStage : WriteStage;
}

// A mode of 2 comes back as it is; 7 or -1 is reported and comes back as 0. The member is not
// touched, so the caller has to store the result.
int32_t AnimationController::CheckedMode(int32_t mode, const char* fieldName) const
{
    if (mode >= 0 && mode < FirstUndefinedMode)
        return mode;
    char message[160];
    std::snprintf(message, sizeof(message), "Animation controller %s %d is not 0, 1 or 2: it is taken as 0.",
                  fieldName, mode);
    ReportOnce(message, ReportMode::Warning, GetInstanceId());
    return 0;
}

void AnimationController::StoreUpdateMode(int32_t mode)
{
    updateMode = CheckedMode(mode, UpdateModeFieldName);
}

void AnimationController::SetUpdateMode(int32_t mode)
{
    const int32_t checked = CheckedMode(mode, UpdateModeFieldName);
    // The checked value is compared, so an undefined mode such as 9 on a controller already at 0
    // warns but does not rebuild the graph.
    if (checked == updateMode)
        return;
    // Stored before the graph is made, because GetTimeMode and GetEvaluateStage read this member.
    updateMode = checked;
    if (GetGlobalFlag() && IsAddedToManager() && output.IsValid())
        CreateGraph(output, ScriptObjectPtr{});
}

void AnimationController::StoreCullingMode(int32_t mode)
{
    cullingMode = CheckedMode(mode, CullingModeFieldName);
}

void AnimationController::AfterFieldsRead()
{
    // Reading fills the members directly with whatever integers were stored, so this is where
    // undefined modes are stopped.
    updateMode = CheckedMode(updateMode, UpdateModeFieldName);
    cullingMode = CheckedMode(cullingMode, CullingModeFieldName);
}
