// A scene built from C# as a user sees it: the built player plays the script-built scene's folder
// (the sample writer's -script-built-scene: a camera, a sun and one scripted entity) for three
// frames on the OpenGL device and captures the last. The script's start makes a 24-vertex cube
// mesh with normals, finds the lit shader by name, makes a material of it and colours the cube
// through a property block on a mesh renderer beside a mesh holder of a new entity, and makes a
// sphere with the primitive call (the built-in sphere mesh and the default material), which it
// gives a lit material of its own; and it opens the sample's block archive from its bytes in
// the background, waiting for the archive, lists the archive's assets under an empty name, and
// draws the archive's texture on a quad in the frame's top-left corner. The capture equals its
// golden image, and the script's lines say that each step found what it needed. The test skips only when the player finds no OpenGL
// context.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/graphics/golden_image.h"
#include "tests/player/player_process.h"

namespace {

constexpr const char* FrameCount = "3";
constexpr const char* GoldenName = "script_built_scene";
constexpr const char* NoContextLine = "player: no OpenGL context";

}  // namespace

TEST(ScriptBuiltSceneFrameTest, TheCubeSphereAndArchiveQuadMadeByTheScriptDrawTheGoldenFrame)
{
    char workTemplate[] = "/tmp/script_built_scene_XXXXXX";
    ASSERT_NE(mkdtemp(workTemplate), nullptr);
    const std::string work = workTemplate;
    const std::string capturePath = work + "/frame.png";

    const int status =
        RunPlayerProcess(work, {ENGINE_SCRIPT_BUILT_SCENE, "-frames", FrameCount, "-capture", capturePath});
    const std::string out = ReadTextFile(work + "/out");
    const std::string err = ReadTextFile(work + "/err");
    GoldenFrame captured;
    const bool read = ReadPngFile(capturePath, captured);
    std::filesystem::remove_all(work);
    if (out.find(NoContextLine) != std::string::npos)
        GTEST_SKIP() << "the player found no OpenGL context: " << out.substr(out.find(NoContextLine));

    ASSERT_EQ(status, 0) << out << err;
    for (const char* line :
         {"SceneBuilder: cube mesh of 24 vertices", "SceneBuilder: lit shader found",
          "SceneBuilder: cube entity with 1 material",
          "SceneBuilder: sphere made with mesh Sphere.mesh and shader Internal-ErrorShader.shader",
          " bytes open after the wait",
          "SceneBuilder: archive assets under an empty name: downloaded, quarters",
          "SceneBuilder: archive texture quarters, quad shader found"})
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << out << err;
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
    ASSERT_TRUE(read) << "no capture was written\n" << out << err;
    const std::string mismatch = CompareWithGolden(GoldenName, captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
