// Script-field bindings of the binding cache on the fake script runtime: a float field of a
// script behaviour binds inside its managed instance, an object-reference curve does not bind
// it, and loading assemblies drops the script tables. An object-reference curve binds a
// top-level reference field whose class maps to a native class, but not one that maps to the
// script behaviour host.

#include "core/startup/global_callbacks.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/binding/bound_property.h"
#include "scripting/script_asset.h"
#include "scripting/script_converter_registration.h"
#include "scripting/script_field_converters.h"
#include "tests/scripting/script_behaviour_fixture.h"

namespace {

// Each test begins with one script class, Mover, and an entity whose behaviour is an instance of
// it. A binding names the script by the instance id of the ScriptAsset, so the asset has to
// resolve to the same class as the behaviour.
class BindingCacheScriptTest : public ScriptBehaviourTest {
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would run on a half-started runtime.
        if (HasFatalFailure())
            return;
        ScriptFieldConverters::Clear();
        RegisterScriptFieldConverters();
        BindingCache::Create();
        mover = ScriptClassNamed("Mover");
        speed = fake.AddField(mover, "speed", ScriptFakeRuntime::TypeOf(fake.CoreClass("Single")));
        // References: to an engine class with a native class of its own, and to a script
        // behaviour class (native class 114).
        target = fake.AddField(mover, "target", ScriptFakeRuntime::TypeOf(EngineClass("Transform", component)));
        // The field's type is Mover itself, a script behaviour class. No pointer is kept, because
        // the refusal test needs only the name.
        fake.AddField(mover, "follower", ScriptFakeRuntime::TypeOf(mover));
        asset = static_cast<ScriptAsset*>(ProduceObject(&ScriptAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        asset->SetClassName("Mover");
        asset->SetNamespace("Game");
        asset->SetAssemblyName("User.dll");
        // Resolving comes after the three names are set, since class, namespace and assembly
        // together say which class the asset stands for.
        asset->ResolveClass();
        entity = MakeEntity("mover");
        behaviour = AddBehaviour(entity, mover);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the cache goes first, then the converters, and the base with its
        // fake runtime last.
        BindingCache::Shutdown();
        ScriptFieldConverters::Clear();
        ScriptBehaviourTest::TearDown();
    }
    // Runs both steps of a bind: it makes the record from an empty path and the script's asset,
    // then resolves it on the entity's transform. The return value is the cache's answer, -1 for a
    // refusal.
    int32_t Bind(const char* attribute, bool objectReference, BoundProperty& out)
    {
        BindingCache& cache = *BindingCache::Get();
        CurveBindingRecord binding;
        cache.MakeBinding("", 114, asset->GetInstanceId(), attribute, objectReference, binding);
        // Cleared before every bind, so that after a refusal the checks see default values and not
        // those of the bind before.
        out = BoundProperty{};
        return objectReference ? cache.BindObjectRefCurve(binding, *entity->GetTransform(), out)
                               : cache.BindFloatCurve(binding, *entity->GetTransform(), out);
    }

    ScriptClassPtr mover = nullptr;
    ScriptFieldPtr speed = nullptr;
    ScriptFieldPtr target = nullptr;
    ScriptAsset* asset = nullptr;
    Entity* entity = nullptr;
    Behaviour* behaviour = nullptr;
};

}  // namespace

TEST_F(BindingCacheScriptTest, ScriptFieldsBindInTheManagedInstance)
{
    // Fatal because the expected address below is computed from this pointer.
    ASSERT_NE(behaviour->Instance(), nullptr);
    BoundProperty property;
    ASSERT_EQ(Bind("speed", false, property), 100002);
    EXPECT_EQ(property.kind, BoundPropertyKind::Float);
    EXPECT_EQ(property.target, behaviour);
    // The address is the start of the managed instance plus the field's offset, so a write through
    // the property lands in the script object and not in the native behaviour.
    EXPECT_EQ(property.valueAddress, reinterpret_cast<char*>(behaviour->Instance()) + ScriptField::Offset(speed));
    EXPECT_EQ(BindingCache::Get()->ScriptTableCount(), 1u);

    EXPECT_EQ(Bind("speed", true, property), -1) << "an object-reference curve meets the float";
    EXPECT_EQ(property.kind, 0);
    EXPECT_EQ(property.target, nullptr);
    EXPECT_EQ(Bind("missing", false, property), -1);

    // The table count goes 1, 0, 1: the callback drops the table made by the first bind, and the
    // next bind builds one on demand. The same record contents bind again with the same answer.
    GlobalCallbacks::Get().Invoke<GlobalList::AssembliesLoaded>();
    EXPECT_EQ(BindingCache::Get()->ScriptTableCount(), 0u);
    EXPECT_EQ(Bind("speed", false, property), 100002) << "a new table after the assemblies load";
    EXPECT_EQ(BindingCache::Get()->ScriptTableCount(), 1u);
}

TEST_F(BindingCacheScriptTest, ObjectReferenceCurvesBindTopLevelFieldsOfNativeClassesOtherThanTheBehaviourHost)
{
    ASSERT_NE(behaviour->Instance(), nullptr);
    BoundProperty property;
    // Unlike a float curve, which answers 100002, a reference curve answers with a class id.
    EXPECT_EQ(Bind("target", true, property), Transform::PersistentId) << "the answer is the field's native class";
    EXPECT_EQ(property.kind, BoundPropertyKind::ObjectReference);
    EXPECT_EQ(property.target, behaviour);
    EXPECT_EQ(property.valueAddress, reinterpret_cast<char*>(behaviour->Instance()) + ScriptField::Offset(target));

    // The first row asks for the field that has just been bound, with only the curve's kind
    // changed, so the refusal comes from the kind and not from the name. The second row keeps the
    // right kind of curve and changes the field's class.
    const struct {
        const char* attribute;
        bool objectReference;
        const char* why;
    } refused[] = {
        {"target", false, "a float curve meets the reference entry"},
        {"follower", true, "a script behaviour class maps to the behaviour host"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Bind(c.attribute, c.objectReference, property), -1) << c.attribute << ": " << c.why;
        EXPECT_EQ(property.kind, BoundPropertyKind::Unbound) << c.attribute;
        EXPECT_EQ(property.valueAddress, nullptr) << c.attribute;
    }
}
