// The event service over a started session: the result codes of every call, the hourly
// window in the session's record, the limits from the configuration and what is queued.

#include "modules/web/analytics/analytics_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/web/analytics/analytics_event.h"
#include "modules/web/analytics/analytics_event_store.h"
#include "modules/web/analytics/analytics_session.h"
#include "modules/web/analytics/analytics_time.h"
#include "modules/web/analytics/string_map.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "tests/modules/web/analytics/analytics_test_folder.h"

namespace {

class AnalyticsEventsTest : public ::testing::Test {
protected:
    static inline uint64_t nowMs = 1700000000000ull;
    static uint64_t Now() { return nowMs; }

    void SetUp() override
    {
        nowMs = 1700000000000ull;
        AnalyticsTime::SetMillisecondClock(&Now);
        AnalyticsEventStore::SetBaseFolder(folder.Path().c_str());
        session = std::make_unique<AnalyticsSession>();
        service = AnalyticsEvents::Create(*session);
    }
    void TearDown() override
    {
        service->Release();
        session.reset();
        AnalyticsEventStore::SetBaseFolder(nullptr);
        AnalyticsTime::SetMillisecondClock(nullptr);
    }
    // Started: the session holds what the service queues until it runs.
    void StartSession() { session->Begin(CoreString("app"), CoreString(), 0); }
    static AnalyticsCustomEvent EventOf(uint32_t nameLength, uint32_t parameters, uint32_t textLength = 0)
    {
        AnalyticsCustomEvent event(std::string(nameLength, 'n').c_str());
        for (uint32_t index = 0; index < parameters; ++index)
            event.params.AddInt32(("p" + std::to_string(index)).c_str(), 1);
        if (textLength > 0)
            event.params.AddString("s", std::string(textLength - 1, 't').c_str());  // counted: name and text
        return event;
    }

    AnalyticsTestFolder folder;
    std::unique_ptr<AnalyticsSession> session;
    AnalyticsEvents* service = nullptr;
};

TEST_F(AnalyticsEventsTest, EachCallAnswersItsResultCodeAndOnlyAcceptedEventsAreQueued)
{
    AnalyticsCustomEvent early = EventOf(1, 0);
    EXPECT_EQ(service->SendCustomEvent(early), 2) << "not started";
    EXPECT_EQ(service->SendTransaction("", 1.0, "", nullptr, nullptr, false), 2) << "not ready whatever the arguments";
    EXPECT_EQ(service->SetUserNumber(3), 2);
    StartSession();
    struct Case {
        const char* what;
        AnalyticsCustomEvent event;
        int32_t code;
    };
    Case cases[] = {
        {"name of 100 bytes", EventOf(100, 0), 0},
        {"name of 101 bytes", EventOf(101, 0), 4},
        {"10 parameters", EventOf(1, 10), 0},
        {"11 parameters", EventOf(1, 11), 3},
        {"counted size 500", EventOf(1, 0, 500), 0},
        {"name too long and too many parameters", EventOf(101, 11), 4},
    };
    size_t accepted = 0;
    for (Case& item : cases) {
        EXPECT_EQ(service->SendCustomEvent(item.event), item.code) << item.what;
        accepted += item.code == 0 ? 1 : 0;
        EXPECT_EQ(session->PendingCount(), accepted) << item.what;
    }
    EXPECT_EQ(service->SendTransactionWithoutReceipt("sword", 1.5, ""), 6);
    EXPECT_EQ(service->SendTransactionWithoutReceipt("", 1.5, "EUR"), 6);
    EXPECT_EQ(session->PendingCount(), accepted);
    EXPECT_EQ(service->SendTransactionWithoutReceipt("sword", 1.5, "EUR"), 0);
    EXPECT_EQ(service->SetUserChoice(7), 0);
    EXPECT_EQ(service->SendNamedEvent("named"), 0);
    EXPECT_EQ(session->PendingCount(), accepted + 3);

    session->Stop();
    EXPECT_EQ(service->SendNamedEvent("late"), 2) << "stopped";
}

TEST_F(AnalyticsEventsTest, TheHourlyWindowRefusesThe101stAndOpensAgainAtCountOne)
{
    StartSession();
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_EQ(service->SendNamedEvent("e"), 0) << i;
    EXPECT_EQ(service->SendNamedEvent("e"), 5);
    EXPECT_EQ(session->persistentState.customWindowCount, 100u) << "a refused event is not counted";
    nowMs += 3600000;
    EXPECT_EQ(service->SendNamedEvent("e"), 0);
    EXPECT_EQ(session->persistentState.customWindowCount, 1u);
    EXPECT_EQ(session->persistentState.customWindowStart, nowMs);
}

TEST_F(AnalyticsEventsTest, LimitsFromTheConfigurationApplyAndAZeroHourlyLimitStillPassesTheFirst)
{
    StartSession();
    session->SectionListeners().Dispatch(
        R"({"events": {"limits": {"custom": {"maxNameLength": 5, "maxEventsPerHour": 0}}}})");
    AnalyticsCustomEvent longer = EventOf(6, 0);
    EXPECT_EQ(service->SendCustomEvent(longer), 4);
    EXPECT_EQ(service->SendNamedEvent("a"), 0) << "the first of a window";
    EXPECT_EQ(service->SendNamedEvent("b"), 5);
    nowMs += 3600000;
    EXPECT_EQ(service->SendNamedEvent("c"), 0);

    session->SectionListeners().Dispatch(R"({"events": {"enabled": false}})");
    EXPECT_EQ(service->SendNamedEvent("d"), 2) << "disabled by the configuration";
}

TEST_F(AnalyticsEventsTest, UserChoicesMapOntoTheirThreeWordsAndEachAttributeIsSentAlone)
{
    StartSession();
    for (int32_t choice : {0, 1, -1, 7})
        EXPECT_EQ(service->SetUserChoice(choice), 0);
    EXPECT_EQ(service->SetUserText("note"), 0);
    const std::vector<CoreString> texts = session->PendingTexts();
    ASSERT_EQ(texts.size(), 5u);
    const char* words[] = {AnalyticsEventsName::Choices[0], AnalyticsEventsName::Choices[1],
                           AnalyticsEventsName::Choices[2], AnalyticsEventsName::Choices[2]};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NE(std::string(texts[i].c_str()).find(std::string("\"") + words[i] + "\""), std::string::npos)
            << texts[i].c_str();
    EXPECT_NE(std::string(texts[4].c_str()).find("\"note\""), std::string::npos) << texts[4].c_str();
    for (const char* word : words)
        EXPECT_EQ(std::string(texts[4].c_str()).find(word), std::string::npos) << texts[4].c_str();
}

TEST_F(AnalyticsEventsTest, ASceneWithoutANameOrOutsideTheBuildListSendsNothing)
{
    ASSERT_EQ(SceneManager::Get(), nullptr);
    SceneManager::Create();
    Scene* outside = SceneManager::Get()->CreateEmptyScene();  // build index -1
    outside->SetName("Level1");
    Scene* unnamed = SceneManager::Get()->CreateEmptyScene();
    StartSession();
    service->SendSceneEvent(outside->GetHandle());
    service->SendSceneEvent(unnamed->GetHandle());
    service->SendSceneEvent(12345);
    const size_t pending = session->PendingCount();
    SceneManager::Destroy();
    EXPECT_EQ(pending, 0u);
}

}  // namespace
