// Input conditions as one table of texts over a few inputs: the truth each text evaluates to
// and whether it reports.

#include "graphics/generated/input_condition.h"

#include <gtest/gtest.h>

#include "tests/support/report_capture.h"

namespace {

GeneratorInputList Inputs()
{
    GeneratorInputList inputs(4);
    inputs[0].name = "level";  // 3
    inputs[0].valueType = InputValueType::Float1;
    inputs[0].value.components[0] = 3.0f;
    inputs[1].name = "offset";  // (2, -1)
    inputs[1].valueType = InputValueType::Float2;
    inputs[1].value.components[0] = 2.0f;
    inputs[1].value.components[1] = -1.0f;
    inputs[2].name = "enabled";  // a switch, off
    inputs[2].valueType = InputValueType::Float1;
    inputs[2].widgetKind = InputWidget::Boolean;
    inputs[3].name = "zero";
    inputs[3].valueType = InputValueType::Float1;
    return inputs;
}

TEST(InputConditionTest, ConditionsEvaluateAsTheirTextsSay)
{
    struct Case {
        const char* text;
        bool visible;
        bool reports;
    };
    const Case cases[] = {
        {"", true, false},
        {"level > 2", true, false},
        {"level >= 4", false, false},
        {"-level < 0", true, false},            // a leading minus negates
        {"(-level) == -3", true, false},        // so does one after an opening group
        {"level -1 == 2", true, false},         // between operands it subtracts
        {"level - - 1 == 4", true, false},
        {"2 + 3 * 2 == 8", true, false},
        {"(2 + 3) * 2 == 10", true, false},
        {"8 / 2 / 2 == 2", true, false},        // one level groups from the left
        {"offset.y < 0 && offset.x == 2", true, false},
        {"offset.x == 2 || missing", true, false},
        {"missing", true, false},               // an unknown input is true
        {"!missing", false, false},
        {"enabled", false, false},
        {"!enabled && true", true, false},
        {"false || enabled", false, false},
        {"[level == 3]", true, false},
        {"level / zero > 1000", true, false},   // 3 / 0 is infinite, without a report
        {"zero / zero == zero / zero", false, false},  // NaN equals nothing
        {"level > 5 && offset.w", false, true},  // w of two components: what was parsed before
        {"level > 5 ) || true", false, true},    // an unmatched ')': what was parsed before
        {"level > 1 )", true, true},
        {"level > # 2", true, true},             // unreadable text: the output so far, 'level'
        {"level >", true, true},                 // an operator short of an operand
        {"level 2", true, true},                 // two values left
    };
    const GeneratorInputList inputs = Inputs();
    for (const Case& c : cases) {
        ReportCapture reports;
        EXPECT_EQ(InputCondition::Evaluate(InputCondition::ToPostfix(c.text, inputs)), c.visible) << c.text;
        EXPECT_EQ(reports.Count() != 0, c.reports) << c.text;
    }
}

TEST(InputConditionTest, VisibilityOfAnInputFollowsItsCondition)
{
    GeneratorInputList inputs = Inputs();
    inputs[1].condition = "level > 4";
    EXPECT_FALSE(InputCondition::InputsVisible(inputs, "Woods", "offset"));
    EXPECT_TRUE(InputCondition::InputsVisible(inputs, "Woods", "level")) << "no condition";
    ReportCapture reports;
    EXPECT_TRUE(InputCondition::InputsVisible(inputs, "Woods", "absent"));
    EXPECT_EQ(reports.CountContaining({"Woods", "absent"}), 1u);
}

}  // namespace
