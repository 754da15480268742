// Animation events end to end on the installed Mono: a clip with four events written into an
// object file and loaded through the object store fires over (0, 1] on an entity whose script
// behaviour, compiled from C#, records each call with its argument.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "modules/animation/binding/animation_asset.h"
#include "modules/animation/clips/animation_clip.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tools/object_file_image.h"

namespace {

class AnimationEventsMonoTest : public MonoScriptWorldTest {
protected:
    AnimationEventsMonoTest() : MonoScriptWorldTest("EngineTestAnimation.dll", "EngineTests.Animation") {}

    void RegisterTestClasses() override
    {
        AnimationAsset::RegisterClass();
        AnimationClip::RegisterClass();
    }
    void SetUp() override
    {
        MonoScriptWorldTest::SetUp();
        if (HasFatalFailure())
            return;
        AnimationClip::RegisterTransfers();
    }

    static AnimationEvent Event(float time, const char* name)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = name;
        return event;
    }
};

}  // namespace

TEST_F(AnimationEventsMonoTest, AStoredClipsEventsCallTheBehavioursMethodsWithTheirArguments)
{
    auto* source =
        static_cast<AnimationClip*>(ProduceObject(&AnimationClip::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    source->SetName("steps");
    source->events = {Event(0.25f, "OnBegin"), Event(0.5f, "OnSpeed"), Event(0.75f, "OnSay"), Event(1.0f, "OnEvent")};
    source->events[1].floatParameter = 2.5f;
    source->events[2].stringParameter = "hello";
    source->events[3].intParameter = 7;
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();
    NativeObject::Destroy(source);

    ObjectFileLayout layout(17, false);
    layout.fieldTrees = false;
    ObjectFileType type;
    type.classId = AnimationClip::PersistentId;
    layout.types = {type};
    layout.AddObject(1, 0, bytes);
    const std::vector<uint8_t> file = layout.Build();
    const std::string path = data + "/clip.bin";
    ASSERT_TRUE(FileSystem::WriteAllBytes(file.data(), file.size(), path.c_str()));
    NativeObject* loaded = store->LoadByInstanceId(store->InstanceIdOf(path, 1));
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->IsDerivedFrom(AnimationClip::typeRecord));
    auto* clip = static_cast<AnimationClip*>(loaded);
    ASSERT_EQ(clip->events.size(), 4u);

    ScriptClassPtr recorderClass = UserClass("EventRecorder");
    ASSERT_NE(recorderClass, nullptr);
    ScriptAsset::CreateForClass(recorderClass);
    Entity* entity = Entity::CreateWithComponentsAndFlags("animated", true, 0, {"Transform"});
    CoreString error;
    Behaviour* recorder = Behaviour::Cast(AddComponentByName(entity, "EventRecorder", &error));
    ASSERT_NE(recorder, nullptr) << error.c_str();
    ASSERT_NE(recorder->Instance(), nullptr);

    ReportCapture reports;
    clip->FireEvents(0.0f, 1.0f, entity->GetTransform(), nullptr, nullptr, false);
    EXPECT_EQ(reports.Count(), 0u);
    ScriptFieldPtr calls = ScriptClass::FieldByName(recorderClass, "calls");
    ASSERT_NE(calls, nullptr);
    ScriptStringPtr text = nullptr;
    std::memcpy(&text, reinterpret_cast<char*>(recorder->Instance()) + ScriptField::Offset(calls), sizeof(text));
    EXPECT_EQ(ScriptString::ToStdString(text), "begin;speed 2.5;say hello;event OnEvent 7 0 1;");
}
