#include "modules/animation/controller/controller_parameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "core/containers/core_string.h"
#include "core/hash/crc32.h"
#include "core/text/utf8_converter.h"
#include "modules/animation/controller/script_string_name_hash.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/support/report_capture.h"

namespace {

using BlobTest::BumpAllocator;

const uint32_t Speed = Crc32OfCString("Speed");
const uint32_t Count = Crc32OfCString("Count");
const uint32_t Grounded = Crc32OfCString("Grounded");
const uint32_t Jump = Crc32OfCString("Jump");
const uint32_t Driven = Crc32OfCString("Driven");
const uint32_t Missing = Crc32OfCString("Missing");

constexpr int32_t NoCurve = -1;
constexpr int32_t DrivenCurve = 3;

// A node of the controller graph as the parameter operations see it.
struct FakeNode {
    ControllerParameterSlots slots;
    ControllerParameterSlots& Parameters() { return slots; }
};

// Floats Speed (0) and Driven (1, curve-driven), integer Count, bool Grounded and trigger Jump.
class ControllerParametersTest : public ::testing::Test {
protected:
    ControllerParametersTest()
    {
        auto* table = new (allocator.Allocate(sizeof(ValueSetLayout), 4)) ValueSetLayout();
        auto* descriptors = static_cast<ValueDescriptor*>(OffsetPtrArray::AllocateZeroed(
            RefOf(table->descriptors, &allocator), 5, sizeof(ValueDescriptor), 4));
        descriptors[0] = {Speed, ValueType::Float, 0};
        descriptors[1] = {Driven, ValueType::Float, 1};
        descriptors[2] = {Count, ValueType::Integer, 0};
        descriptors[3] = {Grounded, ValueType::Bool, 0};
        descriptors[4] = {Jump, ValueType::Trigger, 1};
        for (FakeNode& node : nodes) {
            node.slots.table = table;
            node.slots.values = ValueSets::Create(*table, allocator);
            node.slots.curveIndices = curves;
            node.slots.curveIndexCount = 5;
        }
        nodes[0].slots.values->floats[1] = 7.0f;
    }

    std::span<FakeNode* const> One() { return {pointers, 1}; }
    std::span<FakeNode* const> Both() { return {pointers, 2}; }
    std::span<FakeNode* const> None() { return {}; }

    BumpAllocator allocator{16 * 1024};
    int32_t curves[5] = {NoCurve, DrivenCurve, NoCurve, NoCurve, NoCurve};
    FakeNode nodes[2];
    FakeNode* pointers[2] = {&nodes[0], &nodes[1]};
};

TEST_F(ControllerParametersTest, StatusTable)
{
    using namespace ControllerParameters;
    float f = -1.0f;
    int32_t i = -1;
    uint8_t b = 9;

    // Unbound: every operation answers 64 and a get gives 0.
    EXPECT_EQ(GetFloat(false, One(), Speed, f), ControllerStatus::NotBound);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(SetFloat(false, One(), Speed, 2.0f), ControllerStatus::NotBound);
    EXPECT_EQ(SetDamped(false, One(), Speed, 2.0f, 1.0f, 1.0f), ControllerStatus::NotBound);
    EXPECT_EQ(IsCurveDriven(false, One(), Driven), ControllerStatus::NotBound);
    EXPECT_EQ(nodes[0].slots.values->floats[0], 0.0f);

    // A valid output without a controller node: a set finds nothing (0), a get answers 64.
    EXPECT_EQ(SetInteger(true, None(), Count, 3), ControllerStatus::NoNode);
    EXPECT_EQ(GetInteger(true, None(), Count, i), ControllerStatus::NotBound);
    EXPECT_EQ(i, 0);

    // A curve-driven parameter refuses the set, keeps its value and still reads.
    EXPECT_EQ(SetFloat(true, One(), Driven, 1.0f), ControllerStatus::CurveDriven);
    EXPECT_EQ(GetFloat(true, One(), Driven, f), ControllerStatus::Done);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(IsCurveDriven(true, One(), Driven), ControllerStatus::CurveDriven);
    EXPECT_EQ(IsCurveDriven(true, One(), Speed), ControllerStatus::Done);

    // Bools and triggers take each other's operations.
    EXPECT_EQ(SetBool(true, One(), Jump, 1), ControllerStatus::Done);
    EXPECT_EQ(SetTrigger(true, One(), Grounded), ControllerStatus::Done);
    EXPECT_EQ(GetBool(true, One(), Grounded, b), ControllerStatus::Done);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(ResetTrigger(true, One(), Jump), ControllerStatus::Done);
    EXPECT_EQ(nodes[0].slots.values->bools[1], 0);

    // The wrong type and a missing id leave the value.
    nodes[0].slots.values->integers[0] = 5;
    EXPECT_EQ(SetFloat(true, One(), Count, 2.0f), ControllerStatus::WrongType);
    EXPECT_EQ(GetInteger(true, One(), Count, i), ControllerStatus::Done);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(GetFloat(true, One(), Count, f), ControllerStatus::WrongType);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(GetBool(true, One(), Missing, b), ControllerStatus::NoParameter);
    EXPECT_EQ(b, 0);

    // A node that is not initialised.
    nodes[0].slots.table = nullptr;
    EXPECT_EQ(GetFloat(true, One(), Speed, f), ControllerStatus::NotInitialised);
    EXPECT_EQ(IsCurveDriven(true, One(), Speed), ControllerStatus::NotInitialised);
}

TEST_F(ControllerParametersTest, SetsCombineTheStatusesOfEveryNode)
{
    using namespace ControllerParameters;
    // The second node's table lacks every id but its first: it answers 4.
    ValueSetLayout* shortTable = ValueSetLayouts::CopyPrefix(*nodes[0].slots.table, 1, allocator);
    nodes[1].slots.table = shortTable;
    EXPECT_EQ(SetInteger(true, Both(), Count, 4), ControllerStatus::Done | ControllerStatus::NoParameter);
    EXPECT_EQ(nodes[0].slots.values->integers[0], 4);
    EXPECT_EQ(SetFloat(true, Both(), Speed, 2.5f), ControllerStatus::Done);
    EXPECT_EQ(nodes[1].slots.values->floats[0], 2.5f);
}

TEST_F(ControllerParametersTest, DampedSetMovesTowardTheTarget)
{
    using namespace ControllerParameters;
    struct Case {
        float start, target, dampTime, deltaTime, expected;
    };
    const Case cases[] = {
        {1.0f, 3.0f, 0.0f, 0.1f, 3.0f},     // no damping: the target itself
        {1.0f, 3.0f, 0.25f, 0.25f, 2.0f},   // dampTime equal to deltaTime: half way
        {1.0f, 3.0f, 0.25f, -0.25f, 2.0f},  // the step's length counts, not its sign
        {1.0f, 5.0f, 0.3f, 0.1f, 2.0f},     // a quarter of the way
    };
    for (const Case& c : cases) {
        nodes[0].slots.values->floats[0] = c.start;
        nodes[1].slots.values->floats[0] = c.start;
        EXPECT_EQ(SetDamped(true, Both(), Speed, c.target, c.dampTime, c.deltaTime), ControllerStatus::Done);
        EXPECT_FLOAT_EQ(nodes[0].slots.values->floats[0], c.expected) << c.dampTime << " " << c.deltaTime;
        EXPECT_FLOAT_EQ(nodes[1].slots.values->floats[0], c.expected);
    }
    // Without a node there is nothing to read or write.
    EXPECT_EQ(SetDamped(true, None(), Speed, 1.0f, 1.0f, 1.0f), ControllerStatus::NoNode);
}

TEST_F(ControllerParametersTest, FailuresAreReportedOnlyWithWarningsOn)
{
    ReportCapture capture;
    AnimationControllerStatusToMessage(ControllerStatus::Done, "Speed", true, 12);
    AnimationControllerStatusToMessage(ControllerStatus::WrongType, "Speed", false, 12);
    EXPECT_EQ(capture.Count(), 0u);

    AnimationControllerStatusToMessage(ControllerStatus::WrongType | ControllerStatus::CurveDriven, "Speed", true, 12);
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Reports()[0].mode, ReportMode::Warning);
    EXPECT_EQ(capture.Reports()[0].context, 12);
    EXPECT_NE(capture.Reports()[0].text.find("another type"), std::string::npos);
    EXPECT_NE(capture.Reports()[1].text.find("curve"), std::string::npos);
    EXPECT_EQ(capture.CountContaining({"Speed"}), 2u);

    capture.Clear();
    AnimationControllerStatusToMessage(ControllerStatus::NotBound, "Speed", true, 12);
    AnimationControllerStatusToMessage(ControllerStatus::NoNode, "Speed", true, 12);
    EXPECT_EQ(capture.CountContaining({"not bound"}), 1u);
    EXPECT_EQ(capture.CountContaining({"no controller graph node"}), 1u);

    capture.Clear();
    ControllerParameters::ReportStatusById(ControllerStatus::NoParameter, 1234u, 3);
    EXPECT_EQ(capture.CountContaining({"1234", "does not exist"}), 1u);
}

TEST(ScriptStringNameHashTest, HashesTheUtf8BytesOfTheName)
{
    EXPECT_EQ(NameHashOfUnits(nullptr, 0), 0u);
    EXPECT_EQ(NameHashOfUnits(u"", 0), 0u);
    // The check value of CRC-32, on the unit path and on the UTF-8 path.
    EXPECT_EQ(NameHashOfUnits(u"123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32OfCString("123456789"), 0xCBF43926u);
    // Units of 128 and above go through UTF-8: "Größe" and a name outside the basic plane.
    EXPECT_EQ(NameHashOfUnits(u"Gr\u00f6\u00dfe", 5), Crc32OfCString("Gr\xc3\xb6\xc3\x9f" "e"));
    EXPECT_EQ(NameHashOfUnits(u"a\U0001F600", 3), Crc32OfCString("a\xf0\x9f\x98\x80"));
    EXPECT_EQ(NameHashOfUnits(u"Speed", 5), Crc32OfCString("Speed"));
    // Long ASCII names: many eight-unit steps before the tail.
    for (const uint32_t length : {63u, 64u, 65u, 129u}) {
        std::string name;
        std::u16string units;
        for (uint32_t i = 0; i < length; ++i) {
            name += char('a' + i % 26);
            units += char16_t(name.back());
        }
        EXPECT_EQ(NameHashOfUnits(units.data(), length), Crc32OfCString(name.c_str())) << length;
    }
}

// The units are hashed in place as they are checked; the id must stay the CRC of the UTF-8
// conversion for every length and start, and a unit outside ASCII anywhere (in an eight-unit
// step or in the tail, a lone surrogate too) must give the converted text's id.
TEST(ScriptStringNameHashTest, HashingInPlaceGivesTheIdOfTheUtf8TextAtEveryLengthStartAndUnit)
{
    auto converted = [](const char16_t* units, uint32_t count) {
        CoreString utf8;
        Utf16ToUtf8String(units, count, utf8);
        return Crc32OfCString(utf8.c_str());
    };
    std::u16string buffer;
    for (uint32_t i = 0; i < 90; ++i)
        buffer += char16_t(u'A' + (i * 7) % 58);
    for (uint32_t start = 0; start < 8; ++start) {
        for (uint32_t length = 0; start + length <= buffer.size(); ++length)
            ASSERT_EQ(NameHashOfUnits(buffer.data() + start, length), converted(buffer.data() + start, length))
                << "start " << start << " length " << length;
    }
    for (const char16_t other : {char16_t(0xE9), char16_t(0x100), char16_t(0x4E2D), char16_t(0xFFFD)}) {
        for (const uint32_t length : {1u, 2u, 3u, 5u, 8u, 11u, 13u, 30u}) {
            for (uint32_t at = 0; at < length; ++at) {
                std::u16string name = buffer.substr(3, length);
                name[at] = other;
                EXPECT_EQ(NameHashOfUnits(name.data(), length), converted(name.data(), length))
                    << "unit " << uint32_t(other) << " at " << at << " of " << length;
                EXPECT_NE(NameHashOfUnits(name.data(), length), 0u);
            }
        }
    }
    const std::u16string loneSurrogate = u"Speed\xD800" u"Count";
    EXPECT_EQ(NameHashOfUnits(loneSurrogate.data(), uint32_t(loneSurrogate.size())),
              converted(loneSurrogate.data(), uint32_t(loneSurrogate.size())));
}

}  // namespace
