// The tree scene as a user sees it from a data folder: the built player plays the sample
// writer's tree scene (-tree-scene: the flat terrain of tools/tree_scene.h with the terrain and
// tree shaders, the two tree prototypes and their 240 trees, camera, light and render settings)
// for three frames on the OpenGL device and captures the last. The camera draws into the
// screen's lower-left 160 x 120 pixels, and there the capture equals the tree frame test's
// golden image, the same scene drawn in one process: near mesh trees and far billboards from
// the atlas. The test skips only when the player finds no OpenGL context.

#include <gtest/gtest.h>

#include "tests/player/frame_corner.h"
#include "tools/terrain_scene.h"

TEST(TreeSceneFrameTest, ThePlayedTreeFolderDrawsTheTreeFramesGoldenImage)
{
    ExpectPlayedCornerEqualsGolden(ENGINE_TREE_SCENE, "tree_scene", TerrainScene::FrameWidth, TerrainScene::FrameHeight,
                                   ENGINE_TERRAIN_GOLDEN_DIR, "tree_scene");
}
