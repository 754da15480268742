/*
 * Checks the typed callback lists: registration with and without user data, removal rules, the
 * fixed capacity, and changes made to a list while it is being called. The callbacks append
 * numbers to one shared vector, so a single comparison shows which ran, in what order and with
 * what arguments. The fixture clears that vector before each test.
 */
#include "core/containers/callback_array.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/log/log.h"

namespace {

std::vector<int> calls;

void PlainA() { calls.push_back(1); }
void PlainB() { calls.push_back(2); }
void WithUserData(void* userData) { calls.push_back(*static_cast<int*>(userData)); }
void PlainWithArgument(int value) { calls.push_back(100 + value); }
// Packs both inputs into one number: user data 3 and argument 9 record 3009.
void UserDataWithArgument(void* userData, int value) { calls.push_back(*static_cast<int*>(userData) * 1000 + value); }

class CallbackArrayTest : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    CallbackList<void()> list{};
    CallbackList<void(int)> withArgument{};
};

// A listener of another signature does not compile: the list takes only its own function types.
template <class List, class Function>
constexpr bool Accepts = requires(List list, Function function) { list.Register(function); };
// The call depends on the template parameters, so one that does not fit makes the constant false
// where it would otherwise stop the build. The null user data is only a placeholder; the function
// type decides.
template <class List, class Function>
constexpr bool AcceptsWithUserData = requires(List list, Function function) {
    list.RegisterWithUserData(function, nullptr);
};
static_assert(Accepts<CallbackList<void()>, void (*)()>);
static_assert(!Accepts<CallbackList<void(int)>, void (*)()>);
static_assert(!Accepts<CallbackList<void()>, void (*)(int)>);
static_assert(AcceptsWithUserData<CallbackList<void(int)>, void (*)(void*, int)>);
static_assert(!AcceptsWithUserData<CallbackList<void()>, void (*)(void*, int)>);

TEST_F(CallbackArrayTest, SameFunctionTwiceIsCalledTwiceAndUnregisterRemovesTheFirst)
{
    int first = 1;
    int second = 2;
    list.Register(&PlainA, &first);
    list.Register(&PlainA, &second);
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));

    list.Unregister(&PlainA);
    ASSERT_EQ(list.Count(), 1u);
    // Both entries hold the same function, so the user data is what tells that the first one went
    // and the second stayed.
    EXPECT_EQ(list[0].userData, &second);
    EXPECT_EQ(list[1].function, nullptr);  // entries beyond count are zero
}

TEST_F(CallbackArrayTest, PlainEntryIgnoresUserDataAndAnyUserDataRemovesIt)
{
    int stored = 7;
    int other = 8;
    // The function takes no user data, so the stored 7 is not passed on and the call records 100 +
    // 5.
    withArgument.Register(&PlainWithArgument, &stored);
    withArgument.Invoke(5);
    EXPECT_EQ(calls, (std::vector<int>{105}));

    // For a plain entry the user data is not compared, so even a pointer that was not registered
    // removes it.
    withArgument.Unregister(&PlainWithArgument, &other);
    EXPECT_EQ(withArgument.Count(), 0u);
}

TEST_F(CallbackArrayTest, UserDataEntryIsRemovedOnlyWithItsOwnUserData)
{
    int stored = 3;
    int other = 4;
    withArgument.RegisterWithUserData(&UserDataWithArgument, &stored);
    withArgument.Invoke(9);
    EXPECT_EQ(calls, (std::vector<int>{3009}));

    withArgument.Unregister(&UserDataWithArgument, &other);
    // Null does not act as a wildcard for an entry with user data; only the registered pointer
    // removes it.
    withArgument.Unregister(&UserDataWithArgument, nullptr);
    EXPECT_EQ(withArgument.Count(), 1u);
    withArgument.Unregister(&UserDataWithArgument, &stored);
    EXPECT_EQ(withArgument.Count(), 0u);
}

TEST_F(CallbackArrayTest, UnregisterKeepsTheOrderOfLaterEntriesAndIgnoresAbsentOnes)
{
    int values[3] = {10, 20, 30};
    for (int& value : values)
        list.RegisterWithUserData(&WithUserData, &value);
    // PlainB was not registered, so this must leave the list as it is.
    list.Unregister(&PlainB);
    list.Unregister(&WithUserData, &values[0]);
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{20, 30}));

    CallbackList<void()> empty{};
    empty.Unregister(&PlainA);
    EXPECT_EQ(empty.Count(), 0u);
}

namespace fullList {
uint32_t reportedMode = 0;
int reports = 0;
// The signature is fixed by the report hook; only the mode and the number of calls are kept.
void CountReport(const char*, int32_t, const char*, int32_t, uint32_t mode, int32_t, uint32_t, uint32_t)
{
    reportedMode = mode;
    ++reports;
}
bool Silence(int32_t, const char*, va_list) { return false; }
}  // namespace fullList

TEST_F(CallbackArrayTest, SixtyFifthRegistrationIsReportedAndRefused)
{
    fullList::reports = 0;
    fullList::reportedMode = 0;
    Log::SetReportHook(&fullList::CountReport);
    Log::SetPrintHook(&fullList::Silence);
    for (uint32_t i = 0; i < CallbackArray64::Capacity; ++i)
        list.Register(&PlainA);
    EXPECT_EQ(fullList::reports, 0);

    // PlainB records 2, so the 64 ones after Invoke show that the refused entry neither ran nor
    // replaced another.
    list.Register(&PlainB);
    EXPECT_EQ(fullList::reports, 1);
    EXPECT_EQ(fullList::reportedMode, 0x11u);
    EXPECT_EQ(list.Count(), 64u);
    list.Invoke();
    EXPECT_EQ(calls, std::vector<int>(64, 1));
    // The hooks are global to Log and would otherwise stay set for later tests. The checks above
    // are EXPECT and not ASSERT, so a failing one still reaches this reset.
    Log::SetReportHook(nullptr);
    Log::SetPrintHook(nullptr);
}

namespace duringPass {
// Callbacks without parameters have no other way to reach the list that is calling them, so a test
// must set this before Invoke.
CallbackList<void()>* list = nullptr;
void Added() { calls.push_back(2); }
void AddsAnother()
{
    calls.push_back(1);
    list->Register(&Added);
}
void RemovesFirst()
{
    calls.push_back(3);
    list->Unregister(&PlainA);
}
void RemovesItself()
{
    calls.push_back(4);
    list->Unregister(&RemovesItself);
}
}  // namespace duringPass

TEST_F(CallbackArrayTest, CallbackAddedDuringAPassRunsInThatPass)
{
    duringPass::list = &list;
    list.Register(&duringPass::AddsAnother);
    list.Invoke();
    // The new entry lands behind the one being called, so the pass has to look at the current
    // count and not at the count it started with.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(CallbackArrayTest, UnregisteringDuringAPassStillCallsEveryEntryThatWasNotRemoved)
{
    // An earlier entry leaves: the entry moving into the called place still runs.
    duringPass::list = &list;
    list.Register(&PlainA);
    list.Register(&duringPass::RemovesFirst);
    list.Register(&PlainB);
    // RemovesFirst runs at index 1 and removes index 0, so PlainB slides from index 2 to 1. A pass
    // that simply stepped on to index 2 would miss it.
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 2}));
    // PlainA is gone now, so its removal does nothing and this pass adds 3 and 2 to the earlier
    // record.
    list.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 2, 3, 2}));

    // The called entry leaves: the next one still runs, and the pass ends with the list.
    calls.clear();
    CallbackList<void()> second{};
    duringPass::list = &second;
    second.Register(&duringPass::RemovesItself);
    second.Register(&PlainA);
    second.Register(&PlainB);
    second.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{4, 1, 2}));
    EXPECT_EQ(second.Count(), 2u);

    calls.clear();
    CallbackList<void()> last{};
    duringPass::list = &last;
    last.Register(&PlainA);
    // Here the entry that removes itself is the last one, so nothing moves into its place and the
    // pass must stop there.
    last.Register(&duringPass::RemovesItself);
    last.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 4}));
    EXPECT_EQ(last.Count(), 1u);
}

}  // namespace
