// The animation controller's parameter operations: the shared rules of ControllerParameters
// over the controller graph nodes below the output.

#include <span>

#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/controller/controller_parameters.h"

namespace {

// Forwards parameter reads and writes to ControllerParameters, handing over whether the output is
// valid together with a span over the controller's node list. No rule is decided here: the
// uint32_t that comes back is the shared function's own result, returned unchanged. NodesOf copies
// no nodes, so its span is good only while the list keeps its storage; the callers make it and use
// it within a single call.
std::span<ControllerGraphNode* const> NodesOf(const DynamicArray<ControllerGraphNode*>& nodes)
{
    return std::span<ControllerGraphNode* const>(nodes.Data(), nodes.Size());
}

}  // namespace

// The node list is fetched even when the output is not valid, because both are arguments of one
// call; the flag leaves it to the shared function what to answer then.
uint32_t AnimationController::GetFloat(uint32_t id, float& value)
{
    return ControllerParameters::GetFloat(output.IsValid(), NodesOf(GetControllerNodes()), id, value);
}

uint32_t AnimationController::SetFloat(uint32_t id, float value)
{
    return ControllerParameters::SetFloat(output.IsValid(), NodesOf(GetControllerNodes()), id, value);
}

// The damping itself is worked out in ControllerParameters::SetDamped; dampTime and deltaTime
// reach it as given, zero and negative values included.
uint32_t AnimationController::SetParameterDamped(uint32_t id, float value, float dampTime, float deltaTime)
{
    return ControllerParameters::SetDamped(output.IsValid(), NodesOf(GetControllerNodes()), id, value, dampTime,
                                           deltaTime);
}

uint32_t AnimationController::GetInteger(uint32_t id, int32_t& value)
{
    return ControllerParameters::GetInteger(output.IsValid(), NodesOf(GetControllerNodes()), id, value);
}

uint32_t AnimationController::SetInteger(uint32_t id, int32_t value)
{
    return ControllerParameters::SetInteger(output.IsValid(), NodesOf(GetControllerNodes()), id, value);
}

uint32_t AnimationController::GetBool(uint32_t id, uint8_t& value)
{
    return ControllerParameters::GetBool(output.IsValid(), NodesOf(GetControllerNodes()), id, value);
}

uint32_t AnimationController::SetBool(uint32_t id, uint8_t value)
{
    return ControllerParameters::SetBool(output.IsValid(), NodesOf(GetControllerNodes()), id, value);
}

uint32_t AnimationController::SetTrigger(uint32_t id)
{
    return ControllerParameters::SetTrigger(output.IsValid(), NodesOf(GetControllerNodes()), id);
}

uint32_t AnimationController::ResetTrigger(uint32_t id)
{
    return ControllerParameters::ResetTrigger(output.IsValid(), NodesOf(GetControllerNodes()), id);
}

uint32_t AnimationController::IsParameterCurveDriven(uint32_t id)
{
    return ControllerParameters::IsCurveDriven(output.IsValid(), NodesOf(GetControllerNodes()), id);
}
