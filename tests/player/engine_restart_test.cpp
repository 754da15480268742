// The engine started and shut down twice in one process on the sample, as a player that starts
// an engine twice (or a tool that loads two data folders) does: whatever the first life leaves
// behind (a counter, a registry entry, a selected device, a loaded plugin) shows in the second,
// which must play the same frames with the same results. LeakSanitizer, at process exit, sees
// whatever either life failed to give back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/startup/command_line.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_api_selection.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shaders/shader_property_id.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "objects/type_record.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_loop.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "runtime/time_manager.h"
#include "shell/application_shell.h"

namespace {

constexpr int32_t FramesPerRun = 4;

// What one frame left: the frame count, the active scene and every live object (instance id,
// class, name, and an entity's position), in instance-id order.
std::string DescribeFrame()
{
    std::string text;
    if (const TimeManager* time = TimeManager::Get())
        text += "frame " + std::to_string(time->GetFrameCount()) + "\n";
    const SceneManager* scenes = SceneManager::Get();
    if (Scene* scene = scenes != nullptr ? scenes->GetActiveScene() : nullptr)
        text += std::string("scene ") + scene->GetPath().c_str() + " roots " + std::to_string(scene->CountRoots()) +
                "\n";
    std::vector<std::pair<int32_t, NativeObject*>> objects;
    for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
        objects.emplace_back(instanceId, object);
    std::sort(objects.begin(), objects.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    for (const auto& [instanceId, object] : objects) {
        // Objects made at run time (the per-scene managers the scene adds) take fresh negative
        // ids in every life: they are listed by class alone.
        const std::string id = instanceId < 0 ? std::string("made") : std::to_string(instanceId);
        text += id + " " + object->GetTypeRecord()->name + " '" + object->GetName() + "'";
        if (auto* entity = dynamic_cast<Entity*>(object)) {
            if (Transform* transform = entity->GetTransform()) {
                const Vector3f position = transform->GetPosition();
                text += " at " + std::to_string(position.x) + " " + std::to_string(position.y) + " " +
                        std::to_string(position.z);
            }
        }
        text += "\n";
    }
    return text;
}

struct EngineRun {
    bool started = false;
    int32_t deviceType = -1;
    std::vector<std::string> frames;
};

// One life of the engine as the player drives it, the shell installed as the player installs it
// but without scripts (the embedded script runtime starts once per process): process start-up,
// both phases, the first scene, the frames, quit and the final teardown. The options (names
// without the '-') ask for the device.
EngineRun RunEngineOnce(std::vector<const char*> deviceOptions)
{
    EngineRun run;
    // The command line keeps the texts by reference: they live until it is parsed again.
    std::vector<std::string> texts{"player_tests"};
    for (const char* option : deviceOptions)
        texts.push_back(std::string("-") + option);
    std::vector<const char*> arguments;
    for (const std::string& text : texts)
        arguments.push_back(text.c_str());
    CommandLine::Parse(int32_t(arguments.size()), arguments.data());
    InstallShell();

    RuntimeStartup();
    run.started = EnginePhase1(ENGINE_SAMPLE_FOLDER, ENGINE_SAMPLE_FOLDER) && EnginePhase2(0);
    if (run.started) {
        const GraphicsDevice* device = GetRealGraphicsDevice();
        run.deviceType = device != nullptr ? int32_t(device->GetDeviceType()) : -1;
        ApplyStartupScreenSettings();
        StartFirstScene(false);
        for (int32_t frame = 0; frame < FramesPerRun; ++frame) {
            FrameLoop::RunFrame();
            run.frames.push_back(DescribeFrame());
        }
    }
    EXPECT_TRUE(Quit(true));
    FinalTeardown();
    EXPECT_EQ(InstanceIdMap::Get(), nullptr);
    EXPECT_EQ(GetRealGraphicsDevice(), nullptr);
    CommandLine::Parse(0, nullptr);
    return run;
}

void ExpectTheSameFrames(const EngineRun& first, const EngineRun& second)
{
    ASSERT_TRUE(first.started);
    ASSERT_TRUE(second.started);
    EXPECT_EQ(first.deviceType, second.deviceType);
    ASSERT_EQ(first.frames.size(), size_t(FramesPerRun));
    ASSERT_EQ(second.frames.size(), first.frames.size());
    for (size_t frame = 0; frame < first.frames.size(); ++frame)
        EXPECT_EQ(second.frames[frame], first.frames[frame]) << "frame " << frame;
}

}  // namespace

TEST(EngineRestartTest, TwoLivesOnTheNullDevicePlayTheSameFrames)
{
    const EngineRun first = RunEngineOnce({GraphicsCommandLineOption::NullDevice});
    const EngineRun second = RunEngineOnce({GraphicsCommandLineOption::NullDevice});
    EXPECT_EQ(first.deviceType, int32_t(GraphicsDeviceType::Null));
    ExpectTheSameFrames(first, second);
    // The sample's first scene is loaded and its objects live in every frame.
    ASSERT_FALSE(first.frames.empty());
    EXPECT_NE(first.frames[0].find("scene "), std::string::npos) << first.frames[0];
}

TEST(EngineRestartTest, ALifeOnTheOpenGLDeviceBetweenTwoOnTheNullDevice)
{
    // Mesa renders in software, as in every OpenGL test; the variable is put back after.
    const char* const previous = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    const std::string previousValue = previous != nullptr ? previous : "";
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Whether a context can be made here at all, with the engine down.
    GraphicsDevice* probe = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
    const std::string failure = GetOpenGLContextFailure();
    if (probe != nullptr) {
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(probe);
        CleanupShaderPropertyIds();
    }

    const EngineRun before = RunEngineOnce({GraphicsCommandLineOption::NullDevice});
    if (probe != nullptr) {
        const EngineRun onOpenGL =
            RunEngineOnce({GraphicsCommandLineOption::CoreLatest[0], GraphicsCommandLineOption::IgnoreProjectList});
        ASSERT_TRUE(onOpenGL.started);
        EXPECT_EQ(onOpenGL.deviceType, int32_t(GraphicsDeviceType::OpenGLCore));
        EXPECT_EQ(onOpenGL.frames, before.frames);
    }
    const EngineRun after = RunEngineOnce({GraphicsCommandLineOption::NullDevice});
    ExpectTheSameFrames(before, after);
    if (previous != nullptr)
        setenv("LIBGL_ALWAYS_SOFTWARE", previousValue.c_str(), 1);
    else
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
    if (probe == nullptr)
        GTEST_SKIP() << "no OpenGL context could be made: " << failure;
}
