#pragma once
// The parameter operations the controller's and the controller node's bindings share: each
// adapter binds the call's value (or where a read goes) and answers the status of the target's
// operation, for any target with the parameter operations' names (the controller component or
// a node's parameter slots). The bindings decide how a status is reported.

#include <cstdint>

#include "scripting/bindings/binding_glue.h"

namespace ParameterCalls {

template <class Target>
auto SetFloatTo(float value)
{
    return [value](Target& target, uint32_t id) { return target.SetFloat(id, value); };
}
template <class Target>
auto GetFloatInto(float& value)
{
    return [&value](Target& target, uint32_t id) { return target.GetFloat(id, value); };
}
template <class Target>
auto SetIntegerTo(int32_t value)
{
    return [value](Target& target, uint32_t id) { return target.SetInteger(id, value); };
}
template <class Target>
auto GetIntegerInto(int32_t& value)
{
    return [&value](Target& target, uint32_t id) { return target.GetInteger(id, value); };
}
// value: the script's bool byte, any non-zero value true.
template <class Target>
auto SetBoolTo(int32_t value)
{
    return [value](Target& target, uint32_t id) { return target.SetBool(id, Binding::ToBool(value) ? 1 : 0); };
}
template <class Target>
auto GetBoolInto(uint8_t& value)
{
    return [&value](Target& target, uint32_t id) { return target.GetBool(id, value); };
}
template <class Target>
uint32_t SetTrigger(Target& target, uint32_t id)
{
    return target.SetTrigger(id);
}
template <class Target>
uint32_t ResetTrigger(Target& target, uint32_t id)
{
    return target.ResetTrigger(id);
}

}  // namespace ParameterCalls
