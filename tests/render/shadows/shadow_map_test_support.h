/*
 * Builds by hand the inputs that a shadow map job needs and records what it draws, without a scene
 * or real shader code. A test makes shaders, then materials on them, then a job, and adds nodes to
 * that job's own queue; only after that does it collect casters or run the setup. The fixture
 * keeps a reference to every job and material until TearDown, which releases them from the users
 * down to what they use. Each node's draw callback is LogDraw, which may run on worker threads and
 * so appends to a static list under a lock.
 */
#pragma once
// What the shadow map job and render tests share: a camera's shadow culling context, shaders
// whose one sub-shader has a shadow-caster pass (or none), lights, and jobs built by hand over
// render nodes whose draws log {node, normal bias, calls logged before the draw}.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "core/memory/labelled_new.h"
#include "core/memory/ref_counted_object.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/light_shared_data.h"
#include "render/render_node.h"
#include "render/shadows/shadow_map_job.h"
#include "render/shadows/shadow_map_render.h"
#include "tests/render/render_test_support.h"

// A camera at the origin looking down -z: field of view 60, aspect 1, near 1, shadow distance
// and far clip 40, 512 pixels square.
inline void FillShadowTestContext(ShadowCullingContext& context)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 40.0f);
    // The camera sits at the origin with an identity pose, so world-to-clip is just the
    // projection, and one matrix serves all four fields.
    context.cameraWorldToClip = projection;
    context.shadowWorldToClip = projection;
    context.shadowProjection = projection;
    context.cullingMatrix = projection;
    context.cameraToWorld.SetIdentity();
    Matrix4x4f::InvertFull(projection, context.shadowClipToWorld);
    ExtractFrustumPlanes(projection, context.planesAtShadowDistance);
    // The shadow distance equals the far clip, 40, so both sets of planes are the same. A change
    // to either distance needs its own extraction here, and a new ratio in
    // shadowDistanceOverProjectionFar.
    std::copy(context.planesAtShadowDistance, context.planesAtShadowDistance + 6, context.planesAtFarClip);
    context.cameraForward = Vector3f(0, 0, -1);
    context.cullingMask = 0xFFFFFFFFu;
    context.pixelWidth = context.pixelHeight = 512.0f;
    context.shadowDistance = 40.0f;
    context.projectionNear = context.nearClip = 1.0f;
    context.projectionFar = context.farClip = 40.0f;
    context.fieldOfView = 60.0f;
    context.aspect = 1.0f;
    context.shadowDistanceOverProjectionFar = 1.0f;
}

// A light pointing down -y (its forward, column 2).
inline Matrix4x4f ShadowTestLightPose(const Vector3f& position = {0, 10, -10})
{
    Matrix4x4f m;
    // The three columns are orthonormal and right-handed: x cross y gives (0, -1, 0), the third
    // one. The pose is therefore a pure rotation, without mirroring or scale.
    m.SetColumns3x3(Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    // The matrix is stored by columns, so elements 12 to 14 are the translation.
    m.data[12] = position.x;
    m.data[13] = position.y;
    m.data[14] = position.z;
    return m;
}

class ShadowMapTestBase : public RenderTest {
protected:
    // callsBefore is the length of the drawing device's log at that moment, so the calls at lower
    // indices came before the draw.
    struct Drawn {
        uint32_t node;
        float normalBias;
        size_t callsBefore;
    };

    void SetUp() override
    {
        RenderTest::SetUp();
        // The global properties may already exist; TearDown destroys them only if this fixture
        // created them.
        ownsGlobals = GlobalShaderProperties::Get() == nullptr;
        if (ownsGlobals)
            GlobalShaderProperties::Create();
        FillShadowTestContext(context);
        // The list is static and outlives a fixture, so draws of an earlier test would otherwise
        // still be in it.
        drawn.clear();
    }

    void TearDown() override
    {
        // Jobs go first because their nodes refer to materials, then materials because they point
        // to shaders through a plain pointer, then the shader runtimes. The base class goes last,
        // since it was set up first.
        for (ShadowMapJob* job : jobs)
            job->Release();
        for (MaterialSharedData* material : materials)
            material->Release();
        for (auto& shader : shaders)
            shader->DestroyOwnRuntime();
        if (ownsGlobals)
            GlobalShaderProperties::Destroy();
        RenderTest::TearDown();
    }

    // A shader whose one sub-shader has a plain pass and, with caster set, a shadow-caster pass.
    Shader& MakeShader(bool caster = true)
    {
        // The shaders are held by unique_ptr, so the returned reference stays valid when later
        // calls make the vector grow.
        shaders.push_back(std::make_unique<Shader>());
        auto* runtime = new ShaderRuntime();
        auto sub = std::make_unique<SubShaderRuntime>();
        const int32_t passCount = caster ? 2 : 1;
        for (int32_t index = 0; index < passCount; ++index) {
            auto* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
            pass->passType = index == 1 ? TypedPassType : 4;
            // A pass binds only with a vertex program; this one holds no code.
            auto* programs = new ShaderProgramSet(1, VertexStageSlot);
            programs->AddProgram(new ShaderProgram(CoreString("shadow test"), 0, DynamicArray<uint8_t>(Label20),
                                                   nullptr, ShaderKeywordSet{}));
            pass->SetStageProgramSet(VertexStageSlot, programs);
            // Drops the reference held since creation and leaves the program set to the pass.
            programs->Release();
            sub->AppendPass(pass);
        }
        // Must name the caster pass's position in the list built above: index 1, after the plain
        // pass, or -1 when there is none.
        sub->typedPassIndex = caster ? 1 : -1;
        sub->typedPassEnabled = caster ? 1 : 0;
        runtime->subShaders.push_back(std::move(sub));
        runtime->slotSubShader[0] = 0;
        shaders.back()->SetRuntime(runtime);
        return *shaders.back();
    }

    // The caller picks the id, and tests use it to steer the drawing order. The reference from
    // Create stays in the materials list until TearDown; the nodes take their own.
    MaterialSharedData* MakeMaterial(Shader& shader, int32_t id)
    {
        MaterialSharedData* material = MaterialSharedData::Create();
        material->shader = &shader;
        material->ownerMaterialId = id;
        materials.push_back(material);
        return material;
    }

    ShadowMapJob& MakeJob(LightType kind, int32_t cascadeCount = 1, int32_t size = 512)
    {
        LightSharedData* light = CreateRefCounted<LightSharedData>(LabelTempShared);
        light->type = int32_t(kind);
        light->range = 20.0f;
        light->spotCotangent = 1.0f;
        light->shadows.shadowType = 1;
        light->shadows.bias = 0.05f;
        light->shadows.normalBias = 0.4f;
        light->lightToWorld = ShadowTestLightPose();
        // Kept as the exact inverse of the pose set just above; a test that moves the light has to
        // update both matrices.
        Matrix4x4f::InvertFull(light->lightToWorld, light->worldToLight);
        ShadowMapJob* job = NewLabelled<ShadowMapJob>(LabelTempShared, context, *light, receivers);
        // The job keeps the light from here on, so the local reference is dropped.
        light->Release();
        jobs.push_back(job);
        job->lightKind = light->type;
        ShadowMapJobSettings settings;
        settings.quality.cascades = cascadeCount;
        settings.quality.projection = 0;
        settings.quality.shadows = 2;
        settings.quality.distance = 40.0f;
        settings.quality.cascadeSplit2 = 0.25f;
        settings.quality.cascadeSplits4 = Vector3f(0.1f, 0.25f, 0.5f);
        job->SetupCascades(settings);
        job->width = size;
        // Has to follow SetupCascades, because it reads the count the job settled on and not the
        // one requested. Two cascades lie side by side in a map of half height: 512 by 256 for the
        // default size.
        job->height = job->cascadeCount == 2 ? size / 2 : size;
        job->cube = kind == LightType::Point ? 1 : 0;
        return *job;
    }

    // A node of the job at the position drawing the materials; kind is its renderer kind and
    // castingMode its shadow-casting mode.
    uint32_t AddNode(ShadowMapJob& job, std::vector<MaterialSharedData*> slots, const Vector3f& position,
                     int32_t kind = 0, uint32_t castingMode = 1)
    {
        RenderNodeQueue& queue = job.nodeQueue;
        const uint32_t index = queue.AddNode();
        RenderNode& node = queue.Node(index);
        node.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        node.draw = &LogDraw;
        node.rendererKind = kind;
        node.flags = RendererFlags::WithField(node.flags, RendererFlags::ShadowCastingShift, castingMode);
        auto* entries = static_cast<RenderNodeMaterialEntry*>(
            queue.AllocateNodeData(uint32_t(sizeof(RenderNodeMaterialEntry) * slots.size())));
        for (size_t slot = 0; slot < slots.size(); ++slot) {
            // Every slot holds its own reference, so one material can be shared by hundreds of
            // nodes and still be released by the fixture separately.
            slots[slot]->AddRef();
            entries[slot] = RenderNodeMaterialEntry{slots[slot], -1};
        }
        node.materialEntries = entries;
        node.materialCount = uint32_t(slots.size());
        return index;
    }

    static void LogDraw(const RenderNode*, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t)
    {
        // Takes the device of the current thread, because a render job on a worker does not record
        // on the fixture's device. A draw's callsBefore is a position in that device's log, and
        // LastBefore can use it only when the draw ran on the fixture's own.
        auto* recording = static_cast<RecordingGraphicsDevice*>(GetThreadGraphicsDevice());
        const std::lock_guard<std::mutex> hold(logLock);
        drawn.push_back(Drawn{nodeIndex, recording->GetBuiltinValues().vectors[ShadowBuiltin::LightShadowBias][2],
                              recording->calls.size()});
    }

    // Lists nodes in the order they were logged. That is the drawing order when recording inline,
    // but draws from several workers may interleave.
    std::vector<uint32_t> DrawnNodes() const
    {
        std::vector<uint32_t> out;
        for (const Drawn& d : drawn)
            out.push_back(d.node);
        return out;
    }

    // Static because LogDraw is a plain callback with no pointer to the fixture.
    static inline std::mutex logLock;
    static inline std::vector<Drawn> drawn;

    bool ownsGlobals = false;
    ShadowCullingContext context;
    // A flat box in front of the camera, 2 to 20 units away and so well inside the shadow distance
    // of 40.
    MinMaxAABB receivers{Vector3f(-5, -1, -20), Vector3f(5, 1, -2)};
    std::vector<ShadowMapJob*> jobs;
    std::vector<std::unique_ptr<Shader>> shaders;
    std::vector<MaterialSharedData*> materials;
};
