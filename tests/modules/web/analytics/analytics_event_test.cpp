// The event records as the JSON texts the queue stores: member order and omissions, the
// parameter counting rules, and the two item-text forms.

#include "modules/web/analytics/analytics_event.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string Text(const AnalyticsEvent& event, int32_t dataFormat = 0, int32_t number = 0)
{
    CoreString text;
    event.ToJsonText(text, dataFormat, number);
    return std::string(text.c_str());
}

TEST(AnalyticsEventTest, CustomEventWritesParametersInTheOrderAdded)
{
    AnalyticsCustomEvent event("level");
    event.timestamp = 1234;
    EXPECT_TRUE(event.params.AddString("zeta", "z"));
    EXPECT_TRUE(event.params.AddInt32("alpha", -5));
    EXPECT_TRUE(event.params.AddUInt32("mid", 4000000000u));
    EXPECT_TRUE(event.params.AddUInt64("big", 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_TRUE(event.params.AddDouble("d", 0.5));
    EXPECT_TRUE(event.params.AddBool("b", true));
    EXPECT_EQ(Text(event),
              "{\"type\":\"custom\",\"ts\":1234,\"name\":\"level\",\"custom_params\":{\"zeta\":\"z\",\"alpha\":-5,"
              "\"mid\":4000000000,\"big\":18446744073709551615,\"d\":0.5,\"b\":true}}");
}

TEST(AnalyticsEventTest, RecordsLeaveOutWhatIsEmpty)
{
    AnalyticsCustomEvent bare("start");
    EXPECT_EQ(Text(bare), "{\"type\":\"custom\",\"ts\":0,\"name\":\"start\"}");

    AnalyticsUserEvent user;
    user.attributeNumber = 1990;
    EXPECT_EQ(Text(user), "{\"type\":\"user_info\",\"ts\":0,\"attribute_number\":1990}");
    user.attributeNumber = 0;
    EXPECT_EQ(Text(user), "{\"type\":\"user_info\",\"ts\":0}");

    AnalyticsTransactionEvent plain("sword", 1.5, "EUR", "", "", 77, true);
    EXPECT_EQ(Text(plain), "{\"type\":\"transaction\",\"ts\":0,\"productid\":\"sword\",\"amount\":1.5,"
                           "\"currency\":\"EUR\",\"transactionid\":77,\"flag\":true}");
    AnalyticsTransactionEvent signedOnly("sword", 1.5, "EUR", "", "sig", 77, false);
    EXPECT_NE(Text(signedOnly).find("\"receipt\":{\"signature\":\"sig\"}}"), std::string::npos);
}

TEST(AnalyticsEventTest, LoadTimingWritesItsFourValues)
{
    AnalyticsLoadTimingEvent event;
    event.Set("scene", 1, 2, -1, 4);
    EXPECT_EQ(Text(event), "{\"type\":\"load_timing\",\"ts\":0,\"name\":\"scene\",\"time_1\":1,\"time_2\":2,"
                           "\"time_3\":18446744073709551615,\"time_4\":4}");
}

TEST(AnalyticsEventTest, AddingAPresentNameChangesNothing)
{
    AnalyticsParams params;
    ASSERT_TRUE(params.AddInt32("ab", 1));            // 2 + 4
    ASSERT_TRUE(params.AddUInt64("c", 1, 0));         // 1 + 8
    ASSERT_TRUE(params.AddBool("dd", false));         // 2 + 1
    ASSERT_TRUE(params.AddString("text", "hello"));   // 4 + 5
    ASSERT_TRUE(params.AddDouble("e", 2.0));          // 1 + 8
    ASSERT_TRUE(params.AddUInt32("f", 3));            // 1 + 4
    EXPECT_EQ(params.Count(), 6u);
    EXPECT_EQ(params.Size(), 41u);
    EXPECT_FALSE(params.AddString("ab", "other kind"));
    EXPECT_FALSE(params.AddInt32("text", 9));
    EXPECT_EQ(params.Count(), 6u);
    EXPECT_EQ(params.Size(), 41u);
    // Find is a lower bound in byte order, shorter first.
    EXPECT_STREQ(params.Find("b")->first.Data(), "c");
    EXPECT_STREQ(params.Find("a")->first.Data(), "ab");
}

TEST(AnalyticsEventTest, ACopyWritesItsOwnParametersAfterTheOriginalIsGone)
{
    const std::string expected =
        "{\"type\":\"custom\",\"ts\":3,\"name\":\"e\",\"custom_params\":{\"b\":\"x\",\"a\":1}}";
    std::optional<AnalyticsCustomEvent> original(std::in_place, "e");
    original->timestamp = 3;
    original->params.AddString("b", "x");
    original->params.AddInt32("a", 1);
    AnalyticsCustomEvent constructed(*original);
    AnalyticsCustomEvent assigned("other");
    assigned.params.AddBool("gone", true);
    assigned = *original;
    original->params.AddInt32("only in the original", 2);
    original.reset();
    EXPECT_EQ(Text(constructed), expected);
    EXPECT_EQ(Text(assigned), expected);
    // The copy goes on counting from where the original was.
    EXPECT_TRUE(assigned.params.AddInt32("c", 3));
    EXPECT_EQ(assigned.params.Count(), 3u);
    EXPECT_NE(Text(assigned).find("\"a\":1,\"c\":3}"), std::string::npos);
}

TEST(AnalyticsEventTest, AFormattedItemTextNestsTheMembers)
{
    AnalyticsCustomEvent event("go");
    event.timestamp = 9;
    EXPECT_EQ(Text(event, 2, 0), "{\"type\":\"custom.v2\",\"msg\":{\"ts\":9,\"name\":\"go\"}}");
    EXPECT_EQ(Text(event, 2, 7), "{\"type\":\"7.custom.v2\",\"msg\":{\"ts\":9,\"name\":\"go\"}}");
}

}  // namespace
