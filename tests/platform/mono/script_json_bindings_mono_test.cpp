// The script-facing JSON calls on the installed Mono, driven from C# as scripts call them: the
// edge cases of the JSON forms of script fields, the error texts raised into the script, and the
// 64-bit enum that is reported and left out.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "math/curves/animation_curve.h"
#include "math/curves/curve_wrap_mode.h"
#include "platform/script_runtime/script_native_call.h"
#include "scripting/json/script_json_list_cache.h"
#include "scripting/script_convert_native_backed.h"
#include "tests/platform/mono/core_types_mono_fixture.h"

namespace {

using ScriptJsonBindingsMonoTest = CoreTypesMonoTest;

}  // namespace

TEST_F(ScriptJsonBindingsMonoTest, EdgeCasesOfTheScriptCalls)
{
    struct Case {
        const char* method;
        const char* expected;
    };
    const Case cases[] = {
        {"NullObject", "[]"},
        {"ClassWithoutFields", "{}"},
        {"BoolWritten", R"({"on":true} {"on":false})"},
        {"BoolRead", "True False"},
        {"CharWritten", R"({"letter":65})"},
        {"ArraysWritten", R"({"flags":[true,false],"bytes":[1,2,255]})"},
        {"NullStringWritten", R"({"text":""})"},
        {"JsonNullIntoString", "[]"},
        {"NullNestedClass", R"({"inner":{"value":7}} held 7)"},
        {"OverwriteKeepsMissingMember", "9 2"},
        {"CreateKeepsConstructorValue", "5 2"},
        {"PrettyText", "{\n    \"kept\": 5,\n    \"other\": 1\n}"},
        {"SingleNumber", "ArgumentException: JSON must represent an object type."},
        {"MemberWithoutValue", "ArgumentException: JSON parse error: Invalid value. 5"},
        {"MissingArguments",
         "null|null|"
         "ArgumentNullException: Value cannot be null.\nParameter name: type|"
         "ArgumentNullException: Value cannot be null.\nParameter name: target|"
         "ArgumentException: Cannot make an object of the abstract, interface or behaviour class "
         "EngineTests.CoreTypes.EngineObjectHolderBase from JSON"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallText("JsonCases", c.method), c.expected) << c.method;
    EXPECT_EQ(ScriptNativeCallDepth(), 0u);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptJsonBindingsMonoTest, ReferenceReadFromTheIdOfAnotherClassBecomesNull)
{
    CoreTypesMarker* marker = NewMarker();
    ASSERT_NE(marker, nullptr);
    ScriptObjectPtr wrapper = ScriptObject::NewBound(UserClass("Marker"), marker);
    ASSERT_NE(wrapper, nullptr);
    // The same text gives the wrapper back to a field of its class, and null to another class.
    EXPECT_EQ(CallText("JsonCases", "ReferenceOfAnotherClass", wrapper), "same null");
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptJsonBindingsMonoTest, SixtyFourBitEnumIsReportedEachTimeItsListIsBuiltAndLeftOut)
{
    // The JSON lists are cached per class, so the field is reported when the list is built, not
    // again while it is cached, and again once the cache was emptied.
    const bool cacheWasThere = ScriptJsonListCache::Exists();
    ScriptJsonListCache::Create();
    ScriptJsonListCache::Clear();
    const size_t expectedReports[] = {1, 1, 2};
    for (size_t round = 0; round < std::size(expectedReports); ++round) {
        if (round == 2)
            ScriptJsonListCache::Clear();
        EXPECT_EQ(CallText("JsonCases", "WideEnumLeftOut"), R"({"after":3})");
        ASSERT_EQ(reports.Count(), expectedReports[round]) << "round " << round;
        EXPECT_EQ(reports.CountContaining({"wide", "WideField"}), expectedReports[round])
            << reports.Reports().back().text;
    }
    if (!cacheWasThere)
        ScriptJsonListCache::Destroy();
}

TEST_F(ScriptJsonBindingsMonoTest, CurveReadFromOnlyItsKeysKeepsTheDefaultWrapModes)
{
    ScriptObjectPtr curve = Call("JsonCases", "CurveWithOnlyKeys");
    ASSERT_NE(curve, nullptr);
    const auto* record = static_cast<const AnimationCurve*>(ScriptNativeBacked::RecordOf(curve));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->keys.Size(), 1u);
    EXPECT_EQ(record->keys[0].time, 1.0f);
    EXPECT_EQ(record->keys[0].value, 2.0f);
    EXPECT_EQ(record->preWrapMode, static_cast<int32_t>(CurveWrapCode::Clamp));
    EXPECT_EQ(record->postWrapMode, static_cast<int32_t>(CurveWrapCode::Clamp));
    EXPECT_EQ(record->auxMode, 4);
    EXPECT_EQ(reports.Count(), 0u);
}
