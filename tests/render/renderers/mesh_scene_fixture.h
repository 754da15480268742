#pragma once
// The render fixture over a file system rooted in a fresh temporary folder and an object store,
// for tests that read a mesh scene (mesh_scene_file.h) from an object file. Everything the
// store loaded is destroyed before the store and the engine stop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "tests/render/render_test_support.h"
#include "tests/render/renderers/mesh_scene_file.h"

class MeshSceneTest : public RenderTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        FileSystem::Create();
        FileSystem::SetDataFolder(folder.c_str());
        FileReadThread::Create();
        store = ObjectStore::Create();
        RenderTest::SetUp();
    }
    void TearDown() override
    {
        ReleaseSceneObjects();
        std::vector<NativeObject*> objects;
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            objects.push_back(object);
        for (NativeObject* object : objects)
            NativeObject::DestroyWithoutStore(object);
        ObjectStore::Destroy();
        RenderTest::TearDown();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folder.c_str());
    }
    // What the test made on a device of its own, released while that device exists.
    virtual void ReleaseSceneObjects() {}

    // The scene written and read back: its three renderers (empty when a read failed).
    std::vector<MeshRenderer*> LoadScene(const MeshSceneFile::Placement (&placements)[3])
    {
        MeshSceneFile::SceneObjects scene = MeshSceneFile::MakeScene(placements);
        const std::string path = folder + "/mesh_scene.bin";
        MeshSceneFile::WriteScene(path, scene);
        return MeshSceneFile::ReadScene(*store, path, scene);
    }

    // The renderers' nodes through node preparation, as a camera's visible list gives them.
    void PrepareNodes(const std::vector<MeshRenderer*>& renderers, RenderNodeQueue& queue)
    {
        entries.clear();
        visible.clear();
        for (MeshRenderer* renderer : renderers) {
            RendererSceneEntry entry;
            entry.node = &renderer->GetNode();
            entries.push_back(entry);
            visible.push_back(int32_t(entries.size() - 1));
        }
        input = NodePreparationInput{};
        input.sceneLists[0] = NodeSceneList{nullptr, entries.data(), int32_t(entries.size())};
        input.visibleLists[0] = NodeVisibleList{visible.data(), int32_t(visible.size()), int32_t(visible.size())};
        PrepareRenderNodes(input, NodePreparationFlag::CameraRender, queue);
    }

    char folderBuffer[64] = "/tmp/mesh_scene_test_XXXXXX";
    std::string folder;
    ObjectStore* store = nullptr;
    std::vector<RendererSceneEntry> entries;
    std::vector<int32_t> visible;
    NodePreparationInput input;
};
