/*
 * Adds errors to a list, one of them twice, and walks the result to check which ones are kept, in
 * what order, and what the fields not passed in hold.
 */
#include "graphics/shaders/shader_error_list.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ShaderErrorList, KeepsOneRecordPerKeyAndWalksFlagZeroFirst)
{
    ShaderErrorList list;
    list.AddError("zeta: channel 3 unbound", 7, 1);
    list.AddError("alpha: bad blob", 7, 0);
    list.AddError("zeta: channel 3 unbound", 7, 1);
    list.AddError("zeta: channel 3 unbound", 8, 1);
    list.AddError("beta: bad blob", 2, 0);
    // Five calls leave four records: the third repeats the first in text, number and flag, while
    // the fourth differs in its number alone and is kept.
    ASSERT_EQ(list.Size(), 4u);
    std::vector<uint8_t> flags;
    std::vector<int32_t> numbers;
    for (const ShaderError& error : list.Errors()) {
        flags.push_back(error.flag);
        numbers.push_back(error.secondNumber);
        EXPECT_EQ(error.firstNumber, -1);
        EXPECT_TRUE(error.secondText.empty());
        EXPECT_TRUE(error.thirdText.empty());
        EXPECT_EQ(error.extra, 0);
    }
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 0, 1, 1}));
    // Within a flag, the number orders before the message.
    EXPECT_EQ(numbers, (std::vector<int32_t>{2, 7, 7, 8}));
}
