/*
 * Checks the helpers that join script calls to native code: registration tables, string arrays,
 * wrappers, argument checks, cut messages and records held by a wrapper. Small native functions
 * stand in for real bindings and are called through ScriptNativeCall, which turns a raise into a
 * pending exception. A test takes that exception before its next call, so one call's failure is
 * not mistaken for another's. The record functions share a count of live objects, which shows
 * whether a record was made or destroyed.
 */
#include "scripting/bindings/binding_glue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "objects/entity.h"
#include "platform/script_runtime/script_native_call.h"
#include "scripting/core_binding_registration.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

using BindingGlueTest = BindingTest;

// The count is static and outlives a test, so it is compared with a value read beforehand, not
// with zero.
struct HandleRecord {
    static inline int32_t live = 0;
    HandleRecord() { ++live; }
    ~HandleRecord() { --live; }
};

HandleRecord* failingMaker() { return nullptr; }

// Binding a null record raises and leaves the wrapper without one, so a failed constructor gives
// no half-made object.
void ConstructFailing(ScriptObjectPtr wrapper) { HandleStyle::Bind(wrapper, failingMaker()); }
void ConstructRecord(ScriptObjectPtr wrapper) { HandleStyle::Bind(wrapper, NewLabelled<HandleRecord>(LabelCoreRecords)); }
void ReleaseRecord(ScriptObjectPtr wrapper) { HandleStyle::Release<HandleRecord>(wrapper, LabelCoreRecords); }
// The record is looked up first, so a wrapper without one raises before any count is returned.
int32_t UseRecord(ScriptObjectPtr wrapper) { return HandleStyle::RecordOrThrow<HandleRecord>(wrapper).live; }

// A count is checked before the receiver: a script learns of its bad value first.
void CountedCall(ScriptObjectPtr self, int32_t count)
{
    Binding::ThrowIfNegative(count, "count");
    Binding::ThisOrThrow<Entity>(self);
}

void LongMessage()
{
    // Chosen longer than the message buffer, so the text has to be cut.
    const std::string text(6000, 'x');
    ScriptException::ThrowC("%s", text.c_str());
}

}  // namespace

TEST_F(BindingGlueTest, ATableOfOnlyTheEndMarkRegistersNothing)
{
    // The fixture has already registered the core bindings, so the test looks for no change, not
    // for an empty list.
    const size_t before = fake.InternalCalls().size();
    const NativeCallBinding empty[] = {NativeCallBinding::EndMark()};
    EXPECT_EQ(RegisterNativeCallTable(empty), 0u);
    EXPECT_EQ(fake.InternalCalls().size(), before);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(BindingGlueTest, EveryCoreBindingNameIsRegisteredOnce)
{
    // Counting by name brings out a name registered twice, which a lookup by name would hide.
    std::map<std::string, int> seen;
    for (const ScriptFakeRuntime::InternalCall& call : fake.InternalCalls())
        ++seen[call.name];
    for (const auto& [name, count] : seen)
        EXPECT_EQ(count, 1) << name;
}

TEST_F(BindingGlueTest, StringVectorsBecomeArraysOfTheirBytes)
{
    CoreStringVector texts;
    texts.emplace_back("a");
    // The explicit length of 3 keeps the zero byte. Built from the plain literal, the text would
    // end after "b".
    texts.emplace_back(CoreString("b\0c", 3));
    texts.emplace_back("");
    ScriptArrayPtr array = Binding::StringVectorToArray(texts);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(ScriptArray::Length(array), 3u);
    const int32_t lengths[] = {1, 3, 0};
    for (uint32_t i = 0; i < 3; ++i) {
        auto* string = static_cast<ScriptStringPtr>(ScriptArray::GetRef(array, i));
        ASSERT_NE(string, nullptr) << i;
        EXPECT_EQ(ScriptString::Length(string), lengths[i]) << i;
    }
    EXPECT_EQ(ScriptString::Chars(static_cast<ScriptStringPtr>(ScriptArray::GetRef(array, 1)))[1], u'\0');

    // No texts give an array of length 0, not null, so a script can loop over it without a check.
    ScriptArrayPtr none = Binding::StringVectorToArray(CoreStringVector());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(ScriptArray::Length(none), 0u);

    ScriptStringPtr empty = ScriptString::NewFromUtf8("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ScriptString::Length(empty), 0);
}

TEST_F(BindingGlueTest, AnObjectReturnedTwiceHasOneWrapper)
{
    Entity* entity = MakeEntity("Twice");
    ScriptObjectPtr first = Call<ScriptObjectPtr>("Engine.Core.Component::GetEntity", WrapperOf(entity->GetTransform()));
    ASSERT_NE(first, nullptr);
    // The same pointer must come back, since scripts compare objects by their wrapper.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Component::GetEntity", WrapperOf(entity->GetTransform())), first);
    EXPECT_EQ(ScriptObject::Class(first), entityClass);
}

TEST_F(BindingGlueTest, APlainArgumentIsCheckedBeforeTheReceiver)
{
    // Both arguments are bad here, so the kind of exception shows which check ran first. With a
    // count of 0 only the receiver is left to fail.
    ScriptNativeCall<&CountedCall>::Call(nullptr, -1);
    EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");
    ScriptNativeCall<&CountedCall>::Call(nullptr, 0);
    EXPECT_EQ(Raised(), "NullReferenceException: ");
}

TEST_F(BindingGlueTest, ALongMessageArrivesCut)
{
    ScriptNativeCall<&LongMessage>::Call();
    ScriptExceptionPtr exception = fake.TakePendingException();
    ASSERT_NE(exception, nullptr);
    // One place of the capacity goes to the terminator, so one character fewer than the capacity
    // arrives.
    EXPECT_EQ(fake.ExceptionMessage(exception), std::string(ScriptRaise::MessageCapacity - 1, 'x'));
}

TEST_F(BindingGlueTest, HandleStyleRecordsAreMadeOnceAndReleasedOnce)
{
    ScriptObjectPtr wrapper = fake.NewObject(engineObject);
    ScriptNativeCall<&ConstructFailing>::Call(wrapper);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);
    // The failed construction must leave the word null, because the next call relies on it to
    // raise.
    EXPECT_EQ(HandleStyle::RecordWord(wrapper), nullptr);
    ScriptNativeCall<&UseRecord>::Call(wrapper);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);

    const int32_t before = HandleRecord::live;
    ScriptNativeCall<&ConstructRecord>::Call(wrapper);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(HandleRecord::live, before + 1);
    // The call answers the live count, so before + 1 shows that the bound record was reached and
    // that just one was made.
    EXPECT_EQ(ScriptNativeCall<&UseRecord>::Call(wrapper), before + 1);
    ScriptNativeCall<&ReleaseRecord>::Call(wrapper);
    ScriptNativeCall<&ReleaseRecord>::Call(wrapper);  // the second release does nothing
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(HandleRecord::live, before);
    EXPECT_EQ(HandleStyle::RecordWord(wrapper), nullptr);
}
