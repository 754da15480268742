#include "core/startup/module_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup/module_static_initialisers.h"
#include "core/startup/priority_init_table.h"
#include "tests/support/module_callbacks_snapshot.h"

namespace {

std::vector<std::string> steps;
ModuleCallbacks* seenByList3 = nullptr;

void CanvasInitialiser() { steps.push_back("canvas"); }
void ClothInitialiser() { steps.push_back("cloth"); }
void AnimationInitialiser()
{
    steps.push_back("animation");
    // A module's static initialiser registers its start-up callbacks.
    ModuleCallbacks::Get()->Register<ModuleList::ModuleInitialise>(+[] { steps.push_back("init"); });
}
void PriorityInit(void*) { steps.push_back("priority"); }
void AfterStaticInitialisers(ModuleCallbacks* moduleCallbacks)
{
    steps.push_back("list3");
    seenByList3 = moduleCallbacks;
}

// The module places, the callback object and the start-up table are the process's: each test
// leaves them as it found them (the start-up entries that ran, pending again).
class ModuleCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        steps.clear();
        seenByList3 = nullptr;
    }
    void TearDown() override
    {
        for (const ModuleStaticInitialiser place :
             {ModuleStaticInitialiser::Cloth, ModuleStaticInitialiser::UiCanvas, ModuleStaticInitialiser::Animation})
            SetModuleStaticInitialiser(place, nullptr);
        PriorityInitTable::Unregister(&PriorityInit, nullptr, nullptr);
        PriorityInitTable::RunCleanups();
    }
    ModuleCallbacksSnapshot moduleCallbacks;
};

TEST_F(ModuleCallbacksTest, GetCreatesOneZeroedObject)
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(ModuleCallbacks::Get(), callbacks);
    for (const CallbackArray64& list : callbacks->lists)
        EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(callbacks->staticInitDone, 0);
}

TEST_F(ModuleCallbacksTest, RunStaticInitialisersOnceRunsItsWorkOnceInOrder)
{
    // Filled out of order; empty places are skipped.
    SetModuleStaticInitialiser(ModuleStaticInitialiser::Cloth, &ClothInitialiser);
    SetModuleStaticInitialiser(ModuleStaticInitialiser::UiCanvas, &CanvasInitialiser);
    SetModuleStaticInitialiser(ModuleStaticInitialiser::Animation, &AnimationInitialiser);
    PriorityInitTable::Register(&PriorityInit, nullptr, 0, nullptr);
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    callbacks->Register<ModuleList::AfterStaticInitialisers>(&AfterStaticInitialisers);

    ModuleCallbacks::RunStaticInitialisersOnce(callbacks);
    ModuleCallbacks::RunStaticInitialisersOnce(callbacks);

    EXPECT_EQ(steps, (std::vector<std::string>{"canvas", "animation", "cloth", "priority", "list3"}));
    EXPECT_EQ(seenByList3, callbacks);
    EXPECT_EQ(callbacks->staticInitDone, 1);
    callbacks->Invoke<ModuleList::ModuleInitialise>();
    EXPECT_EQ(steps.back(), "init");
}

TEST_F(ModuleCallbacksTest, WithNoModuleBuiltOnlyTheTableAndList3Run)
{
    PriorityInitTable::Register(&PriorityInit, nullptr, 0, nullptr);
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    callbacks->Register<ModuleList::AfterStaticInitialisers>(&AfterStaticInitialisers);
    ModuleCallbacks::RunStaticInitialisersOnce(callbacks);
    EXPECT_EQ(steps, (std::vector<std::string>{"priority", "list3"}));
}

}  // namespace
