#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "objects/instance_id_map.h"
#include "scripting/script_api.h"
#include "scripting/script_wrapper.h"
#include "tests/scripting/script_object_fixture.h"

// ---- Wrappers ---------------------------------------------------------------------------------

TEST_F(ScriptObjectTest, GetOrCreateWrapperMakesOneWrapperOfTheNearestWrapperClass)
{
    Widget* widget = Make<Widget>();
    Gadget* gadget = Make<Gadget>();
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(nullptr), nullptr);

    ScriptObjectPtr wrapper = ScriptObject::GetOrCreateWrapper(widget);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptObject::Class(wrapper), widgetClass);
    EXPECT_EQ(widget->GetScriptWrapper(), wrapper);
    EXPECT_EQ(ScriptWrapper::InstanceId(wrapper), widget->GetInstanceId());

    // The cached wrapper comes back without a new managed object.
    fake.ClearCalls();
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(widget), wrapper);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewObject), 0u);

    // A subclass without a script class of its own gets its base's.
    ScriptObjectPtr gadgetWrapper = ScriptObject::GetOrCreateWrapper(gadget);
    ASSERT_NE(gadgetWrapper, nullptr);
    EXPECT_NE(gadgetWrapper, wrapper);
    EXPECT_EQ(ScriptObject::Class(gadgetWrapper), widgetClass);
    EXPECT_EQ(ScriptWrapper::NativeObjectOf(gadgetWrapper), gadget);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(ScriptObjectTest, GetOrCreateWrapperGivesNullWhereNoWrapperMayBeMade)
{
    // The behaviour class never gets a wrapper here, though the engine image has a class of its
    // name; a class without wrapper class (nothing in the engine image names it) gets none.
    ASSERT_NE(core->ScriptClassOfNativeOrBase(Behaviour::typeRecord), nullptr);
    Behaviour* behaviourObject = Make<Behaviour>();
    ScriptCore* noWrapperClass = core;  // the script core's own class has no engine class
    fake.ClearCalls();
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(behaviourObject), nullptr);
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(noWrapperClass), nullptr);
    EXPECT_EQ(fake.Calls(ScriptRuntimeEntry::NewObject), 0u);
    EXPECT_EQ(behaviourObject->GetScriptWrapper(), nullptr);

    // Once its script gave it a wrapper, that wrapper is the behaviour's.
    ScriptObjectPtr fromScript = ScriptObject::NewBound(widgetClass, behaviourObject);
    ASSERT_NE(fromScript, nullptr);
    EXPECT_EQ(ScriptObject::GetOrCreateWrapper(behaviourObject), fromScript);
}

TEST_F(ScriptObjectTest, WrapperOfInstanceIdFollowsTheIdsObject)
{
    Widget* widget = Make<Widget>();
    EXPECT_EQ(ScriptObject::WrapperOfInstanceId(0), nullptr);
    EXPECT_EQ(ScriptObject::WrapperOfInstanceId(widget->GetInstanceId() - 200), nullptr);  // no such object
    ScriptObjectPtr wrapper = ScriptObject::WrapperOfInstanceId(widget->GetInstanceId());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper, ScriptObject::GetOrCreateWrapper(widget));
}

TEST_F(ScriptObjectTest, ConcurrentFirstRequestsShareOneWrapper)
{
    constexpr int ThreadCount = 6;
    for (int round = 0; round < 20; ++round) {
        Widget* widget = Make<Widget>();
        std::vector<ScriptObjectPtr> results(ThreadCount, nullptr);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < ThreadCount; ++i) {
            threads.emplace_back([&, i] {
                ScriptThreadPtr attached = ScriptApi::AttachThread(ScriptApi::GetDomain());
                ++ready;
                while (ready.load() < ThreadCount) {
                }
                results[static_cast<size_t>(i)] = ScriptObject::GetOrCreateWrapper(widget);
                ScriptApi::DetachThread(attached);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(widget->GetScriptWrapper(), nullptr);
        for (ScriptObjectPtr result : results)
            EXPECT_EQ(result, widget->GetScriptWrapper()) << "round " << round;
        NativeObject::Destroy(widget);
    }
    EXPECT_EQ(fake.UnattachedCalls(), 0u);
}
