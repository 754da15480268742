// Input values: normalisation of enumerations, integers and clamped floats, and the store that
// says whether an input changed, including types without components.

#include "graphics/generated/generator_input.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/report_capture.h"

namespace {

// Checks how a generator input cleans up a given value, decides whether it changed, and is found
// in a list. The tests work on plain input objects, with no device or fixture. This helper names
// each input "value", the text that the report about a type without components must contain.
GeneratorInput Input(int32_t valueType, int32_t widgetKind = InputWidget::Default, uint32_t flags = 0)
{
    GeneratorInput input;
    input.name = "value";
    input.valueType = valueType;
    input.widgetKind = widgetKind;
    input.flags = flags;
    return input;
}

TEST(GeneratorInputTest, ValuesNormaliseByTypeWidgetAndClamping)
{
    GeneratorInput enumeration = Input(InputValueType::Float1, InputWidget::Enumeration);
    enumeration.entries = {{1, "one"}, {2, "two"}};
    GeneratorInput integer = Input(InputValueType::Integer2);
    GeneratorInput clampedInteger = Input(InputValueType::Integer1, InputWidget::Default, InputFlags::Clamped);
    // Integer bounds are truncated toward zero before use: -1.7 and 3.9 become -1 and 3, so 9 ends
    // as 3 and -5 as -1.
    clampedInteger.minimum = -1.7f;
    clampedInteger.maximum = 3.9f;
    // Sets no bounds of its own; the expected results show the defaults, 0 to 1.
    GeneratorInput clampedFloat = Input(InputValueType::Float3, InputWidget::Default, InputFlags::Clamped);
    GeneratorInput freeFloat = Input(InputValueType::Float1);
    struct Case {
        const char* what;
        const GeneratorInput* input;
        float given[4];
        float expected[4];
    };
    // Added before truncation, in double as in the expected values below, so the test follows the
    // constant instead of fixing a rounding rule of its own.
    const double R = GeneratorInputConstants::IntegerOffset;
    // An enumeration value is truncated only for the lookup: 2.7 matches entry 2 and stays 2.7,
    // while -1.5 gives -1, which is not listed, and becomes 1. Components beyond the type's count
    // pass through, such as the 7 after a Float3.
    const Case cases[] = {
        {"listed enumeration value kept as given", &enumeration, {2.7f, 9, 9, 9}, {2.7f, 9, 9, 9}},
        {"unlisted enumeration value becomes the first entry", &enumeration, {5.0f, 0, 0, 0}, {1.0f, 0, 0, 0}},
        {"negative enumeration value truncates toward zero", &enumeration, {-1.5f, 0, 0, 0}, {1.0f, 0, 0, 0}},
        {"integers round by the offset", &integer, {2.6f, -2.6f, 7.3f, 7.3f},
         {float(std::trunc(2.6 + R)), float(std::trunc(-2.6 + R)), 7.3f, 7.3f}},
        {"clamped integers stay in the truncated bounds", &clampedInteger, {9.0f, 0, 0, 0}, {3.0f, 0, 0, 0}},
        {"clamped integers below the bounds", &clampedInteger, {-5.0f, 0, 0, 0}, {-1.0f, 0, 0, 0}},
        {"clamped floats", &clampedFloat, {-0.5f, 0.25f, 1.5f, 7.0f}, {0.0f, 0.25f, 1.0f, 7.0f}},
        {"free floats", &freeFloat, {-3.0f, 5.0f, 0, 0}, {-3.0f, 5.0f, 0, 0}},
    };
    for (const Case& c : cases) {
        // Normalising works in place, so each case gets a copy.
        float values[4] = {c.given[0], c.given[1], c.given[2], c.given[3]};
        c.input->NormalizeValue(values);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(values[i], c.expected[i]) << c.what << ", component " << i;
    }
}

TEST(GeneratorInputTest, OnlyADifferentValueChangesAnInput)
{
    GeneratorInput colour = Input(InputValueType::Float4);
    InputValue value;
    value.components[0] = 0.5f;
    EXPECT_TRUE(colour.StoreValue(value));
    EXPECT_FALSE(colour.StoreValue(value)) << "the same value again";
    // Only the type's components are compared and stored.
    GeneratorInput pair = Input(InputValueType::Float2);
    // Component 3 lies outside a Float2, so the difference between 9 and 1 is no change, and the 9
    // is not overwritten.
    pair.value.components[3] = 9.0f;
    InputValue other;
    other.components[3] = 1.0f;
    EXPECT_FALSE(pair.StoreValue(other));
    EXPECT_EQ(pair.value.components[3], 9.0f);

    // A texture input counts as changed whatever it is given.
    GeneratorInput texture = Input(InputValueType::Image, InputWidget::Texture);
    InputValue bound;
    bound.texture.instanceId = 42;
    EXPECT_TRUE(texture.StoreValue(bound));
    EXPECT_TRUE(texture.StoreValue(bound));
    EXPECT_EQ(texture.value.texture.instanceId, 42);
}

TEST(GeneratorInputTest, ATypeWithoutComponentsStoresNothingAndIsReported)
{
    // Type 6 has a component count of -1, so the store must refuse before it touches the value:
    // the 3 stays.
    GeneratorInput odd = Input(6);
    odd.value.components[0] = 3.0f;
    InputValue value;
    value.components[0] = 1.0f;
    ReportCapture reports;
    EXPECT_FALSE(odd.StoreValue(value));
    EXPECT_EQ(odd.value.components[0], 3.0f);
    EXPECT_EQ(reports.CountContaining({"value", "no components"}), 1u);
    EXPECT_EQ(InputValueType::ComponentCount(6), -1);
    EXPECT_EQ(InputValueType::ComponentCount(InputValueType::Integer3), 3);
}

TEST(GeneratorInputTest, InputsAreFoundByNameBeforeLabel)
{
    // The label match stands first in the list and the name match second, so names have to be
    // tried over the whole list before any label.
    GeneratorInputList inputs(2);
    inputs[0].name = "tint";
    inputs[0].label = "size";
    inputs[1].name = "size";
    EXPECT_EQ(FindGeneratorInput(inputs, "size"), &inputs[1]);
    inputs[1].name = "cells";
    EXPECT_EQ(FindGeneratorInput(inputs, "size"), &inputs[0]) << "then by label";
    // A mere prefix of "tint" does not match.
    EXPECT_EQ(FindGeneratorInput(inputs, "tin"), nullptr);
}

}  // namespace
