#pragma once
// GeneratorInput: one input of a generated material's generator graph (a number, vector,
// colour, switch, enumeration or image), with its value, its bounds, its ids in the archive's
// and the linked package, its flags and the outputs that depend on it; and the value rules
// every setter goes through (normalisation, then the compare-and-store that says whether the
// input changed).
//
// Threads: main thread; the job manager works on copies.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "objects/object_ref.h"

// Value types of an input.
namespace InputValueType {
constexpr int32_t Float1 = 0;
constexpr int32_t Float2 = 1;
constexpr int32_t Float3 = 2;
constexpr int32_t Float4 = 3;
constexpr int32_t Integer1 = 4;
constexpr int32_t Image = 5;
constexpr int32_t Integer2 = 8;
constexpr int32_t Integer3 = 9;
constexpr int32_t Integer4 = 10;
// Components of the type: 1 to 4; -1 for every type without components (images included).
int32_t ComponentCount(int32_t valueType);
bool IsInteger(int32_t valueType);
}  // namespace InputValueType

// Widget kinds that change how a value is read or stored.
namespace InputWidget {
constexpr int32_t Boolean = 0;
constexpr int32_t Default = 1;
constexpr int32_t Enumeration = 7;
constexpr int32_t Texture = 8;
}  // namespace InputWidget

// Input flags.
namespace InputFlags {
constexpr uint32_t NoHint = 0x1;
constexpr uint32_t Unsent = 0x2;
constexpr uint32_t Hinted = 0x4;
constexpr uint32_t Changed = 0x8;
constexpr uint32_t Clamped = 0x10;
}  // namespace InputFlags

namespace GeneratorInputConstants {
// The offset added before an integer is truncated: integers round half up.
constexpr double IntegerOffset = 0.5;
// The full value of a switch and of a remapped channel.
constexpr float FullValue = 1.0f;
// GetBoolean's threshold.
constexpr float BooleanThreshold = 0.5f;
constexpr float DefaultMinimum = 0.0f;
constexpr float DefaultMaximum = 1.0f;
// The two link-time inputs (both 11 characters), and the time input (5 characters).
constexpr const char* ReservedSeedName = "$randomseed";
constexpr const char* ReservedSizeName = "$outputsize";
constexpr const char* TimeInputName = "$time";
}  // namespace GeneratorInputConstants

struct InputValue {
    float components[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ObjectRef texture;
};

struct EnumEntry {
    static constexpr const char* TypeName = "GeneratorEnumEntry";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 8;

    int32_t value = 0;
    CoreString label;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("value", value);
        visitor.String("label", label);
    }
};

struct GeneratorInput {
    // Stored form, in every transfer context: four texts, the widget kind, the value (four
    // floats and the texture reference), value type, index and archive id, the string list,
    // minimum, maximum and third number, the flags, the affected outputs (ascending ids) and
    // the enumeration entries. Every read leaves the input changed and without a hint.
    static constexpr const char* TypeName = "GeneratorInput";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 88;

    CoreString name;
    CoreString label;
    CoreString thirdText;
    CoreString condition;
    int32_t widgetKind = InputWidget::Default;
    InputValue value;
    int32_t valueType = InputValueType::Float1;
    int32_t index = -1;
    int32_t archiveId = 0;
    int32_t runtimeId = 0;
    std::vector<CoreString, StlAllocator<CoreString, LabelNewDelete>> strings;
    float minimum = GeneratorInputConstants::DefaultMinimum;
    float maximum = GeneratorInputConstants::DefaultMaximum;
    float thirdNumber = 0.0f;
    std::vector<EnumEntry, StlAllocator<EnumEntry, LabelNewDelete>> entries;
    uint32_t flags = InputFlags::Changed;
    // Ascending, each id once.
    std::vector<uint32_t, StlAllocator<uint32_t, Label77>> affectedOutputs;

    bool Affects(uint32_t outputId) const;
    void AddAffectedOutput(uint32_t outputId);

    // Components of the input's type; 0, with a warning naming the input, for a type without
    // them (images and texture widgets excepted, which have none by design).
    uint32_t UsableComponents() const;
    // Normalises c in place: enumerations keep a listed value or take the first entry; integer
    // components round (IntegerOffset) and, with Clamped, stay within the truncated bounds;
    // float components clamp to [minimum, maximum] with Clamped.
    void NormalizeValue(float c[4]) const;
    // Normalises value and stores it. Texture widgets take the reference and always count as
    // changed; the others compare and copy the type's components. True when changed.
    bool StoreValue(InputValue value);
    bool IsReservedLinkInput() const;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.String("label", label);
        visitor.String("thirdText", thirdText);
        visitor.String("condition", condition);
        visitor.Int32("widgetKind", widgetKind);
        visitor.Float("x", value.components[0]);
        visitor.Float("y", value.components[1]);
        visitor.Float("z", value.components[2]);
        visitor.Float("w", value.components[3]);
        visitor.Ref("texture", "PPtr<Texture>", value.texture);
        visitor.Int32("valueType", valueType);
        visitor.Int32("index", index);
        visitor.Int32("archiveId", archiveId);
        visitor.StringArray("strings", strings, "the strings of a generator input");
        visitor.Float("minimum", minimum);
        visitor.Float("maximum", maximum);
        visitor.Float("thirdNumber", thirdNumber);
        visitor.UInt32("flags", flags);
        visitor.Int32Array("affectedOutputs", affectedOutputs);
        visitor.RecordArray("entries", entries, "the entries of an enumeration input");
    }
    void AfterRead();
};

using GeneratorInputList = std::vector<GeneratorInput, StlAllocator<GeneratorInput, LabelNewDelete>>;

// The first input named name; else the first whose label is name; null when none.
const GeneratorInput* FindGeneratorInput(const GeneratorInputList& inputs, const char* name);
GeneratorInput* FindGeneratorInput(GeneratorInputList& inputs, const char* name);
