// The module through the engine's test start-up: its static initialiser in the module's
// place, its classes and callbacks, and the binder registry it publishes for the classes that
// register binders from their class initialise.

#include "modules/animation/animation_module.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/services/module_interface_slots.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "modules/animation/binding/binding_cache.h"
#include "modules/animation/rig/human_index.h"
#include "objects/transform/anchored_transform.h"
#include "objects/type_registry.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/module_callbacks_snapshot.h"

namespace {

class AnimationModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Animation, &AnimationModule::StaticInitialise);
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary()};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
    }
    void TearDown() override
    {
        startup.Stop();
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Animation, nullptr);
    }

    ModuleCallbacksSnapshot moduleCallbacks;
    EngineTestStartup startup;
};

TEST_F(AnimationModuleTest, StartUpRegistersTheClassesCallbacksAndTheBinderRegistry)
{
    for (const int32_t classId : {111, 74, 93, 91, 90, 207, 221})
        EXPECT_NE(TypeRegistry::FindByPersistentID(classId), nullptr) << classId;

    // The three module callbacks, each without user data.
    const CallbackArray64::Function ours[] = {CallbackArray64::Erase(&AnimationModule::RegisterBindings),
                                              CallbackArray64::Erase(&AnimationModule::Initialise),
                                              CallbackArray64::Erase(&AnimationModule::Shutdown)};
    int32_t found = 0;
    for (const CallbackArray64& list : ModuleCallbacks::Get()->lists) {
        for (uint32_t index = 0; index < list.Count(); ++index) {
            for (const CallbackArray64::Function function : ours) {
                if (list[index].function != function)
                    continue;
                ++found;
                EXPECT_EQ(list[index].userData, nullptr);
                EXPECT_EQ(list[index].withUserData, 0);
            }
        }
    }
    EXPECT_EQ(found, 3);

    // The registry is published before the class initialise callbacks: the anchored transform
    // registered its binder through it.
    ASSERT_NE(BindingCache::Get(), nullptr);
    EXPECT_EQ(GetAnimationInterface(), BindingCache::Get());
    EXPECT_NE(BindingCache::Get()->BinderAt(AnchoredTransform::ZBindingKind), nullptr);
    EXPECT_EQ(HumanIndex::GetBoneNames().size(), size_t(HumanIndex::BoneCount));

    // Shut-down takes it all back.
    startup.Stop();
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    EXPECT_EQ(BindingCache::Get(), nullptr);
    EXPECT_TRUE(HumanIndex::GetBoneNames().empty());
}

}  // namespace
