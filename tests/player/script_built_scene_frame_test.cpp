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

#include <string>

#include "tests/graphics/golden_image.h"
#include "tests/player/played_frame.h"

namespace {

constexpr const char* GoldenName = "script_built_scene";

}  // namespace

TEST(ScriptBuiltSceneFrameTest, TheCubeSphereAndArchiveQuadMadeByTheScriptDrawTheGoldenFrame)
{
    PlayedFrame played;
    ASSERT_NO_FATAL_FAILURE(PlayCapturingLastFrame(ENGINE_SCRIPT_BUILT_SCENE, "script_built_scene", played));
    if (const std::string noContext = NoOpenGLContextText(played); !noContext.empty())
        GTEST_SKIP() << "the player found no OpenGL context: " << noContext;
    const std::string& out = played.out;
    const std::string& err = played.err;

    ASSERT_EQ(played.status, 0) << out << err;
    for (const char* line :
         {"SceneBuilder: cube mesh of 24 vertices", "SceneBuilder: lit shader found",
          "SceneBuilder: cube entity with 1 material",
          "SceneBuilder: sphere made with mesh Sphere.mesh and shader Internal-ErrorShader.shader",
          " bytes open after the wait",
          "SceneBuilder: archive assets under an empty name: downloaded, quarters",
          "SceneBuilder: archive texture quarters, quad shader found"})
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << out << err;
    EXPECT_EQ(out.find("Exception"), std::string::npos) << out;
    ASSERT_TRUE(played.read) << "no capture was written\n" << out << err;
    const std::string mismatch = CompareWithGolden(GoldenName, played.captured);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
}
