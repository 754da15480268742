#pragma once
// The parameter operations of an animation controller over the controller graph nodes
// reachable from its output, and the reporting of their statuses.
//
// Every operation first asks whether the output is valid (NotBound otherwise; a get also gives
// 0). A get then reads the first node (NotBound when there is none); a set writes every node in
// list order and answers the OR of their statuses (NoNode when there is none). A node is
// anything whose Parameters() gives its ControllerParameterSlots.
//
// A damped set moves from the current value (the last node's read, 0 without a node) toward the
// target by Damp, then sets the result like SetFloat.
//
// Reporting: a status other than Done is reported as warnings (mode 512, one per flag), naming
// the parameter and the controller's instance id, when the controller's warnings are on, and not
// at all when they are off. The codes themselves never change.
//
// Main thread only.

#include <cstdint>
#include <span>

#include "modules/animation/controller/controller_parameter_slots.h"
#include "modules/animation/controller/controller_status.h"

namespace ControllerParameters {

// current + (target − current) × |deltaTime| / (dampTime + |deltaTime|), in double precision;
// the target itself when dampTime is not above kZeroThreshold.
float Damp(float current, float target, float dampTime, float deltaTime);

// One warning per set flag among WrongType, NoParameter, NotInitialised (no name) and
// CurveDriven, in that order; context: the owner's instance id.
void ReportStatus(uint32_t status, const char* name, int32_t ownerInstanceId);
// The same with the id written as the name.
void ReportStatusById(uint32_t status, uint32_t id, int32_t ownerInstanceId);

template <class Node, class Read>
uint32_t GetFirst(bool outputValid, std::span<Node* const> nodes, Read read)
{
    if (!outputValid || nodes.empty())
        return ControllerStatus::NotBound;
    return read(nodes.front()->Parameters());
}

template <class Node, class Write>
uint32_t SetAll(bool outputValid, std::span<Node* const> nodes, Write write)
{
    if (!outputValid)
        return ControllerStatus::NotBound;
    uint32_t status = ControllerStatus::NoNode;
    for (Node* node : nodes)
        status |= write(node->Parameters());
    return status;
}

template <class Node>
uint32_t GetFloat(bool outputValid, std::span<Node* const> nodes, uint32_t id, float& value)
{
    value = 0.0f;
    return GetFirst(outputValid, nodes, [&](ControllerParameterSlots& slots) { return slots.GetFloat(id, value); });
}

template <class Node>
uint32_t SetFloat(bool outputValid, std::span<Node* const> nodes, uint32_t id, float value)
{
    return SetAll(outputValid, nodes, [&](ControllerParameterSlots& slots) { return slots.SetFloat(id, value); });
}

template <class Node>
uint32_t GetInteger(bool outputValid, std::span<Node* const> nodes, uint32_t id, int32_t& value)
{
    value = 0;
    return GetFirst(outputValid, nodes, [&](ControllerParameterSlots& slots) { return slots.GetInteger(id, value); });
}

template <class Node>
uint32_t SetInteger(bool outputValid, std::span<Node* const> nodes, uint32_t id, int32_t value)
{
    return SetAll(outputValid, nodes, [&](ControllerParameterSlots& slots) { return slots.SetInteger(id, value); });
}

template <class Node>
uint32_t GetBool(bool outputValid, std::span<Node* const> nodes, uint32_t id, uint8_t& value)
{
    value = 0;
    return GetFirst(outputValid, nodes, [&](ControllerParameterSlots& slots) { return slots.GetBool(id, value); });
}

template <class Node>
uint32_t SetBool(bool outputValid, std::span<Node* const> nodes, uint32_t id, uint8_t value)
{
    return SetAll(outputValid, nodes, [&](ControllerParameterSlots& slots) { return slots.SetBool(id, value); });
}

template <class Node>
uint32_t SetTrigger(bool outputValid, std::span<Node* const> nodes, uint32_t id)
{
    return SetBool(outputValid, nodes, id, 1);
}

template <class Node>
uint32_t ResetTrigger(bool outputValid, std::span<Node* const> nodes, uint32_t id)
{
    return SetBool(outputValid, nodes, id, 0);
}

template <class Node>
uint32_t IsCurveDriven(bool outputValid, std::span<Node* const> nodes, uint32_t id)
{
    return GetFirst(outputValid, nodes, [&](ControllerParameterSlots& slots) { return slots.IsCurveDriven(id); });
}

template <class Node>
uint32_t SetDamped(bool outputValid, std::span<Node* const> nodes, uint32_t id, float value, float dampTime,
                   float deltaTime)
{
    if (!outputValid)
        return ControllerStatus::NotBound;
    if (dampTime > 0.0f) {
        float current = 0.0f;
        for (Node* node : nodes)
            node->Parameters().GetFloat(id, current);
        value = Damp(current, value, dampTime, deltaTime);
    }
    return SetFloat(outputValid, nodes, id, value);
}

}  // namespace ControllerParameters

// The report of a script's parameter call: nothing for Done or with warnings off; otherwise the
// warnings of ControllerParameters::ReportStatus, and one warning for NotBound or NoNode, which
// it does not name.
void AnimationControllerStatusToMessage(uint32_t status, const char* name, bool warningsEnabled,
                                        int32_t ownerInstanceId);
