/*
 * Builds small canvas scenes on a recording graphics device and takes them down again. The Make
 * functions create entities, meshes and materials and enter them in two lists, which TearDown
 * empties before it stops the engine; the device is installed before the engine starts and
 * destroyed after it stops. Tests change a canvas, call Refresh to bring its instructions and
 * renderers up to date, and then read the canvas manager or the device buffers.
 */
#pragma once
// The fixture of the canvas tests: the engine started up to the message matrix with the
// serialize, runtime and render libraries and the canvas module, on a 1920 x 1080 screen.
// Entities made here are destroyed before the engine stops.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/texture/screen_manager.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/mesh/mesh.h"
#include "modules/ui/canvas/ui_canvas.h"
#include "modules/ui/canvas/ui_canvas_group.h"
#include "modules/ui/canvas/ui_canvas_renderer.h"
#include "modules/ui/canvas/ui_canvas_manager.h"
#include "modules/ui/canvas/ui_canvas_module.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/anchored_transform.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"

inline EngineTestLibrary CanvasTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &UICanvasModule::RegisterClasses;
    library.registerTransfers = &UICanvasModule::RegisterTransfers;
    return library;
}

class CanvasTest : public ::testing::Test {
protected:
    static constexpr int32_t ScreenWidth = 1920;
    static constexpr int32_t ScreenHeight = 1080;

    void SetUp() override
    {
        device = CreateRecordingGraphicsDevice();
        // The device is made current before startup, so the engine finds it in place while its
        // libraries initialize.
        SetRealGraphicsDevice(device);
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), RenderTestLibrary(), CanvasTestLibrary()};
        // The virtual call runs from SetUp, when the test object is fully constructed, so a
        // derived test's override is reached. The same call from this class's constructor would
        // miss it.
        options.registerClasses = [this] { RegisterMoreClasses(); };
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        // Records whether a screen manager was already there. One made here is destroyed in
        // TearDown; one found here is only resized, and gets its old size back.
        createdScreen = ScreenManager::Get() == nullptr;
        if (createdScreen) {
            ScreenManager::Create(ScreenWidth, ScreenHeight);
        } else {
            savedWidth = ScreenManager::Get()->GetWidth();
            savedHeight = ScreenManager::Get()->GetHeight();
            ScreenManager::Get()->ApplyResolution(ScreenWidth, ScreenHeight, false, 0);
        }
    }
    void TearDown() override
    {
        for (NativeObject* object : assets)
            NativeObject::Destroy(object);
        assets.clear();
        // Runs newest first because destroying an entity takes its children with it. With canvas A
        // and then child B, B goes first and A after it; oldest first would destroy B along with A
        // and then reach B's dangling pointer. Tests should therefore make parents before
        // children.
        for (auto it = entities.rbegin(); it != entities.rend(); ++it)
            DestroyEntityHierarchy(*it);
        entities.clear();
        if (createdScreen)
            ScreenManager::Destroy();
        else
            ScreenManager::Get()->ApplyResolution(savedWidth, savedHeight, false, 0);
        // The engine stops while the device is still current; only then is the device detached and
        // destroyed.
        startup.Stop();
        SetRealGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    // A test's own classes, registered after the libraries' classes.
    virtual void RegisterMoreClasses() {}

    // An active entity with a rect transform and a canvas, below parent when given.
    UICanvas* MakeCanvas(const char* name, UICanvas* parent = nullptr, UICanvasRenderMode mode = UICanvasRenderMode::ScreenSpaceOverlay)
    {
        Entity* entity = Track(Entity::CreateWithComponents(name, {"AnchoredTransform", "UICanvas"}));
        UICanvas* canvas = static_cast<UICanvas*>(entity->QueryComponentByTypeRange(UICanvas::typeRecord));
        // The mode is applied only to a root canvas; with a parent given, the mode argument is
        // ignored.
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent->GetEntity()->GetTransform(), 0);
        else
            canvas->SetRenderMode(mode);
        return canvas;
    }
    Camera* MakeCamera(const char* name, Transform* parent = nullptr)
    {
        Entity* entity = Track(Entity::CreateWithComponents(name, {"Transform", "Camera"}));
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        return static_cast<Camera*>(entity->QueryComponentByTypeRange(Camera::typeRecord));
    }
    // An active entity with a rect transform and a canvas renderer, below the transform.
    UICanvasRenderer* MakeRenderer(const char* name, Transform* parent, const char* extra = nullptr)
    {
        // Two full calls are needed because a braced list has a fixed length and cannot leave out
        // its last name when extra is null.
        Entity* entity = extra != nullptr
                             ? Track(Entity::CreateWithComponents(name, {"AnchoredTransform", "UICanvasRenderer", extra}))
                             : Track(Entity::CreateWithComponents(name, {"AnchoredTransform", "UICanvasRenderer"}));
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        return static_cast<UICanvasRenderer*>(entity->QueryComponentByTypeRange(UICanvasRenderer::typeRecord));
    }
    static Transform* TransformOf(Component* component) { return component->GetEntity()->GetTransform(); }
    // The fixture owns the material through the assets list, so a test must not destroy it itself.
    Material* MakeMaterial()
    {
        auto* material = static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, Label50, CreateMode::Normal));
        assets.push_back(material);
        return material;
    }
    // A mesh of one quad (4 vertices, 6 indices) per submesh, over the square from lo to hi.
    Mesh* MakeQuadMesh(uint32_t submeshCount, float lo = 0.0f, float hi = 10.0f)
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label50, CreateMode::Normal));
        assets.push_back(mesh);
        // The corners run around the square from (lo, lo), and the indices 0 1 2 and 2 3 0 split
        // it into two triangles along the diagonal from corner 0 to corner 2.
        const Vector3f positions[4] = {{lo, lo, 0.0f}, {lo, hi, 0.0f}, {hi, hi, 0.0f}, {hi, lo, 0.0f}};
        mesh->SetVertices(positions, 4);
        // The submeshes must exist before the loop fills them. Each one gets the same six indices,
        // so they all cover the same square.
        mesh->SetSubMeshCount(submeshCount, false);
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        for (uint32_t s = 0; s < submeshCount; ++s)
            mesh->SetIndices(indices, 6, s, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16);
        // Bounds are given as centre and half size: the default 0 to 10 square has its centre at
        // 5, 5 and extends 5 each way, with no depth.
        mesh->SetBounds(AABB(Vector3f((lo + hi) / 2, (lo + hi) / 2, 0.0f), Vector3f((hi - lo) / 2, (hi - lo) / 2, 0.0f)));
        return mesh;
    }
    // The canvas's list gathered again and its renderers synced.
    static void Refresh(UICanvas* canvas)
    {
        // Marking comes first so that the rebuild finds the list dirty even if the test changed
        // nothing the canvas noticed. The sync comes last, to work from the rebuilt instructions.
        canvas->MarkDirty(UIInstructionDirty::List);
        canvas->RebuildInstructions();
        UICanvasManager::Get()->SyncDirtyRenderers(canvas);
    }

    // Hands the entity to TearDown for destruction and returns it, so a creation call can be
    // wrapped in place.
    Entity* Track(Entity* entity)
    {
        entities.push_back(entity);
        return entity;
    }
    // Destroys a tracked entity now.
    void DestroyTracked(Entity* entity)
    {
        // The entry leaves the list before the entity dies, or TearDown would destroy it twice.
        // Only this entity's entry is removed, so tracked children have to be destroyed before
        // their parent.
        for (auto it = entities.begin(); it != entities.end(); ++it)
            if (*it == entity) {
                entities.erase(it);
                break;
            }
        DestroyEntityHierarchy(entity);
    }
    static AnchoredTransform* RectOf(UICanvas* canvas)
    {
        // The cast relies on the canvas having been made with an AnchoredTransform, as MakeCanvas
        // does.
        return static_cast<AnchoredTransform*>(canvas->GetEntity()->GetTransform());
    }
    static std::vector<UICanvas*> Roots()
    {
        // Returns a copy, so a test can keep it and compare it after the manager's own list has
        // changed.
        const DynamicArray<UICanvas*>& roots = UICanvasManager::Get()->Roots();
        return std::vector<UICanvas*>(roots.begin(), roots.end());
    }

    // The bytes a device buffer holds (the null device keeps them in memory).
    template <class T>
    std::vector<T> BufferContents(UICanvasBuffer* holder, uint32_t count)
    {
        // Maps the buffer through the write call but only reads from it. The count is in elements,
        // so 6 values of uint16_t map 12 bytes, and the copy is made before the mapping ends.
        const T* bytes = static_cast<const T*>(device->BeginBufferWrite(holder->buffer, 0, count * sizeof(T)));
        std::vector<T> out(bytes, bytes + count);
        device->EndBufferWrite(holder->buffer, 0);
        return out;
    }

    RecordingGraphicsDevice* device = nullptr;
    EngineTestStartup startup;
    std::vector<NativeObject*> assets;
    std::vector<Entity*> entities;
    bool createdScreen = false;
    // The earlier screen size, meaningful only when createdScreen is false.
    int32_t savedWidth = 0;
    int32_t savedHeight = 0;
};
