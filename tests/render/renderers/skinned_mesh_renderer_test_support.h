#pragma once
// Test fixture of skinned mesh renderers: the render fixture with a fake animator (class 95) and
// fake animation skinning callbacks of settable skeleton matrices behind the module slot, a
// recording cloth behind the cloth slot, and the four-vertex, two-bone mesh: vertices 0 to 3 at
// x = 0..3 along a bone chain, weighted (1, 0), (0.75, 0.25), (0.25, 0.75), (0, 1) to bones 0 and
// 1, identity bind poses, normals (0, 1, 0) and tangents (1, 0, 0, -1).

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/hash/crc32.h"
#include "core/memory/memory_manager.h"
#include "core/memory/ref_counted_object.h"
#include "core/services/animation_skinning_callbacks.h"
#include "core/services/cloth_interface.h"
#include "core/services/module_interface_slots.h"
#include "graphics/graphics_caps.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/skinned_vertex_buffer.h"
#include "objects/component_adding.h"
#include "objects/native_class_registration.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "render/renderers/skinned_mesh_update.h"
#include "tests/render/render_test_support.h"

// The animator as the skinned renderer finds it: a component of class 95.
class FakeAnimator final : public Component {
public:
    static constexpr int32_t PersistentId = SkinnedMeshRenderer::AnimatorClassId;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<FakeAnimator, Component>("FakeAnimator"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeAnimator(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    JobFence fence;
};

// Skeleton bones named by path hash, each with a settable world matrix.
class FakeSkinningCallbacks final : public AnimationSkinningCallbacks {
public:
    bool MapBonePathHashes(NativeObject&, const uint32_t* hashes, uint32_t count, uint16_t* out) override
    {
        ++mapCalls;
        for (uint32_t index = 0; index < count; ++index) {
            const auto found = skeleton.find(hashes[index]);
            if (found == skeleton.end())
                return false;
            out[index] = found->second;
        }
        return true;
    }
    JobFence* AnimatorJobFence(NativeObject& animator) override { return &static_cast<FakeAnimator&>(animator).fence; }
    JobFunction BoneMatrixJob() const override { return &FillMatrices; }

    static void FillMatrices(void* data)
    {
        auto* request = static_cast<BoneMatrixRequest*>(data);
        for (int32_t bone = 0; bone < request->boneCount; ++bone)
            std::memcpy(request->outMatrices + 16 * bone, current->matrices[request->skeletonIndices[bone]].data,
                        sizeof(float) * 16);
        ++current->jobsRun;
        if (request->meshData != nullptr)
            ReleaseRefCounted(request->meshData);
        request->~BoneMatrixRequest();
        MemFree(request, LabelTempShared);
    }

    static inline FakeSkinningCallbacks* current = nullptr;
    std::map<uint32_t, uint16_t> skeleton;
    std::vector<Matrix4x4f> matrices;
    int32_t mapCalls = 0;
    int32_t jobsRun = 0;
};

// Records what the skinning hands each cloth.
class RecordingCloth final : public ClothInterface {
public:
    struct Handed {
        void* cloth;
        std::vector<float> positions;  // x, y, z of each vertex
        bool normals;
        bool initial;
    };
    void* GetScene() override { return nullptr; }
    void SetGravity(const float*) override {}
    void OnSkinned(void* cloth, uint8_t* positions, uint8_t* normals, uint8_t*, uint32_t stride, bool initial) override
    {
        Handed record{cloth, {}, normals != nullptr, initial};
        for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
            float p[3];
            std::memcpy(p, positions + vertex * stride, sizeof(p));
            record.positions.insert(record.positions.end(), p, p + 3);
        }
        handed.push_back(record);
    }
    void InitSdk() override {}
    void ForgetScene() override {}
    void ReleaseScene() override {}
    uint32_t vertexCount = 0;
    std::vector<Handed> handed;
};

class SkinnedMeshRendererTest : public RenderTest {
protected:
    static constexpr uint32_t VertexCount = 4;

    void RegisterTestClasses() override { FakeAnimator::RegisterClass(); }
    void SetUp() override
    {
        RenderTest::SetUp();
        FakeSkinningCallbacks::current = &callbacks;
        SetAnimationSkinningCallbacks(&callbacks);
        cloth.vertexCount = VertexCount;
        SetClothInterface(&cloth);
    }
    void TearDown() override
    {
        TearDownDeviceSkinning();
        SetClothInterface(nullptr);
        SetAnimationSkinningCallbacks(nullptr);
        FakeSkinningCallbacks::current = nullptr;
        RenderTest::TearDown();
    }

    static Transform* AddTransform(Entity* entity)
    {
        Transform* transform = Produce<Transform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        return transform;
    }
    static Entity* MakeEntity(const char* name)
    {
        Entity* entity = Produce<Entity>();
        entity->SetName(name);
        entity->SetActive(true);
        AddTransform(entity);
        return entity;
    }
    static Component* Add(Entity* entity, const char* className)
    {
        CoreString error;
        Component* component = AddComponentByName(entity, className, &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return component;
    }

    // The four-vertex, two-bone mesh, with bindPoses bind poses and bone index highBone in the
    // last vertex's second influence.
    static Mesh* MakeArmMesh(uint32_t bindPoses = 2, int32_t highBone = 1)
    {
        Mesh* mesh = Produce<Mesh>();
        const Vector3f positions[VertexCount] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        const Vector3f normals[VertexCount] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        const float tangents[VertexCount * 4] = {1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1, 1, 0, 0, -1};
        EXPECT_TRUE(mesh->SetVertices(positions, VertexCount));
        EXPECT_TRUE(mesh->SetNormals(normals, VertexCount));
        EXPECT_TRUE(mesh->SetTangents(tangents, VertexCount));
        const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
        BoneWeights4 weights[VertexCount] = {{{1, 0, 0, 0}, {0, 1, 0, 0}},
                                             {{0.75f, 0.25f, 0, 0}, {0, 1, 0, 0}},
                                             {{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}},
                                             {{0, 1, 0, 0}, {0, highBone, 0, 0}}};
        EXPECT_TRUE(mesh->SetBoneWeights(weights, VertexCount));
        std::vector<Matrix4x4f> poses(bindPoses);
        mesh->SetBindPoses(poses.data(), bindPoses);
        mesh->RecalculateBounds();
        return mesh;
    }
    // Three channels of one frame each; channel c moves vertex 3 by (0, 0, c + 1) at weight 100.
    static void AddBlendShapes(Mesh& mesh)
    {
        for (int32_t channel = 0; channel < 3; ++channel) {
            Vector3f deltas[VertexCount] = {};
            deltas[3] = Vector3f(0, 0, float(channel + 1));
            BlendShapeFrame frame;
            ASSERT_TRUE(BlendShapes::AddFrameDeltas(deltas, nullptr, nullptr, mesh.blendShapes.deltaVertices, frame,
                                                    VertexCount));
            mesh.blendShapes.frames.PushBack(frame);
            mesh.blendShapes.frameWeights.PushBack(100.0f);
            BlendShapeChannel record;
            const char* names[3] = {"lift", "bulge", "twist"};
            BlendShapes::MakeChannel(names[channel], channel, 1, record);
            mesh.blendShapes.channels.push_back(record);
        }
    }

    // A renderer of mesh on its own entity, driven by two bone entities under it: bone 0 at the
    // origin, bone 1 lifted by (0, 2, 0).
    SkinnedMeshRenderer* MakeRenderer(Mesh* mesh, bool withBones = true)
    {
        rendererEntity = MakeEntity("Body");
        auto* renderer = static_cast<SkinnedMeshRenderer*>(Add(rendererEntity, "SkinnedMeshRenderer"));
        renderer->SetQuality(2);  // two influences a vertex; 0 would follow the quality level's count
        renderer->SetMesh(mesh);
        if (withBones) {
            boneEntities[0] = MakeEntity("Upper");
            boneEntities[1] = MakeEntity("Lower");
            boneEntities[1]->GetTransform()->SetPosition(Vector3f(0, 2, 0));
            const ObjectRef references[2] = {{boneEntities[0]->GetTransform()->GetInstanceId()},
                                             {boneEntities[1]->GetTransform()->GetInstanceId()}};
            renderer->SetBones(references, 2);
        }
        Renderer::ProcessPendingUpdates(true);
        return renderer;
    }

    // The positions of the renderer's deformed buffer.
    std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer)
    {
        std::vector<Vector3f> out;
        if (renderer.skinnedBuffer == nullptr)
            return out;
        if (renderer.pendingUpdateHandle != 0) {
            device->FinishGeometryWriteJob(renderer.pendingUpdateHandle);
            renderer.pendingUpdateHandle = 0;
        }
        GraphicsBuffer* buffer = renderer.skinnedBuffer->GetBuffer();
        const uint8_t* bytes = static_cast<const uint8_t*>(device->BeginBufferWrite(buffer, 0, buffer->byteSize));
        const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().streams[0].stride;
        for (uint32_t vertex = 0; vertex < VertexCount && bytes != nullptr; ++vertex) {
            Vector3f p;
            std::memcpy(&p, bytes + vertex * stride, sizeof(p));
            out.push_back(p);
        }
        device->EndBufferWrite(buffer, 0);
        return out;
    }

    // The recording device claims device skinning (its own form runs the CPU kernels) until the
    // test ends; the process's capability record goes back as it was.
    void ClaimDeviceSkinning()
    {
        if (!savedCaps)
            savedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());
        device->answers.supportsDeviceSkinning = true;
        device->ReportCapabilities();
    }
    void TearDownDeviceSkinning()
    {
        if (savedCaps)
            GetGraphicsCaps() = *savedCaps;
        savedCaps.reset();
    }

    std::unique_ptr<GraphicsCaps> savedCaps;
    FakeSkinningCallbacks callbacks;
    RecordingCloth cloth;
    Entity* rendererEntity = nullptr;
    Entity* boneEntities[2] = {};
};
