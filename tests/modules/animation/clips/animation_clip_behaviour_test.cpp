// The clip's behaviour: its time range, event order and firing, change announcements, run-time
// edits, statistics, name changes and users.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/modules/animation/clips/clip_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Makes clips through the ClipTest fixture, fills their arrays directly with small builders, calls
// a method and compares the outcome. Results come back in three ways: as returned ranges, as the
// clip's own arrays, and through two shared logs. Dispatch handlers append event times to Fired(),
// while ClipUser::Log() gets a "message" or "hook" entry when a clip announces a change. Both logs
// outlive a single clip, so clearing them before a step keeps earlier entries out of the
// comparison. The event dispatch is set through a static function, so each test that fires events
// installs its own handler first.
constexpr float Infinity = std::numeric_limits<float>::infinity();

AnimationEvent EventAt(float time, const char* name = "OnEvent")
{
    AnimationEvent event;
    event.time = time;
    event.functionName = name;
    return event;
}

AnimationCurve ScalarCurve(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(Keyframe(time, value, 0.0f, 0.0f));
    return curve;
}

// The two key times are what the range tests read back: PositionCurve("a", 0.5f, 2.0f) gives a
// clip without a blob the range 0.5 to 2.0.
Vector3CurveRecord PositionCurve(const char* path, float first, float last)
{
    Vector3CurveRecord record;
    record.path = path;
    const KeyframeVector3 keys[] = {KeyframeVector3{first, Vector3f(), Vector3f(), Vector3f()},
                                    KeyframeVector3{last, Vector3f(1, 1, 1), Vector3f(), Vector3f()}};
    record.curve.Assign(keys, keys + 2);
    return record;
}

// The events a firing hands over, by time.
std::vector<float>& Fired()
{
    // The dispatch is a plain function pointer, so a handler has no object of its own to write to,
    // and this static carries the times out to the test. It keeps its contents between firings and
    // has to be cleared before each one that is compared.
    static std::vector<float> fired;
    return fired;
}
// Appends in call order, so comparing the whole vector checks the order of the firings as well as
// their number.
bool RecordEvent(AnimationEvent& event, Component*, AnimationState*, const void*, const void*)
{
    Fired().push_back(event.time);
    return true;
}

// A blob whose times give the clip's length and whose flag 1 makes it loop.
void GiveBlob(AnimationClip& clip, float length, bool loops)
{
    // The size has to be above 0, because a blob with runtimeSize 0 counts as absent. WriteClip
    // then makes the default blob, so clip.runtime can be filled in only after that call.
    clip.runtimeSize = 4096;
    WriteClip(clip);
    clip.runtime->startTime = 0.0f;
    clip.runtime->stopTime = length;
    clip.runtime->runtimeFlags[1] = loops ? 1 : 0;
    // Setting the times directly tells the clip nothing. Putting the cached pair back to its reset
    // state, start at RangeReset and stop at its negative, makes the next GetRange work the range
    // out from the new blob.
    clip.rangeStart = ClipConstants::RangeReset;
    clip.rangeStop = -ClipConstants::RangeReset;
}

}  // namespace

TEST_F(ClipTest, TheRangeComesFromCurvesObjectKeysAndFiniteEvents)
{
    // The fill lambdas capture nothing, which is what lets them convert to a plain function
    // pointer. A new case has to build its clip from the argument alone.
    struct Case {
        const char* what;
        void (*fill)(AnimationClip&);
        AnimationClip::Range expected;
    };
    const Case cases[] = {
        {"no curves, events or blob", [](AnimationClip&) {}, {0.0f, ClipConstants::DefaultStop}},
        {"a legacy clip ignores the blob's times",
         [](AnimationClip& clip) {
             GiveBlob(clip, 9.0f, false);
             clip.legacy = 1;
             clip.positionCurves.push_back(PositionCurve("a", 0.5f, 2.0f));
         },
         {0.5f, 2.0f}},
        {"a controller clip starts from the blob's times",
         [](AnimationClip& clip) {
             // Same blob and curve as in the legacy case, but without the legacy flag. The curve's
             // 0.5 to 2.0 lies inside the blob's 0 to 9, so the blob's times come out unchanged.
             GiveBlob(clip, 9.0f, false);
             clip.positionCurves.push_back(PositionCurve("a", 0.5f, 2.0f));
         },
         {0.0f, 9.0f}},
        {"an object-reference curve ends one frame after its last key",
         [](AnimationClip& clip) {
             // The rate sets the length of the extra frame: FramePass / 30 is added to the last
             // key's 2.0. The expected stop is worked out in double and narrowed to float once, at
             // the end.
             clip.sampleRate = 30.0f;
             ObjectRefCurveRecord record;
             record.classId = 212;
             record.curve.PushBack(ObjectRefKey{1.0f, ObjectRef{0}});
             record.curve.PushBack(ObjectRefKey{2.0f, ObjectRef{0}});
             clip.objectRefCurves.push_back(record);
         },
         {1.0f, float(2.0 + ClipConstants::FramePass / 30.0)}},
        {"a first event before the curves moves the start, one at infinity not the stop",
         [](AnimationClip& clip) {
             // The array's first event, at 0.5, is earlier than the curve's 1.0 and becomes the
             // start. The last one is not finite, so the stop stays with the curve at 2.0.
             clip.positionCurves.push_back(PositionCurve("a", 1.0f, 2.0f));
             clip.events = {EventAt(0.5f), EventAt(Infinity)};
         },
         {0.5f, 2.0f}},
        {"events at minus infinity and NaN do not move it",
         [](AnimationClip& clip) {
             // The finite event at 0.5 would move the start if it were looked for, but it stands
             // between two that are not finite. The expected start of 1.0 shows that a usable
             // event in the middle of the array is not searched out.
             clip.positionCurves.push_back(PositionCurve("a", 1.0f, 2.0f));
             clip.events = {EventAt(-Infinity), EventAt(0.5f), EventAt(std::nanf(""))};
         },
         {1.0f, 2.0f}},
        {"only infinite events", [](AnimationClip& clip) { clip.events = {EventAt(Infinity)}; },
         {0.0f, ClipConstants::DefaultStop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationClip* clip = MakeClip();
        c.fill(*clip);
        // The fills write to the arrays without the calls that reset the cache, so it is reset
        // here by hand. Nothing computed while a case was being built can then be returned.
        clip->rangeStart = ClipConstants::RangeReset;
        clip->rangeStop = -ClipConstants::RangeReset;
        const AnimationClip::Range range = clip->GetRange();
        EXPECT_FLOAT_EQ(range.start, c.expected.start);
        EXPECT_FLOAT_EQ(range.stop, c.expected.stop);
        // The length is the stop itself and not stop minus start: for the range 0.5 to 2.0 it is
        // 2.0, not 1.5.
        EXPECT_EQ(clip->GetLength(), range.stop);
    }

    // Cached until MarkModified or an event change.
    AnimationClip* clip = MakeClip();
    clip->positionCurves.push_back(PositionCurve("a", 0.0f, 2.0f));
    EXPECT_EQ(clip->GetRange().stop, 2.0f);
    // Replacing the curve in place goes unnoticed by the clip. The old stop of 2 is expected until
    // MarkModified, which is the call that code editing the arrays directly has to make.
    clip->positionCurves[0] = PositionCurve("a", 0.0f, 4.0f);
    EXPECT_EQ(clip->GetRange().stop, 2.0f) << "cached";
    clip->MarkModified();
    EXPECT_EQ(clip->GetRange().stop, 4.0f);
    clip->positionCurves[0] = PositionCurve("a", 0.0f, 6.0f);
    // The event at 1.0 lies inside 0 to 6 and cannot move the stop itself. A stop of 6 therefore
    // shows that the curves were read again.
    clip->AddEvent(EventAt(1.0f));
    EXPECT_EQ(clip->GetRange().stop, 6.0f) << "an event change resets the cache";
}

// A range leaves out the time it starts from and includes the time it ends at, in the direction of
// travel. Playback that goes from 0.2 to 0.6 and then on from 0.6 so fires an event at 0.6 once,
// neither twice nor not at all.
TEST_F(ClipTest, EventsFireOverTheirRange)
{
    AnimationClip::SetEventDispatch(&RecordEvent);
    struct Case {
        const char* what;
        float from;
        float to;
        bool reversed;
        bool loops;
        std::vector<float> events;
        std::vector<float> fired;
    };
    // The clip's length is 1 in each case, so when looping an event at 0.25 comes round at 0.25,
    // 1.25, 2.25 and so on. From 0.9 to 2.3 that makes two firings, and the handler sees the
    // event's own 0.25 both times. From 100.1 to 100.6 the events at 0.25 and 0.5 fall at 100.25
    // and 100.5, while 0.75 would come at 100.75, past the end.
    const Case cases[] = {
        {"an empty range", 0.5f, 0.5f, false, false, {0.5f}, {}},
        {"forward (0.2, 0.6]", 0.2f, 0.6f, false, false, {0.2f, 0.6f}, {0.6f}},
        {"backward [0.2, 0.6)", 0.6f, 0.2f, false, false, {0.2f, 0.6f}, {0.2f}},
        {"backward whatever reversed says", 0.6f, 0.2f, true, false, {0.2f, 0.6f}, {0.2f}},
        {"reversed and forward fires nothing", 0.2f, 0.6f, true, false, {0.4f}, {}},
        {"looping passes", 0.9f, 2.3f, false, true, {0.25f}, {0.25f, 0.25f}},
        {"not looping: one pass", 0.9f, 2.3f, false, false, {0.25f, 1.5f}, {1.5f}},
        {"stored out of order: the walk goes from the first event", 0.1f, 0.9f, false, false, {0.8f, 0.2f, 0.5f},
         {0.8f, 0.2f, 0.5f}},
        {"stored out of order: it stops at the first event past the range", 0.1f, 0.9f, false, false,
         {0.3f, 0.95f, 0.5f}, {0.3f}},
        {"a late range walks only the passes that reach it", 100.1f, 100.6f, false, true, {0.25f, 0.5f, 0.75f},
         {0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimationClip* clip = MakeClip();
        GiveBlob(*clip, 1.0f, c.loops);
        // Pushed directly, because AddEvent would put them in time order and the two unordered
        // cases would never reach the walk as written. With 0.3, 0.95, 0.5 over 0.1 to 0.9 the
        // walk ends at 0.95 and does not get to 0.5.
        for (const float time : c.events)
            clip->events.push_back(EventAt(time));
        Fired().clear();
        clip->FireEvents(c.from, c.to, nullptr, nullptr, nullptr, c.reversed);
        EXPECT_EQ(Fired(), c.fired);
    }
}

TEST_F(ClipTest, ALoopOfNoLengthDoesNotLoopAndLongWalksStopAtTheirBound)
{
    AnimationClip::SetEventDispatch(&RecordEvent);
    AnimationClip* empty = MakeClip();
    GiveBlob(*empty, 0.0f, true);
    empty->events.push_back(EventAt(0.0f));
    empty->events.push_back(EventAt(0.5f));
    Fired().clear();
    // The range begins below 0 because its start is left out: from 0 the event at 0 would not
    // fire. With no length to count passes by, the looping flag has no effect and each event fires
    // once, however far the range reaches.
    empty->FireEvents(-1.0f, 1e9f, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(Fired(), (std::vector<float>{0.0f, 0.5f})) << "one pass";

    AnimationClip* tiny = MakeClip();
    GiveBlob(*tiny, 0.001f, true);
    tiny->events.push_back(EventAt(0.0005f));
    ReportCapture reports;
    Fired().clear();
    // 1e6 seconds of a clip 0.001 long are about a billion passes. Each pass holds one event, so
    // the number of firings is the number of passes walked. The report is expected once for the
    // call, not once per pass.
    tiny->FireEvents(0.0f, 1e6f, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(Fired().size(), ClipConstants::MaximumEventPasses);
    EXPECT_EQ(reports.CountContaining({"passes"}), 1u);

    Fired().clear();
    // An infinite end divided by the length gives no finite number of passes, so the bound has to
    // hold without relying on such a count.
    tiny->FireEvents(0.0f, Infinity, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(Fired().size(), ClipConstants::MaximumEventPasses) << "an infinite range is bounded too";
}

namespace {

// None of the arguments the test passes on to the handler is the clip, so the handler finds it
// here. It has to be set before the firing.
AnimationClip* reentered = nullptr;
bool AddWhileFiring(AnimationEvent& event, Component*, AnimationState*, const void*, const void*)
{
    Fired().push_back(event.time);
    // The times run from 0 to 0.39, so each new event goes in ahead of the one being fired, and
    // the array grows far beyond its two elements. A reference to an element held across the
    // dispatch would not survive this.
    for (int i = 0; i < 40; ++i)
        reentered->AddEvent(EventAt(0.01f * float(i)));
    // Written after the array has grown, so the event must not live in the array. The test then
    // looks through the clip for this name and expects not to find it.
    event.functionName = "changed by the handler";
    return true;
}

}  // namespace

TEST_F(ClipTest, AHandlerThatAddsEventsDoesNotDisturbTheWalk)
{
    AnimationClip::SetEventDispatch(&AddWhileFiring);
    AnimationClip* clip = MakeClip();
    reentered = clip;
    clip->events = {EventAt(0.5f), EventAt(0.6f)};
    Fired().clear();
    // The event at index 0, time 0.5, fires and the handler adds 40 more. Index 1 now holds the
    // event at 0.01, which is outside the range, and the walk ends there because it started with a
    // count of two. The event at 0.6 has moved to index 41 and does not fire.
    clip->FireEvents(0.45f, 0.65f, nullptr, nullptr, nullptr, false);
    // The walk goes on by index through the changed array, within the count it started with.
    EXPECT_EQ(Fired(), (std::vector<float>{0.5f}));
    EXPECT_EQ(clip->events.size(), 42u);
    for (const AnimationEvent& event : clip->events)
        EXPECT_NE(event.functionName, "changed by the handler") << "the dispatch works on a copy";
    // Keeps a later test from reaching this clip through the handler.
    reentered = nullptr;
}

TEST_F(ClipTest, EventsStayOrderedAndChangesAreAnnouncedWhenTheyMoveTheStop)
{
    AnimationClip* clip = MakeClip();
    clip->events = {EventAt(0.0f, "a"), EventAt(1.0f, "b"), EventAt(2.0f, "c")};
    clip->AddEvent(EventAt(1.0f, "new"));
    ASSERT_EQ(clip->events.size(), 4u);
    EXPECT_EQ(clip->events[1].functionName, "new") << "before the event of the same time";
    // Handed over as 3, 1, 2 in a const array, so the ordered result shows that SetEvents sorts
    // the clip's own copy. Callers need not sort first.
    const AnimationEvent replacement[] = {EventAt(3.0f), EventAt(1.0f), EventAt(2.0f)};
    clip->SetEvents(replacement, 3);
    ASSERT_EQ(clip->events.size(), 3u);
    EXPECT_EQ(clip->events[0].time, 1.0f);
    EXPECT_EQ(clip->events[2].time, 3.0f);

    AnimationClip* controller = MakeClip();
    MakeUser(*controller);
    controller->positionCurves.push_back(PositionCurve("a", 0.0f, 5.0f));
    GiveBlob(*controller, 5.0f, false);
    ClipUser::Log().clear();
    // Curve and blob both end at 5. An event at 2 leaves that stop alone and users hear nothing,
    // while the one at 7 below moves it from 5 to 7. Users then get the message first and the hook
    // second.
    controller->AddEvent(EventAt(2.0f));
    EXPECT_TRUE(ClipUser::Log().empty()) << "the stop stays at 5";
    controller->AddEvent(EventAt(7.0f));
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"message", "hook"}));
    EXPECT_NE(controller->runtime, nullptr) << "event changes keep the blob";

    AnimationClip* legacy = MakeClip();
    legacy->legacy = 1;
    MakeUser(*legacy);
    ClipUser::Log().clear();
    legacy->AddEvent(EventAt(0.0f));
    // A count of 1 passes on just the first replacement, the event at 3. The two calls are
    // announced separately, each as a message followed by a hook.
    legacy->SetEvents(replacement, 1);
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"message", "hook", "message", "hook"}));
}

TEST_F(ClipTest, SetCurveRoutesPropertiesIntoTheCurveArrays)
{
    AnimationClip* clip = MakeClip();
    clip->legacy = 1;
    const AnimationCurve rising = ScalarCurve({{0.0f, 1.0f}, {1.0f, 2.0f}});
    const AnimationCurve late = ScalarCurve({{0.5f, 3.0f}});

    // A scalar curve fills one component of the rotation's keys. The rising curve's second key
    // therefore becomes (0, 2, 0, 0): components that no curve has set are 0, w included, so the
    // key does not start out as an identity rotation.
    clip->SetCurve("arm", 4, ObjectRef{}, "localRotation.y", &rising, true);
    ASSERT_EQ(clip->rotationCurves.size(), 1u);
    const auto& keys = clip->rotationCurves[0].curve.keys;
    ASSERT_EQ(keys.Size(), 2u);
    EXPECT_EQ(keys[1].value.y, 2.0f);
    EXPECT_EQ(keys[1].value.x, 0.0f);
    EXPECT_EQ(keys[1].value.z, 0.0f);
    EXPECT_EQ(keys[1].value.w, 0.0f);
    // The long and the short property name lead to the same record. Its keys at 0 and 1 are joined
    // by one at 0.5, which makes three, where a second record would have left this one at two.
    clip->SetCurve("arm", 4, ObjectRef{}, "m_LocalRotation.x", &late, true);
    EXPECT_EQ(clip->rotationCurves[0].curve.keys.Size(), 3u) << "the key times merge";

    struct Route {
        const char* what;
        int32_t classId;
        const char* property;
        size_t rotations, eulers, positions, scales, floats;
    };
    // All five array sizes are compared for each route, so a property that landed in a second
    // array as well would fail. Classes 4 and 224 do not behave alike: a local position goes to
    // the position curves for 4, but stays a float curve for 224.
    const Route routes[] = {
        {"Euler on the derived transform", 224, "localEuler.z", 0, 1, 0, 0, 0},
        {"position on the transform", 4, "localPosition.x", 0, 0, 1, 0, 0},
        {"position on the derived transform is a float curve", 224, "localPosition.x", 0, 0, 0, 0, 1},
        {"scale", 4, "m_LocalScale.y", 0, 0, 0, 1, 0},
        {"another class", 23, "material._Cutoff", 0, 0, 0, 0, 1},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        AnimationClip* routed = MakeClip();
        routed->legacy = 1;
        routed->SetCurve("p", route.classId, ObjectRef{}, route.property, &rising, true);
        EXPECT_EQ(routed->rotationCurves.size(), route.rotations);
        EXPECT_EQ(routed->eulerCurves.size(), route.eulers);
        EXPECT_EQ(routed->positionCurves.size(), route.positions);
        EXPECT_EQ(routed->scaleCurves.size(), route.scales);
        EXPECT_EQ(routed->floatCurves.size(), route.floats);
    }
    AnimationClip* scaled = MakeClip();
    scaled->legacy = 1;
    scaled->SetCurve("p", 4, ObjectRef{}, "localScale.y", &rising, true);
    // Here the untouched components are 1, where a rotation key has 0, because a scale of 0 would
    // flatten the object along the axes that are not animated.
    EXPECT_EQ(scaled->scaleCurves[0].curve.keys[0].value.x, 1.0f) << "unit scale in the other components";
}

TEST_F(ClipTest, SetCurveRefusalsRemovalsAndNotifications)
{
    AnimationClip* clip = MakeClip();
    clip->legacy = 1;
    MakeUser(*clip);
    const AnimationCurve curve = ScalarCurve({{0.0f, 1.0f}});
    clip->SetCurve("arm", 4, ObjectRef{}, "localRotation.x", &curve, false);
    ASSERT_EQ(clip->rotationCurves.size(), 1u);
    EXPECT_TRUE(ClipUser::Log().empty()) << "notify off";

    ReportCapture reports;
    // A null curve asks for removal. The record holds all components together, so a name that
    // picks out a single one is refused with a report and the record stays.
    clip->SetCurve("arm", 4, ObjectRef{}, "localRotation.x", nullptr, true);
    EXPECT_EQ(reports.CountContaining({"localRotation.x", "full property name"}), 1u);
    EXPECT_EQ(clip->rotationCurves.size(), 1u);
    clip->SetCurve("arm", 4, ObjectRef{}, "localRotation", nullptr, true);
    EXPECT_TRUE(clip->rotationCurves.empty()) << "the exact short form erases";
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"message", "hook"}));

    ClipUser::Log().clear();
    clip->SetCurve("arm", 23, ObjectRef{}, "material._Cutoff", nullptr, true);
    EXPECT_TRUE(ClipUser::Log().empty()) << "removing a float curve that does not exist announces nothing";

    reports.Clear();
    // An Euler key has no w. The record for "leg" is made before the component is found to be
    // wrong, so the failed call still leaves an empty curve behind and still announces a change.
    clip->SetCurve("leg", 4, ObjectRef{}, "localEuler.w", &curve, true);
    EXPECT_EQ(reports.CountContaining({"localEuler.w", "component"}), 1u);
    ASSERT_EQ(clip->eulerCurves.size(), 1u) << "the new Euler curve stays";
    EXPECT_TRUE(clip->eulerCurves[0].curve.keys.Empty());
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"message", "hook"})) << "and the clip is marked modified";

    AnimationClip* controller = MakeClip();
    Write(*controller);
    reports.Clear();
    // This call meets a clip that is not legacy and already has a blob, the next one a legacy clip
    // with the class id -1. Each is refused with one report, and the surviving blob shows that the
    // refusal comes before anything is changed.
    controller->SetCurve("arm", 23, ObjectRef{}, "x", &curve, true);
    controller->legacy = 1;
    controller->SetCurve("arm", -1, ObjectRef{}, "x", &curve, true);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_TRUE(controller->floatCurves.empty());
    EXPECT_NE(controller->runtime, nullptr) << "nothing changed";
}

TEST_F(ClipTest, FrameRateContinuityClearingAndSegments)
{
    AnimationClip* clip = MakeClip();
    clip->positionCurves.push_back(PositionCurve("a", 0.0f, 3.0f));
    const float stop = clip->GetRange().stop;
    ReportCapture reports;
    // NaN is tried as well because it compares false with everything, so a check such as "rate <=
    // 0" would let it through.
    for (const float rate : {0.0f, -1.0f, std::nanf(""), Infinity}) {
        clip->SetFrameRate(rate);
        EXPECT_EQ(clip->sampleRate, ClipConstants::DefaultSampleRate) << rate;
    }
    EXPECT_EQ(reports.CountContaining({"frame rate"}), 4u);
    EXPECT_EQ(clip->rangeStop, stop) << "the cached range stays";
    Write(*clip);
    clip->SetFrameRate(30.0f);
    EXPECT_EQ(clip->sampleRate, 30.0f);
    EXPECT_EQ(clip->runtime, nullptr) << "a change drops the blob";

    // Continuity flips the key in the other hemisphere and tells only the hook.
    QuaternionCurveRecord rotation;
    KeyframeQuaternion keys[2];
    // (0, 0, 0, 1) and (0, 0, 0, -1) stand for the same rotation. Interpolating between them
    // component by component would pass through zero halfway, so one of them has to change sign
    // before the curve can be sampled smoothly.
    keys[0].time = 0.0f;
    keys[0].value = Quaternionf(0, 0, 0, 1);
    keys[1].time = 1.0f;
    keys[1].value = Quaternionf(0, 0, 0, -1);
    rotation.curve.Assign(keys, keys + 2);
    clip->rotationCurves.push_back(rotation);
    MakeUser(*clip);
    // Gives the clip a blob again after the frame rate change dropped it. Without it the last
    // check could not show that fixing the continuity keeps the blob.
    Write(*clip);
    ClipUser::Log().clear();
    clip->EnsureQuaternionContinuity();
    const auto& turned = clip->rotationCurves[0].curve.keys;
    EXPECT_GT(turned[0].value.w * turned[1].value.w, 0.0f) << "one hemisphere";
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"hook"}));
    EXPECT_NE(clip->runtime, nullptr);

    // Segments: curves from 0, a loop key one frame after the segment; no object curves or events.
    AnimationClip* source = MakeClip();
    source->sampleRate = 30.0f;
    source->positionCurves.push_back(PositionCurve("a", 0.0f, 4.0f));
    source->rotationCurves.push_back(rotation);
    // Stretches the rotation curve from 1 to 4 seconds. Left as it was, it would end just where
    // the segment begins.
    source->rotationCurves[0].curve.keys[1].time = 4.0f;
    FloatCurveRecord scalar;
    scalar.classId = 23;
    scalar.attribute = "x";
    scalar.curve = ScalarCurve({{0.0f, 0.0f}, {4.0f, 4.0f}});
    source->floatCurves.push_back(scalar);
    source->floatCurves.push_back(scalar);
    source->floatCurves[1].curve = ScalarCurve({{10.0f, 0.0f}, {11.0f, 1.0f}});
    ObjectRefCurveRecord sprite;
    sprite.classId = 212;
    // This key at 1.5 and the event at 2.0 both lie inside the segment. Their absence from the
    // copy therefore means that such data is not copied at all, not that it was cut off.
    sprite.curve.PushBack(ObjectRefKey{1.5f, ObjectRef{0}});
    source->objectRefCurves.push_back(sprite);
    source->events.push_back(EventAt(2.0f));
    AnimationClip* segment = MakeClip();
    // The segment lies between 1 and 3 seconds, given here with the later time first. Its curves
    // are moved to start at 0 and cover 2 seconds, and the loop key follows one frame later, at 2
    // + FramePass / 30. The float curve with keys at 10 and 11 has nothing in that span.
    AnimationClip::CopySegment(*source, *segment, 3.0f, 1.0f, true);
    ASSERT_EQ(segment->positionCurves.size(), 1u);
    ASSERT_EQ(segment->floatCurves.size(), 1u) << "a curve with nothing in the segment is dropped";
    ASSERT_EQ(segment->rotationCurves.size(), 1u);
    const float loopTime = float(2.0 + ClipConstants::FramePass / 30.0);
    for (const auto* keysOf : {&segment->positionCurves[0].curve.keys}) {
        EXPECT_EQ((*keysOf)[0].time, 0.0f);
        EXPECT_FLOAT_EQ((*keysOf)[keysOf->Size() - 1].time, loopTime);
    }
    const auto& floatKeys = segment->floatCurves[0].curve.keys;
    EXPECT_EQ(floatKeys[0].time, 0.0f);
    EXPECT_FLOAT_EQ(floatKeys[floatKeys.Size() - 1].time, loopTime);
    EXPECT_EQ(floatKeys[floatKeys.Size() - 1].value, floatKeys[0].value) << "the loop key repeats the first";
    EXPECT_EQ(segment->floatCurves[0].attribute, "x");
    EXPECT_EQ(segment->positionCurves[0].curve.preWrapMode, 2);
    EXPECT_TRUE(segment->objectRefCurves.empty());
    EXPECT_TRUE(segment->events.empty());

    clip->events.push_back(EventAt(1.0f));
    clip->ClearCurves();
    EXPECT_TRUE(clip->rotationCurves.empty());
    EXPECT_TRUE(clip->positionCurves.empty());
    EXPECT_EQ(clip->events.size(), 1u) << "the events stay";
}

TEST_F(ClipTest, StatisticsCountTheBindingTable)
{
    AnimationClip* clip = MakeClip();
    clip->runtimeSize = 512;
    ClipStatistics statistics;
    // No blob exists yet, so the size is passed on as it is and no curves are counted.
    clip->GetStatistics(statistics);
    EXPECT_EQ(statistics.runtimeSize, 512u);
    EXPECT_EQ(statistics.totalCurves, 0u);

    Write(*clip);
    // For class 4 the second number selects the family: 1 position, 2 rotation, 3 scale, 4 Euler,
    // while 7 selects none. The two records of class 95 differ only in the last number, and that
    // alone decides whether one counts as an object-reference curve or as a degree of freedom.
    const CurveBindingRecord records[] = {
        {0, 1, ObjectRef{0}, 4, 0, 0},  {0, 2, ObjectRef{0}, 4, 0, 0},  {0, 3, ObjectRef{0}, 4, 0, 0},
        {0, 4, ObjectRef{0}, 4, 0, 0},  {0, 7, ObjectRef{0}, 4, 0, 0},  {0, 20, ObjectRef{0}, 95, 8, 0},
        {0, 20, ObjectRef{0}, 95, 8, 1}, {0, 5, ObjectRef{0}, 23, 0, 0},
    };
    for (const CurveBindingRecord& record : records)
        clip->bindings.curveBindings.PushBack(record);
    clip->GetStatistics(statistics);
    EXPECT_EQ(statistics.positionCurves, 1u);
    EXPECT_EQ(statistics.rotationCurves, 1u);
    EXPECT_EQ(statistics.scaleCurves, 1u);
    EXPECT_EQ(statistics.eulerCurves, 1u);
    EXPECT_EQ(statistics.dofCurves, 1u);
    EXPECT_EQ(statistics.objectRefCurves, 1u) << "an object-reference curve of the controller's humanoid kind";
    EXPECT_EQ(statistics.genericCurves, 1u);
    // The total counts components, not records: 3 for position, 4 for rotation, 3 each for scale
    // and Euler, and 1 each for the other three kinds, 16 in all.
    EXPECT_EQ(statistics.totalCurves, 3u + 4u + 3u + 3u + 0u + 3u) << "attribute 7 counts nowhere";

    clip->runtimeSize = 0;
    // The same statistics object still holds the 16 from the call before, so a total of 0 also
    // shows that each call starts its counts afresh.
    clip->GetStatistics(statistics);
    EXPECT_EQ(statistics.totalCurves, 0u) << "a blob of size 0";
}

TEST_F(ClipTest, NamesIdsAndUsers)
{
    AnimationClip* clip = MakeClip();
    clip->SetName("walk");
    ClipUser* user = MakeUser(*clip);
    ClipUser::Log().clear();
    clip->SetName("walk");
    EXPECT_TRUE(ClipUser::Log().empty());
    // The new name is a prefix of the old one, so a comparison over the shorter length alone would
    // take the two as equal and announce nothing.
    clip->SetName("wal");
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"message"})) << "the hook is not called";

    const DynamicArray<int32_t> ids = clip->GetClipIds();
    ASSERT_EQ(ids.Size(), 1u);
    EXPECT_EQ(ids[0], clip->GetInstanceId());

    AnimationClip* fresh = MakeClip();
    EXPECT_EQ(fresh->Users().Size(), 0u);
    EXPECT_EQ(fresh->Users().Owner(), fresh);
    fresh->AddUser(user->users);
    // Adding the same user again is not filtered out but makes a second link. The user's own list
    // then holds 3: these two and the one MakeUser made to the first clip. Disconnecting takes 2
    // away on both sides.
    fresh->AddUser(user->users);
    EXPECT_EQ(fresh->Users().Size(), 2u) << "two link pairs";
    EXPECT_EQ(user->users.Size(), 3u);
    fresh->Users().DisconnectAll();
    EXPECT_EQ(user->users.Size(), 1u) << "both pairs leave both sides; the first clip's stays";
}
