// The package format: what the writer stores reads back, and every damaged form is refused
// with a code, never read past its bytes.

#include "platform/generator/generator_package_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace GeneratorFormat;

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// One output of each of three formulas, tied together by id: the checker reads inputs 7 and 8, the
// pass-through reads input 9 and the mixed output reads output 3. The damage cases below change
// entries by position, so the order here matters to them.
Package SamplePackage()
{
    Package package;
    package.inputs.push_back(Input{7, 3, {FloatBits(1.0f), FloatBits(0.5f), 0, FloatBits(1.0f)}, 0, "colour"});
    package.inputs.push_back(Input{8, 4, {4, 0, 0, 0}, 0, "cells"});
    package.inputs.push_back(Input{9, ValueImage, {0, 0, 0, 0}, 0, "picture"});
    Output checker;
    checker.id = 3;
    checker.formula = Formula::Checker;
    checker.width = 8;
    checker.height = 4;
    checker.operandA = 7;
    checker.operandB = 8;
    Output copy;
    copy.id = 4;
    copy.formula = Formula::PassThrough;
    copy.width = 2;
    copy.height = 2;
    copy.operandA = 9;
    Output mixed;
    mixed.id = 5;
    mixed.formula = Formula::Channels;
    mixed.width = 8;
    mixed.height = 4;
    // Reverses the channels: 0 reads 3, 1 reads 2, 2 reads 1 and 3 reads 0. A reader that mixed up
    // the entries would show at once.
    for (uint32_t c = 0; c < 4; ++c)
        mixed.channels[c] = Channel{3, 3 - c, 0.0f, 1.0f};
    mixed.remap = 1;
    package.outputs = {checker, copy, mixed};
    return package;
}

TEST(GeneratorPackageFormatTest, WrittenPackagesReadBackFieldByField)
{
    const std::vector<uint8_t> bytes = Write(SamplePackage());
    Package read;
    ASSERT_EQ(Parse(bytes.data(), bytes.size(), read), ParseOk);
    ASSERT_EQ(read.inputs.size(), 3u);
    EXPECT_EQ(read.inputs[0].name, "colour");
    EXPECT_EQ(read.inputs[1].defaults[0], 4u);
    ASSERT_EQ(read.outputs.size(), 3u);
    EXPECT_EQ(read.outputs[0].formula, Formula::Checker);
    EXPECT_EQ(read.outputs[0].operandB, 8u);
    EXPECT_EQ(read.outputs[2].channels[1].channel, 2u);
    EXPECT_EQ(read.outputs[2].remap, 1u);
    // Writing the parsed package again must give the same bytes, which covers the fields not
    // compared one by one above.
    EXPECT_EQ(Write(read), bytes);
}

TEST(GeneratorPackageFormatTest, EveryShortenedPackageIsRefused)
{
    const std::vector<uint8_t> bytes = Write(SamplePackage());
    // Starts at 0, where the data pointer may be null, and stops one short of the full size, which
    // is the one length that parses.
    for (size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly the shortened size, so that a read past it is seen by the sanitizer.
        std::vector<uint8_t> shortened(bytes.begin(), bytes.begin() + ptrdiff_t(size));
        Package read;
        EXPECT_NE(Parse(shortened.data(), shortened.size(), read), ParseOk) << "size " << size;
    }
}

TEST(GeneratorPackageFormatTest, DamagedPackagesAnswerTheirCode)
{
    // A case damages either the package before it is written or the bytes afterwards; null means
    // that step is skipped. The lambdas capture nothing, so they convert to plain function
    // pointers. The first kind relies on Write storing bad values as they are.
    struct Case {
        const char* what;
        void (*damagePackage)(Package&);
        void (*damageBytes)(std::vector<uint8_t>&);
        int32_t expected;
    };
    // Counts are stored low byte first, so 0x10 in byte 9 turns 3 inputs into 4099, while 200
    // outputs pass the limit but run out of bytes. Giving input 8 the id 7 also leaves the
    // checker's operand 8 without an input, yet the duplicate is the expected answer, so ids are
    // judged before operands. In the last case output 5 names itself as its source.
    const Case cases[] = {
        {"magic", nullptr, [](std::vector<uint8_t>& b) { b[0] ^= 1; }, ParseBadMagic},
        {"version", nullptr, [](std::vector<uint8_t>& b) { b[4] = 2; }, ParseBadVersion},
        {"input count", nullptr, [](std::vector<uint8_t>& b) { b[9] = 0x10; }, ParseTooMany},
        {"output count past the bytes", nullptr, [](std::vector<uint8_t>& b) { b[12] = 200; }, ParseTruncated},
        {"trailing byte", nullptr, [](std::vector<uint8_t>& b) { b.push_back(0); }, ParseTrailingBytes},
        {"duplicate input id", [](Package& p) { p.inputs[1].id = 7; }, nullptr, ParseDuplicateId},
        {"duplicate output id", [](Package& p) { p.outputs[1].id = 3; }, nullptr, ParseDuplicateId},
        {"input id 0", [](Package& p) { p.inputs[0].id = 0; }, nullptr, ParseBadId},
        {"unknown value type", [](Package& p) { p.inputs[0].valueType = 6; }, nullptr, ParseBadType},
        {"empty name", [](Package& p) { p.inputs[0].name.clear(); }, nullptr, ParseBadName},
        {"unknown format", [](Package& p) { p.outputs[0].format = 2; }, nullptr, ParseBadFormat},
        {"zero width", [](Package& p) { p.outputs[0].width = 0; }, nullptr, ParseBadSize},
        {"too high", [](Package& p) { p.outputs[0].height = 4097; }, nullptr, ParseBadSize},
        {"checker size not an integer",
         [](Package& p) { p.outputs[0].operandB = 7; }, nullptr, ParseBadOperand},
        {"pass-through of a number",
         [](Package& p) { p.outputs[1].operandA = 8; }, nullptr, ParseBadOperand},
        {"channel of a missing output",
         [](Package& p) { p.outputs[2].channels[0].sourceOutput = 99; }, nullptr, ParseBadOperand},
        {"channel of a channel output",
         [](Package& p) { p.outputs[2].channels[0].sourceOutput = 5; }, nullptr, ParseBadOperand},
    };
    for (const Case& c : cases) {
        Package package = SamplePackage();
        if (c.damagePackage != nullptr)
            c.damagePackage(package);
        std::vector<uint8_t> bytes = Write(package);
        if (c.damageBytes != nullptr)
            c.damageBytes(bytes);
        Package read;
        EXPECT_EQ(Parse(bytes.data(), bytes.size(), read), c.expected) << c.what;
    }
}

}  // namespace
