#pragma once
// Internal to the built-in units: the callbacks every built-in type shares, over an effect
// class that holds its parameter values and its signal state. Promises nothing to callers.
//
// An effect class provides:
//   static constexpr int32_t ParameterCount; static const UnitParameterDesc* Parameters();
//   float values[ParameterCount];       set to the defaults by its constructor
//   void Changed();                     a value moved: derived coefficients are stale
//   bool Prepare(int32_t rate, int32_t channels);  sizes its state; false: pass the block through
//   void Process(const float* in, float* out, uint32_t frames, int32_t channels);
//   void Clear();                       silence in its delay lines and filter memories

#include <cmath>
#include <cstdio>

#include "platform/audio/audio_graph.h"
#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/builtin_units.h"

namespace AudioEngine {

// A parameter record with its range, default and name.
constexpr UnitParameterDesc BuiltInParameter(float minimum, float maximum, float defaultValue, const char* name,
                                             const char* label)
{
    UnitParameterDesc parameter;
    parameter.minimum = minimum;
    parameter.maximum = maximum;
    parameter.defaultValue = defaultValue;
    for (int index = 0; index < 15 && name[index] != 0; ++index)
        parameter.name[index] = name[index];
    for (int index = 0; index < 15 && label[index] != 0; ++index)
        parameter.label[index] = label[index];
    return parameter;
}

template <class Effect>
struct BuiltInUnit {
    static Effect& Of(UnitState* state) { return *static_cast<Effect*>(state->instance); }

    static int32_t Create(UnitState* state)
    {
        Effect* effect = LayerNew<Effect>();
        if (effect == nullptr)
            return Result::OutOfMemory;
        state->instance = effect;
        return Result::Ok;
    }
    static int32_t Release(UnitState* state)
    {
        LayerDelete(static_cast<Effect*>(state->instance));
        state->instance = nullptr;
        return Result::Ok;
    }
    static int32_t Reset(UnitState* state)
    {
        Of(state).Clear();
        return Result::Ok;
    }
    static int32_t Process(UnitState* state, const float* input, float* output, uint32_t length, int32_t inChannels,
                           int32_t outChannels)
    {
        const int32_t rate = state->unit->GetSystem()->MixingRate();
        // The graph copies the input through when a process callback fails.
        if (rate <= 0 || inChannels != outChannels || outChannels < 1 || outChannels > MaxUnitChannels)
            return Result::BadCommand;
        Effect& effect = Of(state);
        if (!effect.Prepare(rate, outChannels))
            return Result::OutOfMemory;
        effect.Process(input, output, length, outChannels);
        return Result::Ok;
    }
    static int32_t SetParameter(UnitState* state, int32_t index, float value)
    {
        if (!std::isfinite(value))
            return Result::InvalidParameter;
        const UnitParameterDesc& range = Effect::Parameters()[index];
        Effect& effect = Of(state);
        effect.values[index] = value < range.minimum ? range.minimum : value > range.maximum ? range.maximum : value;
        effect.Changed();
        return Result::Ok;
    }
    static int32_t GetParameter(UnitState* state, int32_t index, float* value, char* text)
    {
        const float current = Of(state).values[index];
        if (value != nullptr)
            *value = current;
        if (text != nullptr)
            std::snprintf(text, 16, "%.4g", double(current));
        return Result::Ok;
    }

    static UnitDescription Describe(const char* name)
    {
        UnitDescription description;
        CopyName(description.name, name, sizeof(description.name));
        description.create = &Create;
        description.release = &Release;
        description.reset = &Reset;
        description.process = &Process;
        description.parameterCount = Effect::ParameterCount;
        description.parameters = Effect::Parameters();
        description.setParameter = &SetParameter;
        description.getParameter = &GetParameter;
        return description;
    }
};

// The defaults of a parameter table, for an effect's constructor.
template <int32_t Count>
void LoadDefaults(float (&values)[Count], const UnitParameterDesc* parameters)
{
    for (int32_t index = 0; index < Count; ++index)
        values[index] = parameters[index].defaultValue;
}

// Hundredths of a decibel to a linear gain; -10000 and below is silence.
inline float MillibelsToGain(float millibels) { return millibels <= -10000.0f ? 0.0f : std::pow(10.0f, millibels / 2000.0f); }

}  // namespace AudioEngine
