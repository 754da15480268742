/*
 * Holds the untemplated part of the parameter operations: the damping formula used by SetDamped,
 * and the way from a status to warnings. A status enters through
 * AnimationControllerStatusToMessage, which filters it and passes the remaining flags to
 * ReportStatus.
 */
#include "modules/animation/controller/controller_parameters.h"

#include <cmath>
#include <cstdio>

#include "core/log/report.h"
#include "modules/animation/runtime/animation_constants.h"

namespace ControllerParameters {

namespace {

struct FlagText {
    uint32_t flag;
    const char* format;
};

// In the order the warnings are given.
constexpr FlagText FlagTexts[] = {
    {ControllerStatus::WrongType, "Parameter '%s' has another type than the call asks for."},
    {ControllerStatus::NoParameter, "Parameter '%s' does not exist."},
    {ControllerStatus::NotInitialised, "The animation controller is not ready to take parameters."},
    {ControllerStatus::CurveDriven, "Parameter '%s' is driven by an animation curve and cannot be set."},
};

constexpr size_t MessageCapacity = 320;

}  // namespace

float Damp(float current, float target, float dampTime, float deltaTime)
{
    // Written as a negation so that a NaN damp time also gives the target.
    if (!(dampTime > AnimationConstants::kZeroThreshold))
        return target;
    const double step = std::fabs(static_cast<double>(deltaTime));
    // From 0 toward 10 with a damp time of 0.3 and a step of 0.1, the share is 0.1 / 0.4, which
    // gives 2.5. A zero step stays at the current value.
    const double moved = static_cast<double>(current) +
                         (static_cast<double>(target) - current) * step / (static_cast<double>(dampTime) + step);
    return static_cast<float>(moved);
}

void ReportStatus(uint32_t status, const char* name, int32_t ownerInstanceId)
{
    const char* shown = name != nullptr ? name : "";
    for (const FlagText& text : FlagTexts) {
        if ((status & text.flag) == 0)
            continue;
        char message[MessageCapacity];
        // Long names are cut to fit the buffer. A text without %s ignores the extra argument.
        std::snprintf(message, sizeof(message), text.format, shown);
        ReportAt(message, ReportMode::Warning, ownerInstanceId);
    }
}

void ReportStatusById(uint32_t status, uint32_t id, int32_t ownerInstanceId)
{
    // Room for the ten digits of 4294967295 and the terminator.
    char name[16];
    std::snprintf(name, sizeof(name), "%u", id);
    ReportStatus(status, name, ownerInstanceId);
}

}  // namespace ControllerParameters

void AnimationControllerStatusToMessage(uint32_t status, const char* name, bool warningsEnabled,
                                        int32_t ownerInstanceId)
{
    if (!warningsEnabled || status == ControllerStatus::Done)
        return;
    // Compared as a whole and not as a flag: SetAll starts from NoNode and ORs each node's status
    // into it, so an empty list gives exactly this value.
    if (status == ControllerStatus::NoNode) {
        ReportAt("The animation controller has no controller graph node to set parameters on.", ReportMode::Warning,
                 ownerInstanceId);
        return;
    }
    if ((status & ControllerStatus::NotBound) != 0)
        ReportAt("The animation controller is not bound: its parameters cannot be used.", ReportMode::Warning,
                 ownerInstanceId);
    ControllerParameters::ReportStatus(status, name, ownerInstanceId);
}
