/*
 * Checks the binding through which animation reads and writes a behaviour's enabled flag: its
 * registration, its matching of names, its value conversion and its lifetime. A fake registry put
 * into the animation interface slot records what is registered. The binder is reached through a
 * static Get() and exists only between Register and Release, so the tests set the slot first, then
 * register, then use the binder. The last test leaves both steps to the engine's own startup and
 * shutdown.
 */
#include "scripting/script_enabled_binding.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/hash/crc32.h"
#include "core/services/animation_binding_registry.h"
#include "core/services/module_interface_slots.h"
#include "objects/enabled_component.h"
#include "tests/scripting/scripting_test_library.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

namespace {

// Stores every registration in order and filters nothing, so a repeated registration shows up as a
// second element.
struct FakeBindingRegistry : AnimationBindingRegistry {
    struct Registration {
        int32_t classId;
        int32_t kind;
        PropertyBinding* binding;
    };
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        registrations.push_back(Registration{classId, bindingKind, binding});
    }
    std::vector<Registration> registrations;
};

// An enabled component outside any entity: switching it touches no manager.
class Switchable final : public EnabledComponent {
public:
    Switchable() : EnabledComponent(LabelCoreRecords, CreateMode::Normal) {}
};

class ScriptEnabledBindingTest : public ::testing::Test {
protected:
    // The binder and the slot both outlive a single test, while the registry is a member of the
    // fixture; a slot left set would point to a destroyed object in the next test. Release also
    // runs here after tests that have already released the binder, so it has to accept that there
    // is none.
    void TearDown() override
    {
        ScriptBehaviourEnabledBinding::Release();
        SetAnimationInterface(nullptr);
    }
    FakeBindingRegistry registry;
};

}  // namespace

TEST_F(ScriptEnabledBindingTest, RegistersOnceForTheBehaviourClassOnlyWithARegistry)
{
    ScriptBehaviourEnabledBinding::Register();
    EXPECT_EQ(ScriptBehaviourEnabledBinding::Get(), nullptr) << "no registry, no binder";

    SetAnimationInterface(&registry);
    ScriptBehaviourEnabledBinding::Register();
    // The repeated call must neither register again nor replace the binder: the list stays at one
    // element, and that element is what Get() answers.
    ScriptBehaviourEnabledBinding::Register();
    ASSERT_EQ(registry.registrations.size(), 1u);
    EXPECT_EQ(registry.registrations[0].classId, 114);
    EXPECT_EQ(registry.registrations[0].kind, 24);
    EXPECT_EQ(registry.registrations[0].binding, ScriptBehaviourEnabledBinding::Get());

    ScriptBehaviourEnabledBinding::Release();
    EXPECT_EQ(ScriptBehaviourEnabledBinding::Get(), nullptr);
}

TEST_F(ScriptEnabledBindingTest, BindsOnlyTheFixedNameWithFlagZeroAsABoolean)
{
    SetAnimationInterface(&registry);
    ScriptBehaviourEnabledBinding::Register();
    PropertyBinding& binding = *ScriptBehaviourEnabledBinding::Get();

    AnimationBindingRecord record;
    EXPECT_FALSE(binding.BindByName(CoreString("enabledness"), 0, record));
    EXPECT_FALSE(binding.BindByName(CoreString(ScriptBehaviourEnabledBinding::PropertyName), 1, record));
    // Both refusals, one for the name and one for the flag, leave the hash at 0; it is filled in
    // only by the successful bind below.
    EXPECT_EQ(record.attributeHash, 0u);
    ASSERT_TRUE(binding.BindByName(CoreString(ScriptBehaviourEnabledBinding::PropertyName), 0, record));
    EXPECT_EQ(record.attributeHash, Crc32OfCString(ScriptBehaviourEnabledBinding::PropertyName));

    Switchable behaviour;
    // Starts at -1 so that the 0 expected below can only have been written by GetValueType.
    int32_t index = -1;
    EXPECT_EQ(binding.GetValueType(&behaviour, record, index), BindingValueTypeBoolean);
    EXPECT_EQ(index, 0);
}

TEST_F(ScriptEnabledBindingTest, ReadsTheFixedTrueValueAndWritesAgainstBothThresholds)
{
    SetAnimationInterface(&registry);
    ScriptBehaviourEnabledBinding::Register();
    PropertyBinding& binding = *ScriptBehaviourEnabledBinding::Get();
    Switchable behaviour;
    const BoundProperty property{.bindingIndex = 0, .target = &behaviour};

    behaviour.SetEnabled(true);
    EXPECT_EQ(binding.GetValue(property), ScriptBehaviourEnabledBinding::TrueValue);
    behaviour.SetEnabled(false);
    EXPECT_EQ(binding.GetValue(property), 0.0f);

    struct Case {
        float value;
        bool enabled;
    };
    // The flag goes on when the value is above 0.001 or below -0.001, and off in the band between,
    // both ends included. So 0.0011 and -0.0011 enable, while 0.001, -0.0005 and -0.001 disable.
    const Case cases[] = {
        {1.0f, true},
        {0.5f, true},
        {0.0011f, true},
        {0.001f, false},  // at the threshold: not above it
        {0.0f, false},
        {-0.0005f, false},
        {-0.001f, false},
        {-0.0011f, true},
        {-1.0f, true},
    };
    for (const Case& entry : cases) {
        // Begins in the opposite state, so a write that did nothing would fail the check.
        behaviour.SetEnabled(!entry.enabled);
        binding.SetValue(property, entry.value);
        EXPECT_EQ(behaviour.IsEnabled(), entry.enabled) << "value " << entry.value;
    }
}

TEST_F(ScriptEnabledBindingTest, TheBehaviourClassRegistersItAtItsInitialisationAndFreesItAtItsCleanup)
{
    // The registry has to be in place before the startup, since registering without one creates no
    // binder.
    SetAnimationInterface(&registry);
    EngineTestStartup startup;
    EngineTestStartupOptions options;
    options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), ScriptingTestLibrary()};
    startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    size_t behaviourBindings = 0;
    for (const FakeBindingRegistry::Registration& registration : registry.registrations) {
        // Other classes may register bindings during the same startup, so only those of this class
        // id are counted.
        if (registration.classId == 114) {
            ++behaviourBindings;
            EXPECT_EQ(registration.kind, 24);
            EXPECT_EQ(registration.binding, ScriptBehaviourEnabledBinding::Get());
        }
    }
    EXPECT_EQ(behaviourBindings, 1u);
    // The recorded pointer is compared before this call, because afterwards Get() answers null.
    startup.Stop();
    EXPECT_EQ(ScriptBehaviourEnabledBinding::Get(), nullptr);
}
