/*
 * Calls the script entries of the animation curve by their full names and compares what they
 * return or raise with the native curve behind a wrapper. The fixture makes a fresh wrapper for
 * each test and keeps a pointer to its curve, so a test can change the curve through an entry and
 * then look at the stored keys directly. Keys travel as raw Keyframe bytes inside script arrays,
 * which the fixture's helpers pack and unpack. A test that needs keys sets them first, since the
 * curve starts empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "math/curves/animation_curve.h"
#include "scripting/native_backed_bindings.h"
#include "tests/scripting/bindings/binding_fixture.h"
#include "tests/scripting/native_backed_wrapper_fixture.h"

namespace {

constexpr const char* HandleMessage = "NullReferenceException: The object is null or has been destroyed";

class AnimationCurveBindingsTest : public NativeBackedWrapperTest<BindingTest> {
protected:
    // A fatal assertion in the base SetUp returns only from that function, so the failure has to
    // be asked for here before anything is built on the base fixture.
    void SetUp() override
    {
        NativeBackedWrapperTest<BindingTest>::SetUp();
        if (HasFatalFailure())
            return;
        // Declared as a value type of the native size, so that array elements are the Keyframe
        // bytes themselves. KeyArray and TimesOf step through arrays with the same
        // sizeof(Keyframe).
        keyClass = EngineClass("Keyframe", nullptr,
                               ScriptFakeClassDeclaration{.isValueType = true, .valueSize = sizeof(Keyframe)});
        wrapper = NewWrapper(curveClass);
        curve = NativeOf<AnimationCurve>(wrapper);
        // Test bodies dereference curve without a check. A fatal failure in SetUp makes GoogleTest
        // skip the body.
        ASSERT_NE(curve, nullptr);
    }

    // Keeps the keys in the order given, with duplicates and non-finite values, so that any
    // sorting or dropping seen later comes from the entry under test. An empty vector gives an
    // array of length zero.
    ScriptArrayPtr KeyArray(const std::vector<Keyframe>& keys)
    {
        ScriptArrayPtr array = ScriptArray::New(keyClass, sizeof(Keyframe), keys.size());
        for (size_t index = 0; index < keys.size(); ++index)
            std::memcpy(ScriptArray::ElementAddress(array, index, sizeof(Keyframe)), &keys[index], sizeof(Keyframe));
        return array;
    }
    // Reads the native keys without going through GetKeys, which keeps checks of the setters
    // independent of that entry.
    std::vector<float> Times() const
    {
        std::vector<float> times;
        for (uint32_t index = 0; index < curve->keys.Size(); ++index)
            times.push_back(curve->keys[index].time);
        return times;
    }
    // The script-side counterpart of Times: it copies each element out of the array into a local
    // Keyframe and keeps only the time.
    std::vector<float> TimesOf(ScriptArrayPtr array)
    {
        std::vector<float> times;
        for (uint32_t index = 0; index < ScriptArray::Length(array); ++index) {
            Keyframe key;
            std::memcpy(&key, ScriptArray::ElementAddress(array, index, sizeof(Keyframe)), sizeof(Keyframe));
            times.push_back(key.time);
        }
        return times;
    }

    ScriptClassPtr keyClass = nullptr;
    ScriptObjectPtr wrapper = nullptr;
    AnimationCurve* curve = nullptr;
};

TEST_F(AnimationCurveBindingsTest, SetKeysSortsByTimeDropsNonFiniteKeysAndReadsBack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The input has two keys at time 2. The one with a NaN value is dropped and the other stays,
    // so times 3, 1, 2, 2 become 1, 2, 3 and index 1 holds the value 20.
    Call<void>("Engine.Core.AnimationCurve::SetKeys", wrapper,
               KeyArray({{3, 30, 0, 0}, {1, 10, 0, 0}, {2, nan, 0, 0}, {2, 20, 0, 0}}));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Times(), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(curve->keys[1].value, 20.0f);
    ScriptArrayPtr read = Call<ScriptArrayPtr>("Engine.Core.AnimationCurve::GetKeys", wrapper);
    EXPECT_EQ(TimesOf(read), (std::vector<float>{1, 2, 3}));
    // Time 3 is exactly the last key's time, so the result is that key's value with no
    // interpolation involved.
    EXPECT_EQ(Call<float>("Engine.Core.AnimationCurve::Evaluate", wrapper, 3.0f), 30.0f);

    // A null array leaves no keys, and the keys of an empty curve are an empty array.
    Call<void>("Engine.Core.AnimationCurve::SetKeys", wrapper, ScriptArrayPtr(nullptr));
    EXPECT_EQ(curve->keys.Size(), 0u);
    read = Call<ScriptArrayPtr>("Engine.Core.AnimationCurve::GetKeys", wrapper);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ScriptArray::Length(read), 0u);
}

TEST_F(AnimationCurveBindingsTest, AKeyAtAnExistingTimeIsRefused)
{
    const Keyframe key{1, 1, 0, 0};
    EXPECT_EQ(Call<int32_t>("Engine.Core.AnimationCurve::AddKeyNative", wrapper, &key), 0);
    const Keyframe again{1, 5, 0, 0};
    // The time alone decides: a different value at time 1 is still refused with -1, and the stored
    // key keeps its first value of 1 instead of taking 5 or 7.
    EXPECT_EQ(Call<int32_t>("Engine.Core.AnimationCurve::AddKeyNative", wrapper, &again), -1);
    EXPECT_EQ(Call<int32_t>("Engine.Core.AnimationCurve::AddKeyAtTime", wrapper, 1.0f, 7.0f), -1);
    ASSERT_EQ(curve->keys.Size(), 1u);
    EXPECT_EQ(curve->keys[0].value, 1.0f);
    // The return value is the new key's index in time order. Time 0.5 sorts before the key at 1,
    // so the answer is 0 although that key was there first.
    EXPECT_EQ(Call<int32_t>("Engine.Core.AnimationCurve::AddKeyAtTime", wrapper, 0.5f, 7.0f), 0);
}

TEST_F(AnimationCurveBindingsTest, KeyEntriesMoveRemoveAndSmoothByIndex)
{
    Call<void>("Engine.Core.AnimationCurve::SetKeys", wrapper, KeyArray({{0, 0, 0, 0}, {1, 4, 0, 0}, {2, 0, 0, 0}}));
    const Keyframe moved{5, 9, 0, 0};
    // Moving can change the order, so the entry returns the key's new index. With times 0, 1, 2,
    // key 0 goes to time 5, the others shift down, and the moved key ends at index 2.
    EXPECT_EQ(Call<int32_t>("Engine.Core.AnimationCurve::MoveKeyNative", wrapper, int32_t(0), &moved), 2);
    EXPECT_EQ(Times(), (std::vector<float>{1, 2, 5}));
    // Indices refer to the order after the move, so index 1 is now the key at time 2.
    Call<void>("Engine.Core.AnimationCurve::RemoveKey", wrapper, int32_t(1));
    EXPECT_EQ(Times(), (std::vector<float>{1, 5}));
    Call<void>("Engine.Core.AnimationCurve::SetKeys", wrapper, KeyArray({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}}));
    Call<void>("Engine.Core.AnimationCurve::SmoothTangents", wrapper, int32_t(0), 0.0f);
    EXPECT_EQ(Raised(), "");
    // The first key has a neighbour on one side only, so its slope is that of the segment to the
    // key at (1, 1): (1 - 0) / (1 - 0) = 1. It was set to 0, so the change is visible.
    EXPECT_EQ(curve->keys[0].outSlope, 1.0f);
}

// A negative index is refused before the receiver is looked at; a null receiver with a valid
// index raises the handle message; an index past the keys raises out-of-range; none changes a key.
TEST_F(AnimationCurveBindingsTest, BadIndicesAndMissingRecordsRaiseBeforeAnythingChanges)
{
    Call<void>("Engine.Core.AnimationCurve::SetKeys", wrapper, KeyArray({{0, 0, 0, 0}, {1, 1, 0, 0}}));
    const Keyframe key{4, 4, 0, 0};
    Keyframe out{};
    // A script object of the curve class with no native curve behind it. Entries must treat it
    // like a null receiver.
    ScriptObjectPtr empty = fake.NewObject(curveClass);
    const ScriptObjectPtr none = nullptr;
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* raisedKind;
    };
    // The curve has two keys, so 2 is the first index past the end. The cases pairing -1 with a
    // null receiver settle the order of the checks: looking at the receiver first would raise
    // NullReferenceException instead.
    const Case cases[] = {
        {"remove -1 on null", [&] { Call<void>("Engine.Core.AnimationCurve::RemoveKey", none, int32_t(-1)); },
         "IndexOutOfRangeException"},
        {"get -1 on null", [&] { Call<void>("Engine.Core.AnimationCurve::GetKey", none, int32_t(-1), &out); },
         "IndexOutOfRangeException"},
        {"smooth -1 on null",
         [&] { Call<void>("Engine.Core.AnimationCurve::SmoothTangents", none, int32_t(-1), 0.0f); },
         "IndexOutOfRangeException"},
        {"move -1", [&] { Call<int32_t>("Engine.Core.AnimationCurve::MoveKeyNative", wrapper, int32_t(-1), &key); },
         "IndexOutOfRangeException"},
        {"remove 2", [&] { Call<void>("Engine.Core.AnimationCurve::RemoveKey", wrapper, int32_t(2)); },
         "IndexOutOfRangeException"},
        {"move 2", [&] { Call<int32_t>("Engine.Core.AnimationCurve::MoveKeyNative", wrapper, int32_t(2), &key); },
         "IndexOutOfRangeException"},
        {"get 2", [&] { Call<void>("Engine.Core.AnimationCurve::GetKey", wrapper, int32_t(2), &out); },
         "IndexOutOfRangeException"},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(RaisedKind(), c.raisedKind) << c.what;
        // Compared after every case, so a key changed by a refused call is reported under the case
        // that changed it.
        EXPECT_EQ(Times(), (std::vector<float>{0, 1})) << c.what;
    }

    // Every receiver entry names a missing record with the fixed handle message.
    const std::vector<std::function<void(ScriptObjectPtr)>> receiverCalls = {
        [&](ScriptObjectPtr self) { Call<void>("Engine.Core.AnimationCurve::RemoveKey", self, int32_t(0)); },
        [&](ScriptObjectPtr self) { Call<void>("Engine.Core.AnimationCurve::SetKeys", self, ScriptArrayPtr(nullptr)); },
        [&](ScriptObjectPtr self) { Call<ScriptArrayPtr>("Engine.Core.AnimationCurve::GetKeys", self); },
        [&](ScriptObjectPtr self) { Call<float>("Engine.Core.AnimationCurve::Evaluate", self, 0.0f); },
        [&](ScriptObjectPtr self) { Call<int32_t>("Engine.Core.AnimationCurve::GetKeyCount", self); },
        [&](ScriptObjectPtr self) { Call<void>("Engine.Core.AnimationCurve::GetKey", self, int32_t(0), &out); },
        [&](ScriptObjectPtr self) { Call<int32_t>("Engine.Core.AnimationCurve::GetWrapMode", self, int32_t(0)); },
    };
    // Indices here are valid or absent, which leaves the receiver as the only thing to refuse.
    for (size_t index = 0; index < receiverCalls.size(); ++index) {
        receiverCalls[index](nullptr);
        EXPECT_EQ(Raised(), HandleMessage) << "entry " << index << " on null";
        receiverCalls[index](empty);
        EXPECT_EQ(Raised(), HandleMessage) << "entry " << index << " on a cleared wrapper";
    }
}

// Script codes in, script codes out; the curve keeps its own codes (a stored file reads the same).
TEST_F(AnimationCurveBindingsTest, WrapModesReadBackThroughTheOneConversion)
{
    struct Case {
        int32_t set;
        int32_t stored;
        int32_t readBack;
    };
    // Each row is the code set, the code stored and the code read back. Several script codes share
    // a stored one: 1, 3, 8 and the unknown -5 are all stored as 2 and read back as 8, so a code
    // set is not always the code returned.
    const Case cases[] = {{0, 3, 0}, {1, 2, 8}, {2, 1, 2}, {3, 2, 8}, {4, 0, 4}, {8, 2, 8}, {-5, 2, 8}};
    for (const Case& c : cases) {
        // End 0 selects the mode before the first key and end 1 the mode after the last; both go
        // through the same table.
        for (int32_t end : {0, 1}) {
            Call<void>("Engine.Core.AnimationCurve::SetWrapMode", wrapper, end, c.set);
            EXPECT_EQ(end == 0 ? curve->preWrapMode : curve->postWrapMode, c.stored) << c.set;
            EXPECT_EQ(Call<int32_t>("Engine.Core.AnimationCurve::GetWrapMode", wrapper, end), c.readBack) << c.set;
        }
    }
}

TEST_F(AnimationCurveBindingsTest, ReleasingACurveWhoseRecordIsGoneDoesNothing)
{
    // The count is taken just before the call, so the check does not depend on how many records
    // the fixture already holds.
    const int32_t live = NativeBackedBindings::LiveRecordCount();
    Call<void>(NativeBackedBindings::CurveDestroyName, static_cast<void*>(nullptr));
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(NativeBackedBindings::LiveRecordCount(), live);
}

}  // namespace
