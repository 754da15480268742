/*
 * Brings new values for a generator input into their permitted form, stores them and reports
 * whether the input changed; it also looks inputs up by text. StoreValue first runs
 * NormalizeValue, then compares and copies as many components as the value type has. The affected
 * output ids stay sorted without repeats, which the binary searches need, and AfterRead restores
 * that order once stored data has been read.
 */
#include "graphics/generated/generator_input.h"

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>

#include "core/log/report.h"

namespace InputValueType {

int32_t ComponentCount(int32_t valueType)
{
    switch (valueType) {
    case Float1:
    case Integer1: return 1;
    case Float2:
    case Integer2: return 2;
    case Float3:
    case Integer3: return 3;
    case Float4:
    case Integer4: return 4;
    default: return -1;
    }
}

bool IsInteger(int32_t valueType)
{
    return valueType == Integer1 || valueType == Integer2 || valueType == Integer3 || valueType == Integer4;
}

}  // namespace InputValueType

uint32_t GeneratorInput::UsableComponents() const
{
    const int32_t count = InputValueType::ComponentCount(valueType);
    if (count >= 0)
        return uint32_t(count);
    if (widgetKind != InputWidget::Texture && valueType != InputValueType::Image) {
        const std::string message = "The generator input \"" + std::string(name.c_str()) + "\" has the value type " +
                                    std::to_string(valueType) + ", which has no components; its value is left alone";
        ReportAt(message.c_str(), ReportMode::Warning);
    }
    return 0;
}

void GeneratorInput::NormalizeValue(float c[4]) const
{
    if (widgetKind == InputWidget::Enumeration && !entries.empty()) {
        // The fraction is ignored for the match only: 2.7 matches an entry 2 and stays 2.7. With
        // entries 1 and 4, 3.0 matches nothing and becomes 1.
        const double truncated = std::trunc(double(c[0]));
        for (const EnumEntry& entry : entries) {
            if (double(entry.value) == truncated)
                return;
        }
        c[0] = float(entries.front().value);
        return;
    }
    const int32_t count = InputValueType::ComponentCount(valueType);
    if (count < 0)
        return;
    const bool clamped = (flags & InputFlags::Clamped) != 0;
    if (InputValueType::IsInteger(valueType)) {
        // The bounds lose their fractions too: with a maximum of 3.9, a value of 3.6 first becomes
        // 4 and is then held to 3.
        const double low = std::trunc(double(minimum));
        const double high = std::trunc(double(maximum));
        for (int32_t i = 0; i < count; ++i) {
            double rounded = std::trunc(double(c[i]) + GeneratorInputConstants::IntegerOffset);
            if (clamped)
                rounded = rounded < low ? low : (rounded > high ? high : rounded);
            c[i] = float(rounded);
        }
        return;
    }
    if (!clamped)
        return;
    for (int32_t i = 0; i < count; ++i) {
        if (double(c[i]) < double(minimum))
            c[i] = minimum;
        if (double(c[i]) > double(maximum))
            c[i] = maximum;
    }
}

bool GeneratorInput::StoreValue(InputValue newValue)
{
    NormalizeValue(newValue.components);
    if (widgetKind == InputWidget::Texture) {
        if (value.texture.instanceId != newValue.texture.instanceId)
            value.texture = newValue.texture;
        return true;
    }
    const uint32_t count = UsableComponents();
    const size_t bytes = size_t(count) * sizeof(float);
    // Bits are compared, not numbers, so going from 0.0 to -0.0 counts as a change. A Float2
    // compares 8 bytes, so a difference in the third or fourth component is ignored.
    if (bytes == 0 || std::memcmp(value.components, newValue.components, bytes) == 0)
        return false;
    std::memcpy(value.components, newValue.components, bytes);
    return true;
}

bool GeneratorInput::IsReservedLinkInput() const
{
    return name == GeneratorInputConstants::ReservedSeedName || name == GeneratorInputConstants::ReservedSizeName;
}

namespace {

template <class List>
auto* FindIn(List& inputs, const char* name)
{
    // All names are tried before any label, so a later input named "x" wins over an earlier one
    // labelled "x". Checking the length first keeps memcmp inside both texts.
    const size_t length = std::strlen(name);
    for (auto& input : inputs) {
        if (input.name.size() == length && std::memcmp(input.name.data(), name, length) == 0)
            return &input;
    }
    for (auto& input : inputs) {
        if (input.label.size() == length && std::memcmp(input.label.data(), name, length) == 0)
            return &input;
    }
    // The deduced return type needs the same pointer type here as above, const or not; inputs[0]
    // is not evaluated, so an empty list is fine.
    return static_cast<decltype(&inputs[0])>(nullptr);
}

}  // namespace

const GeneratorInput* FindGeneratorInput(const GeneratorInputList& inputs, const char* name) { return FindIn(inputs, name); }
GeneratorInput* FindGeneratorInput(GeneratorInputList& inputs, const char* name) { return FindIn(inputs, name); }

bool GeneratorInput::Affects(uint32_t outputId) const
{
    return std::binary_search(affectedOutputs.begin(), affectedOutputs.end(), outputId);
}

void GeneratorInput::AddAffectedOutput(uint32_t outputId)
{
    // Finds the first id not below outputId: adding 5 to 3, 8 inserts it before 8, and adding 8
    // changes nothing.
    const auto place = std::lower_bound(affectedOutputs.begin(), affectedOutputs.end(), outputId);
    if (place == affectedOutputs.end() || *place != outputId)
        affectedOutputs.insert(place, outputId);
}

void GeneratorInput::AfterRead()
{
    // Stored ids may come in any order and twice.
    std::sort(affectedOutputs.begin(), affectedOutputs.end());
    // unique drops only neighbouring repeats, so the sort must come first: 7, 3, 7 becomes 3, 7, 7
    // and then 3, 7.
    affectedOutputs.erase(std::unique(affectedOutputs.begin(), affectedOutputs.end()), affectedOutputs.end());
    flags = (flags & ~InputFlags::Hinted) | InputFlags::Changed;
}
