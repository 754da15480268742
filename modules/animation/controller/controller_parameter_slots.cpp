/*
 * Reads and writes controller parameters by id. Every typed get and set goes through Find, which
 * turns the id into a descriptor, checks it and gives the address of the value; the accessor then
 * casts that address to the type it asked for. Failures come back as status codes and write
 * nothing to the value set. The values belong to the node's value set, so a set is visible to
 * whatever else reads that set.
 */
#include "modules/animation/controller/controller_parameter_slots.h"

#include "modules/animation/controller/controller_status.h"
#include "modules/animation/runtime/value_set_ops.h"

namespace {

constexpr int32_t NoCurve = -1;

}  // namespace

bool ControllerParameterSlots::DrivenByCurve(int32_t descriptor) const
{
    // A negative descriptor becomes a huge number in the cast and fails the bound. Descriptors
    // past the end of the curve list count as not driven.
    return curveIndices != nullptr && static_cast<uint32_t>(descriptor) < curveIndexCount &&
           curveIndices[descriptor] != NoCurve;
}

// The checks run in a fixed order, which decides the status when several would fail: not
// initialised, unknown id, curve, type, index. The method is const but the slot is writable, since
// values points to data outside this view.
uint32_t ControllerParameterSlots::Find(uint32_t id, Kind kind, bool forSet, void*& slot) const
{
    slot = nullptr;
    if (!IsInitialised())
        return ControllerStatus::NotInitialised;
    const int32_t descriptor = FindIdIn12ByteTable(table, id);
    if (descriptor < 0)
        return ControllerStatus::NoParameter;
    // Only sets are refused; a get still reads the value of a curve-driven parameter.
    if (forSet && DrivenByCurve(descriptor))
        return ControllerStatus::CurveDriven;
    const ValueDescriptor& entry = table->descriptors[static_cast<uint32_t>(descriptor)];
    switch (kind) {
    case Kind::Float:
        if (entry.valueType != ValueType::Float)
            return ControllerStatus::WrongType;
        if (entry.index >= values->floats.Size())
            return ControllerStatus::NoParameter;
        slot = &values->floats[entry.index];
        break;
    case Kind::Integer:
        if (entry.valueType != ValueType::Integer)
            return ControllerStatus::WrongType;
        if (entry.index >= values->integers.Size())
            return ControllerStatus::NoParameter;
        slot = &values->integers[entry.index];
        break;
    case Kind::Bool:
        // Bools and triggers share the bools array, so one kind serves both.
        if (entry.valueType != ValueType::Bool && entry.valueType != ValueType::Trigger)
            return ControllerStatus::WrongType;
        if (entry.index >= values->bools.Size())
            return ControllerStatus::NoParameter;
        slot = &values->bools[entry.index];
        break;
    }
    return ControllerStatus::Done;
}

uint32_t ControllerParameterSlots::GetFloat(uint32_t id, float& value) const
{
    void* slot = nullptr;
    const uint32_t status = Find(id, Kind::Float, false, slot);
    // The slot is null unless the status is Done, so it may be dereferenced only after this test.
    value = status == ControllerStatus::Done ? *static_cast<float*>(slot) : 0.0f;
    return status;
}

uint32_t ControllerParameterSlots::SetFloat(uint32_t id, float value)
{
    void* slot = nullptr;
    const uint32_t status = Find(id, Kind::Float, true, slot);
    if (status == ControllerStatus::Done)
        *static_cast<float*>(slot) = value;
    return status;
}

uint32_t ControllerParameterSlots::GetInteger(uint32_t id, int32_t& value) const
{
    void* slot = nullptr;
    const uint32_t status = Find(id, Kind::Integer, false, slot);
    value = status == ControllerStatus::Done ? *static_cast<int32_t*>(slot) : 0;
    return status;
}

uint32_t ControllerParameterSlots::SetInteger(uint32_t id, int32_t value)
{
    void* slot = nullptr;
    const uint32_t status = Find(id, Kind::Integer, true, slot);
    if (status == ControllerStatus::Done)
        *static_cast<int32_t*>(slot) = value;
    return status;
}

uint32_t ControllerParameterSlots::GetBool(uint32_t id, uint8_t& value) const
{
    void* slot = nullptr;
    const uint32_t status = Find(id, Kind::Bool, false, slot);
    value = status == ControllerStatus::Done ? *static_cast<uint8_t*>(slot) : 0;
    return status;
}

uint32_t ControllerParameterSlots::SetBool(uint32_t id, uint8_t value)
{
    void* slot = nullptr;
    const uint32_t status = Find(id, Kind::Bool, true, slot);
    // Stored as exactly 0 or 1: a value of 5 is kept as 1.
    if (status == ControllerStatus::Done)
        *static_cast<uint8_t*>(slot) = value != 0 ? 1 : 0;
    return status;
}

// Here CurveDriven is an answer and not a refusal. The parameter's type is not looked at.
uint32_t ControllerParameterSlots::IsCurveDriven(uint32_t id) const
{
    if (!IsInitialised())
        return ControllerStatus::NotInitialised;
    const int32_t descriptor = FindIdIn12ByteTable(table, id);
    if (descriptor < 0)
        return ControllerStatus::NoParameter;
    return DrivenByCurve(descriptor) ? ControllerStatus::CurveDriven : ControllerStatus::Done;
}
