#pragma once
// The parameters of one controller graph node as the parameter operations see them: the
// controller's parameter table (descriptors {id, type, index}), the node's value set that holds
// the values, and per descriptor the index of the clip curve that drives it (-1 for none). A
// view: the node owns everything it points at and refreshes it when it rebuilds. A null table
// means the node is not initialised.
//
// The rules per type: float operations take type 1, integer operations type 3, bool and both
// trigger operations types 4 and 9 (so a bool can be triggered and a trigger set as a bool).
// A set of a curve-driven parameter is refused before the type is checked. A get that fails
// gives 0. A descriptor whose index lies outside its value array counts as absent.
//
// Main thread only.

#include <cstdint>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/runtime/value_set.h"

struct ControllerParameterSlots {
    const ValueSetLayout* table = nullptr;
    ValueSet* values = nullptr;
    const int32_t* curveIndices = nullptr;
    uint32_t curveIndexCount = 0;

    bool IsInitialised() const { return table != nullptr && values != nullptr; }

    uint32_t GetFloat(uint32_t id, float& value) const;
    uint32_t SetFloat(uint32_t id, float value);
    uint32_t GetInteger(uint32_t id, int32_t& value) const;
    uint32_t SetInteger(uint32_t id, int32_t value);
    uint32_t GetBool(uint32_t id, uint8_t& value) const;
    uint32_t SetBool(uint32_t id, uint8_t value);
    uint32_t SetTrigger(uint32_t id) { return SetBool(id, 1); }
    uint32_t ResetTrigger(uint32_t id) { return SetBool(id, 0); }
    // CurveDriven or Done, or the error of a missing table or parameter.
    uint32_t IsCurveDriven(uint32_t id) const;

private:
    enum class Kind : uint8_t { Float, Integer, Bool };

    // Done with the slot's address, or the failure; forSet adds the curve check.
    uint32_t Find(uint32_t id, Kind kind, bool forSet, void*& slot) const;
    bool DrivenByCurve(int32_t descriptor) const;
};
