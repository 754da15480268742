// The binding cache: the entity's active flag, native property tables (nested fields, kinds,
// sharing), the class id table's size, humanoid names of the controller, the binder registry's
// refusals, and the script-table drop that keeps the native tables.

#include "core/hash/crc32.h"
#include "core/startup/global_callbacks.h"
#include "modules/animation/binding/bound_property.h"
#include "modules/animation/runtime/human_curve_names.h"
#include "objects/native_class_registration.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"
#include "tests/modules/animation/legacy/legacy_animation_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Nested in AnimatedFields under the name "a", so its fields are bound as "a.b" and "a.flag".
struct NestedFields {
    float b = 0.0f;
    uint8_t flag = 0;

    static constexpr const char* TypeName = "NestedFields";
    static constexpr int32_t Version = 0;
    // Four bytes for the float, one for the flag and three of padding from Align make 8.
    static constexpr uint32_t MinimumStreamSize = 8;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("b", b);
        visitor.Bool("flag", flag);
        visitor.Align();
    }
};

// A component with a float, a nested record, a byte that counts as boolean, a plain byte and a
// float kept from animation.
class AnimatedFields final : public Component {
public:
    // The largest object class id the registry allows.
    static constexpr int32_t PersistentId = TypeRegistry::ObjectIdCount - 1;
    // Ids run from 0, so a table indexed by id needs ObjectIdCount slots to hold this one. A table
    // one slot short would fail on this class.
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<AnimatedFields, Component>("AnimatedFields"); }
    static void RegisterTransfers()
    {
        ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AnimatedFields>::routines);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    AnimatedFields(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    // The names given here are the attributes that the tests bind, and the last argument of a
    // field decides whether and how it can be animated. A change here has to be matched in the
    // case table of the native field test.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Component::Fields(visitor);
        visitor.Float("c", c);
        // The record has no value of its own to animate: "a" is refused, while the fields inside
        // it bind.
        visitor.Record("a", a);
        // With 0x100 the byte binds as a boolean and answers 100001. The next field has the same
        // type without the flag and is refused.
        visitor.UInt8("e", e, 0x100);
        visitor.UInt8("plain", plain);
        visitor.Align();
        // The flag 0x800000 keeps the field out of binding, though it is a float like "c", which
        // binds.
        visitor.Float("hidden", hidden, 0x800000);
    }

    float c = 0.0f;
    NestedFields a;
    uint8_t e = 0;
    uint8_t plain = 0;
    float hidden = 0.0f;
};

// Claims one attribute name and marks it with 77. The number travels from BindByName into the
// record's attributeHash, then through GetValueType into bindingIndex, so a test that finds 77 at
// the end knows both calls went through this binder.
class RecordingBinder final : public PropertyBinding {
public:
    bool BindByName(const CoreString& attributeName, uint8_t flags, AnimationBindingRecord& record) override
    {
        // False leaves the attribute unclaimed.
        if (flags != 0 || attributeName != "special")
            return false;
        record.attributeHash = 77;
        return true;
    }
    int32_t GetValueType(NativeObject*, const AnimationBindingRecord& record, int32_t& bindingIndex) override
    {
        bindingIndex = int32_t(record.attributeHash);
        // This value type reaches the caller of BindFloatCurve as the answer 100002.
        return BindingValueTypeFloat;
    }
    float GetValue(const BoundProperty&) override { return 0.0f; }
    void SetValue(const BoundProperty&, float) override {}
};

class BindingCacheTest : public LegacyAnimationTest {
protected:
    void RegisterTestClasses() override
    {
        AnimatedFields::RegisterClass();
        AnimatedFields::RegisterTransfers();
    }
    Entity* WithFields(const char* name, Transform* parent)
    {
        Entity* entity = MakeEntity(name, parent);
        // The component is found by its class name, so the class must have been registered by
        // RegisterTestClasses before this runs.
        Entity::AddComponentsByName(entity, {"AnimatedFields"});
        return entity;
    }
    // The path only goes into the record. The object to bind on is the transform given, so a
    // caller has to pass the transform that the path leads to.
    int32_t BindFloat(Transform& transform, const char* path, int32_t classId, const char* attribute,
                      BoundProperty& out)
    {
        CurveBindingRecord binding;
        cache().MakeBinding(path, classId, 0, attribute, false, binding);
        out = BoundProperty{};
        return cache().BindFloatCurve(binding, transform, out);
    }
    static BindingCache& cache() { return *BindingCache::Get(); }
};

}  // namespace

TEST_F(BindingCacheTest, TheActiveFlagBindsOnlyBelowTheAnimatedRoot)
{
    MakeHierarchy();
    BoundProperty property;
    // An empty path stands for the animated root itself, and its active flag is refused with the
    // property left unbound. The same attribute under the path "child" binds to the child entity.
    EXPECT_EQ(BindFloat(*root->GetTransform(), "", 1, LegacyAttribute::EntityActive, property), -1);
    EXPECT_EQ(property.kind, 0);
    EXPECT_EQ(BindFloat(*child->GetTransform(), "child", 1, LegacyAttribute::EntityActive, property), 100001);
    EXPECT_EQ(property.kind, BoundPropertyKind::EntityActive);
    EXPECT_EQ(property.target, child);
}

TEST_F(BindingCacheTest, NativeFieldsBindByTheirDottedPathsAndShareOneTable)
{
    Entity* first = WithFields("first", nullptr);
    Entity* second = WithFields("second", nullptr);
    // The hash is taken over the whole dotted path as one string, not over each part.
    EXPECT_EQ(Crc32OfCString("a.b"), 0x1EEF715Du);
    struct Case {
        const char* attribute;
        int32_t answer;
        int32_t kind;
    };
    // 100002 answers for a float and 100001 for a boolean. The four refusals have different
    // causes: a record without a value, a byte without the boolean flag, a field kept from
    // animation and a name that does not exist.
    const Case cases[] = {
        {"a.b", 100002, BoundPropertyKind::Float},     {"c", 100002, BoundPropertyKind::Float},
        {"a.flag", 100001, BoundPropertyKind::Boolean}, {"e", 100001, BoundPropertyKind::Boolean},
        {"a", -1, 0},                                   {"plain", -1, 0},
        {"hidden", -1, 0},                              {"missing", -1, 0},
    };
    // The second entity goes through the table that the first one caused to be built. Its target
    // and address must still be its own component's, so the table cannot hold the address of an
    // object.
    for (Entity* entity : {first, second}) {
        auto* fields = static_cast<AnimatedFields*>(entity->QueryComponentByTypeRange(AnimatedFields::typeRecord));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.attribute);
            BoundProperty property;
            EXPECT_EQ(BindFloat(*entity->GetTransform(), "", AnimatedFields::PersistentId, c.attribute, property),
                      c.answer);
            EXPECT_EQ(property.kind, c.kind);
            if (c.answer == -1)
                continue;
            EXPECT_EQ(property.target, fields);
            if (std::string(c.attribute) == "a.b") {
                EXPECT_EQ(property.valueAddress, &fields->a.b);
                // The write changes the field from 0 to 2.5, so it reports true, and the field
                // read directly shows that the address is the right one.
                EXPECT_TRUE(BoundProperties::SetFloat(property, 2.5f));
                EXPECT_FLOAT_EQ(fields->a.b, 2.5f);
            }
        }
    }
    // Two entities with eight attributes each make 16 binds, refusals included, and still one
    // table.
    EXPECT_EQ(cache().NativeTablesBuilt(), 1u) << "one table for both components";
    EXPECT_NE(cache().NativeTable(AnimatedFields::PersistentId), nullptr) << "the largest id has a slot";

    // Script tables are dropped when assemblies load; native tables stay.
    const PropertyTable* table = cache().NativeTable(AnimatedFields::PersistentId);
    // The pointer taken before the callback is compared with the one after it, so the table must
    // have stayed in place, not merely have been built again elsewhere.
    GlobalCallbacks::Get().Invoke<GlobalList::AssembliesLoaded>();
    EXPECT_EQ(cache().ScriptTableCount(), 0u);
    EXPECT_EQ(cache().NativeTable(AnimatedFields::PersistentId), table);
}

TEST_F(BindingCacheTest, ControllerHumanoidNamesAndBinders)
{
    HumanCurveNames::Init();
    CurveBindingRecord binding;
    // For a humanoid name the record keeps the index of the name, 50, in attributeHash instead of
    // a hash, and kind 8 says how to read it.
    cache().MakeBinding("", 95, 0, HumanCurveNames::Name(50), false, binding);
    EXPECT_EQ(binding.bindingKind, 8);
    EXPECT_EQ(binding.attributeHash, 50u);
    // The record is used again, so a kind of 0 also shows that the 8 from the call before does not
    // remain.
    cache().MakeBinding("", 95, 0, "speed", false, binding);
    EXPECT_EQ(binding.bindingKind, 0) << "another attribute walks the binders";

    struct Case {
        int32_t classId;
        int32_t index;
        bool accepted;
    };
    // Whether an index is free depends on the class too: 8 is refused for 95, where it marks the
    // humanoid names, but accepted for 23. Index 0 is the unbound kind, so a binder there could
    // not be told from no binding at all.
    const Case cases[] = {{23, 0, false},  {23, 31, false}, {23, 5, false},  {23, 6, false},
                          {23, 7, false},  {23, 9, false},  {95, 8, false},  {4, 10, false},
                          {4, 15, false},  {23, 8, true},   {4, 16, true},   {AnimatedFields::PersistentId, 24, true}};
    // The cache hands out this very pointer in the bound property, so the binder must live as long
    // as the binds that use it.
    RecordingBinder binder;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classId << " " << c.index);
        // Made anew for each row, so the count is of that row alone: one report for a refusal,
        // none for an accepted binder.
        ReportCapture reports;
        EXPECT_EQ(cache().RegisterBinder(c.classId, c.index, &binder), c.accepted);
        EXPECT_EQ(reports.Count(), c.accepted ? 0u : 1u);
    }

    Entity* entity = WithFields("custom", nullptr);
    // The binder was accepted for this class at index 24 by the last row above. AnimatedFields has
    // no field called "special", so only the binder can claim it, and its index becomes the
    // record's kind.
    cache().MakeBinding("", AnimatedFields::PersistentId, 0, "special", false, binding);
    EXPECT_EQ(binding.bindingKind, 24);
    EXPECT_EQ(binding.attributeHash, 77u);
    BoundProperty property;
    // Kind 24 leads back to the binder, whose GetValueType gives the value type and the index 77.
    EXPECT_EQ(cache().BindFloatCurve(binding, *entity->GetTransform(), property), 100002);
    EXPECT_EQ(property.kind, 24);
    EXPECT_EQ(property.binder, &binder);
    EXPECT_EQ(property.bindingIndex, 77);
}
