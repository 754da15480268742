// Writes and reads through bound properties, one table over the kinds, and the managed
// reference kind on the fake script runtime.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/animation/binding/bound_property.h"
#include "modules/animation/clips/clip_definition_elements.h"
#include "objects/entity.h"
#include "tests/modules/animation/clips/clip_test_support.h"
#include "tests/objects/entity_test_support.h"

namespace {

// A binder that keeps the last values it was given.
class RecordingBinder final : public PropertyBinding {
public:
    bool BindByName(const CoreString&, uint8_t, AnimationBindingRecord&) override { return true; }
    int32_t GetValueType(NativeObject*, const AnimationBindingRecord&, int32_t&) override
    {
        return BindingValueTypeFloat;
    }
    float GetValue(const BoundProperty&) override { return value; }
    void SetValue(const BoundProperty&, float written) override { value = written; }
    float value = 0.0f;
};

// The base bodies of the reference operations: a float binder changes nothing and answers 0.
class FloatOnlyBinder final : public PropertyBinding {
public:
    bool BindByName(const CoreString&, uint8_t, AnimationBindingRecord&) override { return false; }
    int32_t GetValueType(NativeObject*, const AnimationBindingRecord&, int32_t&) override { return -1; }
    float GetValue(const BoundProperty&) override { return 0.0f; }
    void SetValue(const BoundProperty&, float) override {}
};

// The clip fixture is needed for its object model and for the clip and user that the notification
// test makes.
class BoundPropertyTest : public ClipTest {};

}  // namespace

TEST_F(BoundPropertyTest, EachKindWritesAndReportsByItsRule)
{
    float number = 0.0f;
    const BoundProperty floatProperty{.valueAddress = &number, .kind = BoundPropertyKind::Float};
    // SetFloat answers whether the stored value changed, so the first write of 2 over 0 is true
    // and the second is false.
    EXPECT_TRUE(BoundProperties::SetFloat(floatProperty, 2.0f));
    EXPECT_FALSE(BoundProperties::SetFloat(floatProperty, 2.0f)) << "the same value twice reports once";
    EXPECT_TRUE(BoundProperties::SetFloat(floatProperty, 3.0f));
    EXPECT_TRUE(BoundProperties::SetFloat(floatProperty, std::nanf("")));
    // NaN is unequal even to itself, so comparing the old value with the new one finds a change on
    // every write.
    EXPECT_TRUE(BoundProperties::SetFloat(floatProperty, std::nanf(""))) << "NaN always reports";
    // A plain number replaces the NaN, since the comparison after a read of NaN would fail even if
    // the read were right.
    BoundProperties::SetFloat(floatProperty, 4.5f);
    EXPECT_EQ(BoundProperties::GetFloat(floatProperty), 4.5f);

    // Starts set, so that the first row, which writes 0, is a change.
    uint8_t flag = 1;
    const BoundProperty boolProperty{.valueAddress = &flag, .kind = BoundPropertyKind::Boolean};
    struct Case {
        float value;
        uint8_t stored;
        bool changed;
    };
    // The order of the rows matters, as each one starts from the byte that the row before left.
    // After 1.0 has set the flag, 0.7 and -1.0 both leave it set and report no change, so a
    // negative value counts as true as well.
    const Case cases[] = {{0.0f, 0, true},
                          {BoundProperties::BooleanUpperThreshold * 0.5f, 0, false},
                          {BoundProperties::BooleanLowerThreshold * 0.5f, 0, false},
                          {1.0f, 1, true},
                          {0.7f, 1, false},
                          {-1.0f, 1, false},
                          {0.0f, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(BoundProperties::SetFloat(boolProperty, c.value), c.changed);
        EXPECT_EQ(flag, c.stored);
        // The stored byte is read back as exactly 1 or 0, so the 0.7 that was written is not
        // returned.
        EXPECT_EQ(BoundProperties::GetFloat(boolProperty), c.stored != 0 ? 1.0f : 0.0f);
    }

    Entity* entity = static_cast<Entity*>(ProduceObject(&Entity::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    made.push_back(entity);
    // There is no value address for this kind: reads and writes go through the target entity.
    const BoundProperty activeProperty{.kind = BoundPropertyKind::EntityActive, .target = entity};
    // False here does not mean that nothing happened, since the next line finds the entity
    // inactive. A caller cannot use the answer to detect a change of this kind.
    EXPECT_FALSE(BoundProperties::SetFloat(activeProperty, 0.0f)) << "the entity's activity never reports";
    EXPECT_FALSE(entity->IsActiveSelf());
    EXPECT_EQ(BoundProperties::GetFloat(activeProperty), 0.0f);
    EXPECT_FALSE(BoundProperties::SetFloat(activeProperty, 1.0f));
    EXPECT_TRUE(entity->IsActiveSelf());
    EXPECT_EQ(BoundProperties::GetFloat(activeProperty), 1.0f);

    RecordingBinder binder;
    // With a binder in the property, the value passes to the binder's SetValue and GetValue. The
    // write answers false although the binder's value went from 0 to 6.
    const BoundProperty binderProperty{.kind = 12, .binder = &binder};
    EXPECT_FALSE(BoundProperties::SetFloat(binderProperty, 6.0f));
    EXPECT_EQ(binder.value, 6.0f);
    EXPECT_EQ(BoundProperties::GetFloat(binderProperty), 6.0f);
    // RecordingBinder overrides only the float operations, so the reference calls end in the base
    // class, which stores nothing and reads as 0.
    EXPECT_FALSE(BoundProperties::SetObjectRef(binderProperty, 55));
    EXPECT_EQ(BoundProperties::GetObjectRef(binderProperty), 0) << "the base bodies of a float binder";
    FloatOnlyBinder floats;
    // Called on the binder directly, without BoundProperties in between, to reach the same base
    // bodies from a second class.
    floats.SetObjectRef(binderProperty, 3);
    EXPECT_EQ(floats.GetObjectRef(binderProperty), 0);

    float untouched = 9.0f;
    // Both an address and a binder are filled in, so a write that ignored the kind would show in
    // one of them. The number stays 9 and the binder keeps its 6.
    const BoundProperty unbound{.valueAddress = &untouched, .kind = BoundPropertyKind::Unbound, .binder = &binder};
    EXPECT_FALSE(BoundProperties::SetFloat(unbound, 1.0f));
    EXPECT_EQ(untouched, 9.0f) << "kind 0 is never written";
    EXPECT_EQ(binder.value, 6.0f);
    EXPECT_EQ(BoundProperties::GetFloat(unbound), 0.0f);
}

TEST_F(BoundPropertyTest, NotifyingATargetCallsItsLoadHookWithTheAnimatedMode)
{
    AnimationClip* clip = MakeClip();
    ClipUser* target = MakeUser(*clip);
    // Drops the modes recorded while the user was made, so that the list holds only what the
    // notification adds.
    target->loadModes.clear();
    BoundProperties::NotifyAnimatedTarget(target);
    EXPECT_EQ(target->loadModes, (std::vector<LoadMode>{LoadMode::FieldsAnimated}));
    // The two records differ only in the binding kind: class 95 alone is not enough, it takes kind
    // 8 as well.
    EXPECT_TRUE(BoundProperties::IsHumanoidDofBinding(CurveBindingRecord{0, 0, ObjectRef{}, 95, 8, 0}));
    EXPECT_FALSE(BoundProperties::IsHumanoidDofBinding(CurveBindingRecord{0, 0, ObjectRef{}, 95, 0, 0}));
    // A null target is accepted. Nothing is asserted after it, as returning at all is the check.
    BoundProperties::NotifyAnimatedTarget(nullptr);
}
