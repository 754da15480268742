// The visibility group's script calls on the fake runtime: the wrapper's group from construction
// to release, the argument checks, and the culling of the group's camera reaching the static
// VisibilityGroup.OnStateChanged with the changes.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/threads/job_fence.h"
#include "render/camera/camera.h"
#include "render/camera/culling_parameters.h"
#include "render/pipeline/bounding_sphere_group.h"
#include "scripting/bindings/binding_glue.h"
#include "tests/render/bindings/render_bindings_fixture.h"

namespace {

// Drives visibility groups through their script entries and compares the outcome with the native
// group, which GroupOf reads from the wrapper's record word. NewGroup constructs a group for a
// fresh wrapper and remembers the wrapper, so that TearDown can release it before the base fixture
// goes. Spheres, Floats and Ints build the script arrays that the entries take. The checks on the
// registry and on handles compare counts with a value taken beforehand, and the culling test adds
// a script method that records each delivery.
constexpr const char* Prefix = "Engine.Core.VisibilityGroup::";

class VisibilityGroupBindingsTest : public RenderBindingsTest {
protected:
    void SetUp() override
    {
        RenderBindingsTest::SetUp();
        if (HasFatalFailure())
            return;
        groupClass = EngineClass("VisibilityGroup", root);
        // Added before NewGroup makes an object of the class, so that the wrappers have the field.
        fake.AddField(groupClass, "nativePointer", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        // The element is as large as a Vector4f, which lets Spheres fill a whole array with one
        // memcpy.
        sphereClass = EngineClass("BoundingSphere", nullptr, {.isValueType = true, .valueSize = sizeof(Vector4f)});
        cameraClass = EngineClass("Camera", behaviour);
        core->RebuildNativeClassIndex();
        // Asserted here because the lifetime test dereferences the registry without a check of its
        // own.
        ASSERT_NE(BoundingSphereGroupRegistry::Get(), nullptr);
        reports.Clear();
    }
    void TearDown() override
    {
        // Some wrappers have already lost their group inside a test. A second Release does
        // nothing, so they need no special case.
        for (ScriptObjectPtr wrapper : wrappers)
            Call<void>("Engine.Core.VisibilityGroup::Release", wrapper);
        RenderBindingsTest::TearDown();
    }

    // The entry name comes in as a pointer, so the prefix is joined at run time. The temporary
    // string lives until the end of the full expression, which covers the whole call.
    template <class Result = void, class... Arguments>
    Result Group(const char* entry, Arguments... arguments)
    {
        return Call<Result>((std::string(Prefix) + entry).c_str(), arguments...);
    }
    // The wrapper is remembered only after Construct, and TearDown releases it whether or not the
    // test did so itself.
    ScriptObjectPtr NewGroup()
    {
        ScriptObjectPtr wrapper = fake.NewObject(groupClass);
        Group("Construct", wrapper);
        wrappers.push_back(wrapper);
        return wrapper;
    }
    // Gives null once the group has been released or finalised, so a caller must not keep the
    // pointer past either call.
    static BoundingSphereGroup* GroupOf(ScriptObjectPtr wrapper)
    {
        return static_cast<BoundingSphereGroup*>(HandleStyle::RecordWord(wrapper));
    }
    ScriptArrayPtr Spheres(const std::vector<Vector4f>& spheres)
    {
        ScriptArrayPtr array = ScriptArray::New(sphereClass, sizeof(Vector4f), uint32_t(spheres.size()));
        std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(Vector4f)), spheres.data(),
                    spheres.size() * sizeof(Vector4f));
        return array;
    }
    ScriptArrayPtr Floats(const std::vector<float>& values)
    {
        ScriptArrayPtr array = ScriptArray::New(fake.CoreClass("Single"), sizeof(float), uint32_t(values.size()));
        // An empty array has no element 0 to take the address of, and an empty vector's data may
        // be null, which memcpy must not be given.
        if (!values.empty())
            std::memcpy(ScriptArray::ElementAddress(array, 0, sizeof(float)), values.data(), values.size() * 4);
        return array;
    }
    ScriptArrayPtr Ints(uint32_t length)
    {
        return ScriptArray::New(fake.CoreClass("Int32"), sizeof(int32_t), length);
    }
    // Copies the first count elements without checking them against the array's length, so the
    // caller must keep count within it.
    static std::vector<int32_t> IntsOf(ScriptArrayPtr array, int32_t count)
    {
        const auto* first = reinterpret_cast<const int32_t*>(ScriptArray::ElementAddress(array, 0, sizeof(int32_t)));
        return std::vector<int32_t>(first, first + count);
    }

    ScriptClassPtr groupClass = nullptr;
    ScriptClassPtr sphereClass = nullptr;
    ScriptClassPtr cameraClass = nullptr;
    std::vector<ScriptObjectPtr> wrappers;
};

TEST_F(VisibilityGroupBindingsTest, AGroupLivesFromConstructionToItsFirstRelease)
{
    BoundingSphereGroupRegistry& registry = *BoundingSphereGroupRegistry::Get();
    // Compared as a difference, so groups that other code has registered do not disturb the test.
    const uint32_t before = registry.Count();
    ScriptObjectPtr wrapper = NewGroup();
    BoundingSphereGroup* group = GroupOf(wrapper);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(registry.Count(), before + 1);
    // A new group starts enabled and is already in the registry at this point.
    EXPECT_TRUE(Group<bool>("IsEnabled", wrapper));
    // The group pins its wrapper: the handle the culling calls back through.
    EXPECT_EQ(ScriptGCHandles::Target(group->GetScriptTargetHandle()), wrapper);
    // A second Construct on the same wrapper must keep the existing group; replacing it would
    // leave the first one registered with nothing to release it.
    Group("Construct", wrapper);
    EXPECT_EQ(GroupOf(wrapper), group);

    Group("SetEnabled", wrapper, int32_t(0x100));  // only the low byte counts
    EXPECT_FALSE(Group<bool>("IsEnabled", wrapper));
    // Disabling takes the group out of the registry but does not free it, so it can be enabled
    // again below.
    EXPECT_EQ(registry.Count(), before);
    Group("SetEnabled", wrapper, int32_t(1));
    EXPECT_EQ(registry.Count(), before + 1);

    Group("Release", wrapper);
    EXPECT_EQ(GroupOf(wrapper), nullptr);
    EXPECT_EQ(registry.Count(), before);
    // Once the record is null, both a further Release and the finaliser do nothing: they neither
    // raise nor report.
    Group("Release", wrapper);
    Group("Finalise", wrapper);
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(Raised(), "");
    // Called for its exception alone. Unlike Release, a query on a released group has to raise.
    Group<bool>("IsEnabled", wrapper);
    EXPECT_EQ(Raised(), std::string("NullReferenceException: ") + HandleStyle::MissingRecordMessage);

    // A group the script never disposed is reported by its finaliser, then freed.
    ScriptObjectPtr forgotten = NewGroup();
    Group("Finalise", forgotten);
    EXPECT_EQ(GroupOf(forgotten), nullptr);
    EXPECT_EQ(reports.CountContaining({"not disposed"}), 1u);
    EXPECT_EQ(registry.Count(), before);
}

TEST_F(VisibilityGroupBindingsTest, IndicesAndCountsAreCheckedBeforeAnythingChanges)
{
    ScriptObjectPtr wrapper = NewGroup();
    // Never constructed, so it has no native group. It stays out of wrappers, and TearDown does
    // not touch it.
    const ScriptObjectPtr none = fake.NewObject(groupClass);
    // Five zeroed spheres make 0 to 4 the valid indices, and 5 the first one outside.
    Group("SetBoundingSpheres", wrapper, Spheres(std::vector<Vector4f>(5)));
    ASSERT_EQ(GroupOf(wrapper)->GetSphereCount(), 5);

    struct IndexCase {
        const char* what;
        ScriptObjectPtr self;
        int32_t index;
        const char* raised;
    };
    // The first row fixes the order of the checks: with both a negative index and no record, the
    // index is what gets raised. The record only matters once the index is not negative.
    const IndexCase indexCases[] = {
        {"negative, even on a group without record", none, -1, "IndexOutOfRangeException"},
        {"the count", wrapper, 5, "IndexOutOfRangeException"},
        {"no record", none, 0, "NullReferenceException"},
        {"the last in use", wrapper, 4, ""},
    };
    for (const IndexCase& c : indexCases) {
        SCOPED_TRACE(c.what);
        // The result is ignored, since the rows are about which exception, if any, the index leads
        // to.
        Group<bool>("IsVisible", c.self, c.index);
        EXPECT_EQ(RaisedKind(), c.raised);
        Group<int32_t>("GetDistanceBand", c.self, c.index);
        EXPECT_EQ(RaisedKind(), c.raised);
    }
    // The last argument is the index to start from. At -1 it is refused before the missing record
    // is noticed, just as in the rows above.
    Group<int32_t>("QueryMatching", none, int32_t(1), int32_t(0), int32_t(3), ScriptArrayPtr{}, int32_t(-1));
    EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException");

    struct ReportCase {
        const char* what;
        std::function<void()> call;
        // Null for a call that must go through without any report.
        const char* report;
        int32_t count;  // spheres in use afterwards
        int32_t bands;
    };
    // 128 values rising from 0 to 127: the order is right and only the count is wrong, one more
    // than the limit.
    std::vector<float> many(128);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i);
    // The rows run in order on one group, so each starts from what the last one left. A refused
    // call must leave the counts alone: the bands stay 0 until two distances are accepted and stay
    // 2 through the refused erase. Erasing index 3 takes the spheres from 5 to 4, and null
    // distances bring the bands back to 0.
    const ReportCase reportCases[] = {
        {"a count beyond the array", [&] { Group("SetBoundingSphereCount", wrapper, int32_t(6)); }, "more than", 5, 0},
        {"a negative count", [&] { Group("SetBoundingSphereCount", wrapper, int32_t(-1)); }, "negative", 5, 0},
        {"128 distances", [&] { Group("SetBoundingDistances", wrapper, Floats(many)); }, "at most 127", 5, 0},
        {"descending distances", [&] { Group("SetBoundingDistances", wrapper, Floats({10, 5})); }, "ascending", 5, 0},
        {"two distances", [&] { Group("SetBoundingDistances", wrapper, Floats({10, 20})); }, nullptr, 5, 2},
        {"erasing the count", [&] { Group("EraseSwapBack", wrapper, int32_t(5)); }, "outside", 5, 2},
        {"erasing 3", [&] { Group("EraseSwapBack", wrapper, int32_t(3)); }, nullptr, 4, 2},
        {"null distances", [&] { Group("SetBoundingDistances", wrapper, ScriptArrayPtr{}); }, nullptr, 4, 0},
    };
    for (const ReportCase& c : reportCases) {
        SCOPED_TRACE(c.what);
        reports.Clear();
        c.call();
        // Bad counts, distances and erase indices are reported, not raised, unlike the index
        // checks above.
        EXPECT_EQ(Raised(), "");
        EXPECT_EQ(reports.Count(), c.report != nullptr ? 1u : 0u);
        if (c.report != nullptr) {
            EXPECT_EQ(reports.CountContaining({c.report}), 1u);
        }
        EXPECT_EQ(GroupOf(wrapper)->GetSphereCount(), c.count);
        EXPECT_EQ(GroupOf(wrapper)->GetBandCount(), c.bands);
    }

    // Options 3 match every sphere: from the first index to the count, or as many as the array holds.
    EXPECT_EQ(Group<int32_t>("QueryMatching", wrapper, int32_t(0), int32_t(0), int32_t(3), ScriptArrayPtr{},
                             int32_t(1)),
              3);
    // Four spheres are left, so starting at index 1 there are three matches: 1, 2 and 3. The null
    // array above only counts them, while an array of two stops the query after 1 and 2.
    ScriptArrayPtr two = Ints(2);
    EXPECT_EQ(Group<int32_t>("QueryMatching", wrapper, int32_t(0), int32_t(0), int32_t(3), two, int32_t(1)), 2);
    EXPECT_EQ(IntsOf(two, 2), (std::vector<int32_t>{1, 2}));
    // An empty array is not treated like a null one: it has room for nothing, so the result is 0
    // and not the number of matches.
    EXPECT_EQ(Group<int32_t>("QueryMatching", wrapper, int32_t(0), int32_t(0), int32_t(3), Ints(0), int32_t(0)), 0);
    EXPECT_EQ(Raised(), "");
}

// The group reads the script's array only through the target of the pin it holds from the set
// until the dispose, so a collector that moves unpinned objects never leaves it a stale address.
TEST_F(VisibilityGroupBindingsTest, TheSphereArrayIsPinnedFromItsSetUntilTheDispose)
{
    ScriptObjectPtr wrapper = NewGroup();
    BoundingSphereGroup* group = GroupOf(wrapper);
    ScriptArrayPtr first = Spheres({Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)});
    // Taken after NewGroup, because constructing a group already makes a handle for its wrapper.
    const uint32_t pinsBefore = fake.Calls(ScriptRuntimeEntry::NewHandle);
    const uint32_t freesBefore = fake.Calls(ScriptRuntimeEntry::FreeHandle);
    Group("SetBoundingSpheres", wrapper, first);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewHandle), pinsBefore + 1);
    // The group points straight into the script's array and holds no copy, which is why the array
    // must not move while it is set.
    EXPECT_EQ(group->Spheres(), reinterpret_cast<Vector4f*>(ScriptArray::ElementAddress(first, 0, sizeof(Vector4f))));
    // The same array again keeps its one pin.
    Group("SetBoundingSpheres", wrapper, first);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewHandle), pinsBefore + 1);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), freesBefore);

    ScriptArrayPtr second = Spheres({Vector4f(9, 9, 9, 1)});
    Group("SetBoundingSpheres", wrapper, second);
    // Changing arrays frees the old pin and makes one new pin. A pin left behind would keep the
    // first array from ever being collected.
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), freesBefore + 1);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewHandle), pinsBefore + 2);
    ASSERT_NE(group->Spheres(), nullptr);
    EXPECT_EQ(group->Spheres()[0].x, 9.0f);
    EXPECT_EQ(group->GetSphereCount(), 1);
    // A null array gives up the pin, the address and the count together, so nothing is left
    // pointing at memory that may move.
    Group("SetBoundingSpheres", wrapper, ScriptArrayPtr{});
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), freesBefore + 2);
    EXPECT_EQ(group->Spheres(), nullptr);
    EXPECT_EQ(group->GetSphereCount(), 0);

    // Disposing frees the array's pin and the wrapper's.
    Group("SetBoundingSpheres", wrapper, first);
    // Taken after the last set, so that the two frees counted below belong to Release alone.
    const uint32_t freesBeforeDispose = fake.Calls(ScriptRuntimeEntry::FreeHandle);
    Group("Release", wrapper);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::FreeHandle), freesBeforeDispose + 2);
    EXPECT_EQ(Raised(), "");
}

TEST_F(VisibilityGroupBindingsTest, TheCamerasCullingCallsTheScriptWithTheChanges)
{
    struct Delivery {
        ScriptObjectPtr target;
        // Copied during the call, since the entries arrive only as an address that need not stay
        // valid afterwards.
        std::vector<SphereGroupStateChange> entries;
    };
    std::vector<Delivery> deliveries;
    const std::vector<ScriptClassPtr> parameters = {groupClass, fake.CoreClass("IntPtr"), fake.CoreClass("Int32")};
    AddMethod(groupClass, BoundingSphereGroup::EventMethodName, parameters, nullptr, true,
              [&](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                  // The object itself, then the addresses of the entries' address and of the count.
                  const auto* entries = *static_cast<const SphereGroupStateChange* const*>(arguments[1]);
                  const int32_t count = *static_cast<const int32_t*>(arguments[2]);
                  deliveries.push_back({static_cast<ScriptObjectPtr>(arguments[0]),
                                        std::vector<SphereGroupStateChange>(entries, entries + count)});
                  return nullptr;
              });
    Camera* camera = Produce<Camera>();
    ScriptObjectPtr cameraWrapper = WrapperOf(camera);
    ASSERT_NE(cameraWrapper, nullptr);

    ScriptObjectPtr wrapper = NewGroup();
    EXPECT_EQ(Group<int32_t>("SetTargetCamera", wrapper, cameraWrapper), camera->GetInstanceId());
    EXPECT_EQ(Group<ScriptObjectPtr>("GetTargetCamera", wrapper), cameraWrapper);
    // In front of the plane x >= 0 and near; behind it; in front and beyond the last distance.
    Group("SetBoundingSpheres", wrapper, Spheres({{5, 0, 0, 1}, {-5, 0, 0, 1}, {50, 0, 0, 1}}));
    // One distance makes two bands from the reference point: the spheres at 5 fall in band 0, and
    // the one at 50 lies past 10, in band 1.
    Group("SetBoundingDistances", wrapper, Floats({10}));
    const Vector3f origin(0, 0, 0);
    Group("SetDistanceReferencePoint", wrapper, &origin);
    EXPECT_EQ(Raised(), "");

    CullingParameters culling;
    // The signed distance to this plane is simply x. The sphere at -5 with radius 1 reaches only
    // to -4, so it lies wholly on the far side.
    const Plane keepPositiveX(Vector3f(1, 0, 0), 0.0f);
    culling.SetPlanes(CullingViewDescription{}, 0xFFFFFFFFu, &keepPositiveX, 1);
    UpdateBoundingSphereGroups(culling, camera, nullptr, JobFence{});

    // Into a visible state first, then the rest; sphere 1 stays as delivered (invisible, band 0).
    ASSERT_EQ(deliveries.size(), 2u);
    for (const Delivery& delivery : deliveries)
        EXPECT_EQ(delivery.target, wrapper);
    ASSERT_EQ(deliveries[0].entries.size(), 1u);
    EXPECT_EQ(deliveries[0].entries[0].index, 0);
    // Bits 8 to 15 carry the new state: 0x80 marks the sphere as visible, and the bits below it
    // hold the band, here 0.
    EXPECT_EQ(deliveries[0].entries[0].states, 0x80 << 8);
    ASSERT_EQ(deliveries[1].entries.size(), 1u);
    EXPECT_EQ(deliveries[1].entries[0].index, 2);
    // Band 1 without the visible mark. The sphere is in front of the plane, but being beyond the
    // last distance is enough to make it invisible.
    EXPECT_EQ(deliveries[1].entries[0].states, 1 << 8);
    EXPECT_TRUE(Group<bool>("IsVisible", wrapper, int32_t(0)));
    EXPECT_FALSE(Group<bool>("IsVisible", wrapper, int32_t(2)));
    EXPECT_EQ(Group<int32_t>("GetDistanceBand", wrapper, int32_t(2)), 1);

    // Nothing changed: nothing is delivered.
    UpdateBoundingSphereGroups(culling, camera, nullptr, JobFence{});
    // The second run finds the states that the first one stored, so calling it every frame costs
    // the script nothing while the scene stands still.
    EXPECT_EQ(deliveries.size(), 2u);

    // A destroyed camera leaves the group bound to none, whatever camera comes next.
    NativeObject::Destroy(camera);
    EXPECT_EQ(Group<ScriptObjectPtr>("GetTargetCamera", wrapper), nullptr);
    // The new camera may be given the old one's address again, so a match by address alone would
    // bind the group to the wrong camera.
    Camera* next = Produce<Camera>();
    EXPECT_FALSE(GroupOf(wrapper)->IsTargetOf(next));
    NativeObject::Destroy(next);
    EXPECT_EQ(Raised(), "");
}

}  // namespace
