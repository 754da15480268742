#pragma once
// Test fixture of the render library: the engine started up to its message matrix with the
// render classes and their transfers and the renderer scene, a recording device as the main
// thread's device, entities with a transform and a polyline renderer, a camera, and the
// raising of the polyline render event (GlobalCallbacks list 42) as the render code does.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "math/curves/line_geometry.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/native_object_internal.h"
#include "objects/object_queries.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/polyline_renderer.h"
#include "render/render_node.h"
#include "render/pipeline/renderer_scene.h"
#include "tests/support/engine_test_libraries.h"

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RenderTestLibrary()};
        for (const EngineTestLibrary& library : MoreLibraries())
            options.libraries.push_back(library);
        options.registerClasses = [this] { RegisterTestClasses(); };
        options.beforeClassInitialise = [this] { BeforeClassInitialise(); };
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
    }

    void TearDown() override
    {
        startup.Stop();
        DestroyGraphicsDevice(device);
    }

    // Libraries above the render library that a module's tests start after it.
    virtual std::vector<EngineTestLibrary> MoreLibraries() const { return {}; }
    // The test's own classes, after the libraries' and before the numbering.
    virtual void RegisterTestClasses() {}
    // Between the numbering of the classes and their Initialise callbacks.
    virtual void BeforeClassInitialise() {}

    template <class T>
    static T* Produce()
    {
        return static_cast<T*>(ProduceObject(&T::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }

    // An active entity with a reset transform at position and a reset polyline renderer
    // holding the points, in the scene when it has two points or more.
    static PolylineRenderer* MakePolyline(const std::vector<Vector3f>& points, const Vector3f& position = {})
    {
        Entity* entity = Produce<Entity>();
        entity->SetActive(true);
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        transform->SetPosition(position);
        PolylineRenderer* renderer = Produce<PolylineRenderer>();
        renderer->Reset();
        entity->AddComponentInternal(renderer);
        renderer->SetPositionCount(static_cast<int32_t>(points.size()));
        if (!points.empty())
            renderer->SetPositions(points.data(), static_cast<int32_t>(points.size()));
        // The frame's step that lets changed renderers join the scene.
        Renderer::ProcessPendingUpdates(true);
        return renderer;
    }

    // A camera at the origin looking down -z, or at its own view matrix.
    static Camera* MakeCamera(const Matrix4x4f& worldToCamera = Matrix4x4f())
    {
        Camera* camera = Produce<Camera>();
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
        camera->SetProjectionMatrix(projection);
        camera->SetWorldToCameraMatrix(worldToCamera);
        return camera;
    }

    // The render code's event for one camera and these renderers.
    static void RaiseRenderEvent(const std::vector<PolylineRenderer*>& renderers, Camera* camera)
    {
        std::vector<RendererNode*> nodes;
        for (PolylineRenderer* renderer : renderers)
            nodes.push_back(&renderer->GetNode());
        const Matrix4x4f worldToCamera = camera->GetWorldToCameraMatrix();
        GlobalCallbacks::Get().Invoke<GlobalList::PolylineRenderEvent>(
            static_cast<RendererNode* const*>(nodes.data()), static_cast<int32_t>(nodes.size()), camera,
            &worldToCamera);
    }

    // Prepares the renderer's node and draws it on the recording device; the vertices drawn.
    std::vector<LineVertex> Draw(PolylineRenderer& renderer)
    {
        RenderNodeQueue queue;
        const int32_t index = renderer.AppendRenderNode(queue);
        if (index < 0)
            return {};
        const RenderNode& node = queue.Node(static_cast<uint32_t>(index));
        EXPECT_EQ(node.flags, PolylineRenderer::RenderNodeFlags);
        const size_t before = device->draws.size();
        node.draw(&queue.Node(0), static_cast<uint32_t>(index), nullptr, 0);
        if (device->draws.size() == before)
            return {};
        // The node draws one range of its chunk: the vertices of that range.
        const RecordingGraphicsDevice::Draw& draw = device->draws.back();
        EXPECT_EQ(draw.ranges.size(), 1u);
        EXPECT_EQ(draw.stride, sizeof(LineVertex));
        if (draw.ranges.size() != 1 || draw.stride != sizeof(LineVertex))
            return {};
        const GeometryDrawRange& range = draw.ranges[0];
        const size_t first = size_t(range.firstVertex) * sizeof(LineVertex);
        const size_t bytes = size_t(range.vertexCount) * sizeof(LineVertex);
        if (first + bytes > draw.bytes.size())
            return {};
        std::vector<LineVertex> vertices(range.vertexCount);
        if (bytes != 0)
            std::memcpy(static_cast<void*>(vertices.data()), draw.bytes.data() + first, bytes);
        return vertices;
    }

    EngineTestStartup startup;
    RecordingGraphicsDevice* device = nullptr;
};
