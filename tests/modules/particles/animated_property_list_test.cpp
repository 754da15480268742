// The animated-property list: building and sorting, the lookups of the animation bindings,
// the write rules (sync first, curve scalars rebuilt, integers and bytes truncated) and its
// registration with the animation binding registry.

#include <cmath>
#include <limits>
#include <vector>

#include "core/hash/crc32.h"
#include "core/services/module_interface_slots.h"
#include "modules/particles/modules/animated_property_list.h"
#include "tests/modules/particles/particle_system_test_support.h"

namespace {

// The main module's delay scalar, seed and looping byte as three properties.
class MainSettingsAccessor final : public ParticlePropertyAccessor {
public:
    void Enumerate(AnimatedPropertyList& list) override
    {
        // The third argument is the index that Get and Set switch on, so the three methods must
        // agree on it. The seed is announced as a float although it is stored as an integer; the
        // conversion happens in Get and Set.
        list.Add("MainModule.startDelay.scalar", BindingValueTypeFloat, 0);
        list.Add("MainModule.randomSeed", BindingValueTypeFloat, 1);
        list.Add("MainModule.looping", BindingValueTypeBoolean, 2);
    }
    float Get(ParticleSystem& system, int32_t index) override
    {
        MainModule& main = system.GetMain();
        switch (index) {
        case 0: return main.startDelay.scalar;
        // A float holds integers exactly only up to 2^24, so a seed of 16777217 would read back as
        // 16777216.
        case 1: return float(main.randomSeed);
        case 2: return float(main.looping);
        default: return 0.0f;
        }
    }
    // Writes go through the ParticleProperty helpers instead of plain assignment, because they
    // apply the storage rules: the curve's flag is rebuilt and numbers are truncated. An unknown
    // index changes nothing.
    void Set(ParticleSystem& system, int32_t index, float value) override
    {
        MainModule& main = system.GetMain();
        switch (index) {
        case 0: ParticleProperty::SetCurveScalar(main.startDelay, value); break;
        case 1: ParticleProperty::SetInteger(main.randomSeed, value); break;
        case 2: ParticleProperty::SetByte(main.looping, value); break;
        default: break;
        }
    }
};

class FakeRegistry final : public AnimationBindingRegistry {
public:
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        registrations.push_back({classId, bindingKind, binding});
    }
    struct Registration {
        int32_t classId;
        int32_t kind;
        PropertyBinding* binding;
    };
    std::vector<Registration> registrations;
};

// Lives outside the fixture because its address is handed out as the animation interface for the
// length of each test.
FakeRegistry registry;

class AnimatedPropertyListTest : public ParticleSystemTest {
protected:
    void SetUp() override
    {
        // The registry is emptied and installed before the base set-up, since the engine start-up
        // in there is what makes the registrations; installed later, it would miss them.
        registry.registrations.clear();
        SetAnimationInterface(&registry);
        ParticleSystemTest::SetUp();
        ParticlePropertyAccessor* accessors[] = {&accessor};
        list.Build(accessors, 1);
    }
    void TearDown() override
    {
        // The engine shuts down while the interface is still in place, and only then is the
        // pointer withdrawn.
        ParticleSystemTest::TearDown();
        SetAnimationInterface(nullptr);
    }

    // A binding of the system's property as the animation system makes one.
    BoundProperty Bind(ParticleSystem& system, const char* path, int32_t& type)
    {
        AnimationBindingRecord record;
        list.BindByName(CoreString(path), 0, record);
        BoundProperty property;
        property.target = &system;
        property.binder = &list;
        // This call also fills in bindingIndex, without which the returned property could not be
        // read or written.
        type = list.GetValueType(&system, record, property.bindingIndex);
        return property;
    }

    // Records keep a pointer to their accessor, so it is declared before the list and thus
    // destroyed after it.
    MainSettingsAccessor accessor;
    AnimatedPropertyList list;
};

TEST_F(AnimatedPropertyListTest, TheClassRegistersItsListForKind27)
{
    // Other classes register bindings of their own in the same start-up.
    std::vector<FakeRegistry::Registration> ours;
    for (const FakeRegistry::Registration& registration : registry.registrations)
        if (registration.classId == ParticleSystem::PersistentId)
            ours.push_back(registration);
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].kind, ParticlePropertyBindingKind);
    EXPECT_NE(ours[0].binding, nullptr);
    EXPECT_EQ(ours[0].binding, AnimatedPropertyList::Get());
}

TEST_F(AnimatedPropertyListTest, RecordsAreSortedBySignedHashOnceEach)
{
    const DynamicArray<AnimatedPropertyRecord>& records = list.Records();
    ASSERT_EQ(records.Size(), 3u);
    // The order is that of the hash read as signed: 0xFFFFFFFF counts as -1 and comes before 1.
    // The strict comparison also rules out duplicates.
    for (uint32_t i = 1; i < records.Size(); ++i)
        EXPECT_LT(int32_t(records[i - 1].nameHash), int32_t(records[i].nameHash));
    const AnimatedPropertyRecord* seed = list.Find(Crc32OfCString("MainModule.randomSeed"));
    ASSERT_NE(seed, nullptr);
    // The index is the one given at Add, not the record's place after sorting.
    EXPECT_EQ(seed->index, 1);
    EXPECT_EQ(seed->accessor, &accessor);
}

TEST_F(AnimatedPropertyListTest, AnUnknownNameHasNoTypeReadsZeroAndIgnoresWrites)
{
    ParticleSystem* system = MakeSystem();
    system->GetMain().randomSeed = 0;
    AnimationBindingRecord record;
    EXPECT_FALSE(list.BindByName(CoreString("MainModule.nothing"), 0, record));
    // The hash is filled in even though the lookup failed.
    EXPECT_EQ(record.attributeHash, Crc32OfCString("MainModule.nothing"));
    // An arbitrary start value shows that a refused lookup leaves the output alone.
    int32_t index = 99;
    EXPECT_EQ(list.GetValueType(system, record, index), BindingValueTypeRefused);
    EXPECT_EQ(index, 99);
    BoundProperty stale;
    stale.target = system;
    // Index 7 lies beyond the three records, so both the read and the write have to check the
    // range.
    stale.bindingIndex = 7;
    EXPECT_EQ(list.GetValue(stale), 0.0f);
    list.SetValue(stale, 5.0f);
    EXPECT_EQ(system->GetMain().randomSeed, 0);
}

TEST_F(AnimatedPropertyListTest, WritesStoreByTheSettingsKind)
{
    ParticleSystem* system = MakeSystem();
    int32_t type = 0;
    const BoundProperty seed = Bind(*system, "MainModule.randomSeed", type);
    EXPECT_EQ(type, BindingValueTypeFloat);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float written;
        int32_t stored;
    };
    // 2147483520 is the largest float below 2^31 and still converts exactly. Values out of range
    // and NaN must all give INT32_MIN, a result a plain C++ cast does not guarantee.
    for (const Case& c : {Case{3.9f, 3}, Case{-3.9f, -3}, Case{2147483520.0f, 2147483520},
                          Case{3.0e9f, INT32_MIN}, Case{-3.0e9f, INT32_MIN}, Case{nan, INT32_MIN}}) {
        list.SetValue(seed, c.written);
        EXPECT_EQ(system->GetMain().randomSeed, c.stored) << c.written;
    }
    const BoundProperty looping = Bind(*system, "MainModule.looping", type);
    EXPECT_EQ(type, BindingValueTypeBoolean);
    // Truncated like an integer, 0.7 becomes 0 instead of counting as true.
    list.SetValue(looping, 0.7f);
    EXPECT_EQ(system->GetMain().looping, 0);
    list.SetValue(looping, 1.0f);
    EXPECT_EQ(list.GetValue(looping), 1.0f);
}

TEST_F(AnimatedPropertyListTest, AScalarWriteCompletesTheJobsAndRebuildsTheCurveFlag)
{
    ParticleSystem* system = MakeSystem();
    system->Play();
    AdvanceFrame(60);
    Manager().FrameUpdate();
    // Confirms that work is pending, as otherwise the check that the write completed it would
    // prove nothing.
    ASSERT_TRUE(Manager().IsDirty());
    MinMaxCurve& delay = system->GetMain().startDelay;
    delay.mode = MinMaxCurve::Curve;
    delay.maxCurve.keys.Resize(0);
    for (int k = 0; k < 5; ++k)
        delay.maxCurve.keys.PushBack(Keyframe(float(k) / 4.0f, float(k)));
    // The keys were changed directly, so this flag is deliberately stale: five keys do not fit the
    // optimized form, and the scalar write has to find that out and clear it.
    delay.isOptimized = true;
    int32_t type = 0;
    const BoundProperty scalar = Bind(*system, "MainModule.startDelay.scalar", type);
    list.SetValue(scalar, 4.0f);
    EXPECT_FALSE(Manager().IsDirty());
    EXPECT_EQ(delay.scalar, 4.0f);
    EXPECT_FALSE(delay.isOptimized);
    EXPECT_EQ(list.GetValue(scalar), 4.0f);
}

}  // namespace
