// Fuzz target of the skinned mesh renderer's reader: the native and the byte-swapped stream
// reads and the read by name against the class's own field tree, then what a frame asks of a
// loaded renderer: its bounds, one frame step (with the fake animator above it when the stored
// bone list is empty) and a sampling job, over a small fixed two-bone mesh on the null device.
//
// Input: one byte of options, then the renderer's data, read over exactly its range from a
// buffer of exactly its size. Options: the low seven bits modulo 3 pick the read (0 native, 1
// byte-swapped, 2 by name); bit 7 says that by-name data is stored in the other byte order.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/common_string_set.h"
#include "core/hash/crc32.h"
#include "core/log/log.h"
#include "core/memory/memory_manager.h"
#include "core/services/animation_skinning_callbacks.h"
#include "core/services/module_interface_slots.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/skin_job.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/entity.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/object_destruction.h"
#include "objects/object_system.h"
#include "objects/transform/transform.h"
#include "objects/type_registry.h"
#include "render/render_classes.h"
#include "render/renderers/render_class_transfers.h"
#include "render/renderers/skinned_mesh_renderer.h"
#include "render/renderers/skinned_mesh_update.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr uint32_t VertexCount = 4;

// The animator the renderer finds above it when its stored bone list is empty.
class FuzzAnimator final : public Component {
public:
    static constexpr int32_t PersistentId = SkinnedMeshRenderer::AnimatorClassId;
    static inline TypeRecord typeRecord{};
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FuzzAnimator(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    JobFence fence;
};

// A two-bone skeleton: every path hash maps to bone index hash % 2, with fixed matrices.
class FuzzSkinningCallbacks final : public AnimationSkinningCallbacks {
public:
    bool MapBonePathHashes(NativeObject&, const uint32_t* hashes, uint32_t count, uint16_t* out) override
    {
        for (uint32_t index = 0; index < count; ++index)
            out[index] = uint16_t(hashes[index] % 2);
        return true;
    }
    JobFence* AnimatorJobFence(NativeObject& animator) override { return &static_cast<FuzzAnimator&>(animator).fence; }
    JobFunction BoneMatrixJob() const override { return &Fill; }
    static void Fill(void* data)
    {
        auto* request = static_cast<BoneMatrixRequest*>(data);
        for (int32_t bone = 0; bone < request->boneCount; ++bone) {
            Matrix4x4f m;
            m.data[13] = float(request->skeletonIndices[bone]);
            std::memcpy(request->outMatrices + 16 * bone, m.data, sizeof(m.data));
        }
        if (request->meshData != nullptr)
            ReleaseRefCounted(request->meshData);
        request->~BoneMatrixRequest();
        MemFree(request, LabelTempShared);
    }
};

struct Started {
    FieldTree tree{LabelTempThread};
    Mesh* mesh = nullptr;
    FuzzSkinningCallbacks callbacks;
};

Mesh* MakeFixedMesh()
{
    auto* mesh = static_cast<Mesh*>(ProduceResetObject(Mesh::typeRecord));
    const Vector3f positions[VertexCount] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const Vector3f normals[VertexCount] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, VertexCount);
    mesh->SetNormals(normals, VertexCount);
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    mesh->SetIndices(indices, 6, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16);
    const BoneWeights4 weights[VertexCount] = {{{1, 0, 0, 0}, {0, 1, 0, 0}},
                                               {{0.75f, 0.25f, 0, 0}, {0, 1, 0, 0}},
                                               {{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}},
                                               {{0, 1, 0, 0}, {0, 1, 0, 0}}};
    mesh->SetBoneWeights(weights, VertexCount);
    const Matrix4x4f poses[2];
    mesh->SetBindPoses(poses, 2);
    mesh->bonePathHashes.PushBack(Crc32OfCString("Upper"));
    mesh->bonePathHashes.PushBack(Crc32OfCString("Upper/Lower"));
    mesh->RecalculateBounds();
    return mesh;
}

// Once per process: quiet logs, the object system with the core and render classes, the fuzz
// animator class and the transfers, a null device, the headless screen, the stored tree, the
// fixed mesh and the skinning callbacks.
Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartRendering([] { RegisterNativeClass<FuzzAnimator, Component>("FuzzAnimator"); },
                                             nullptr);
        static Started state;
        NativeObject* object = ProduceResetObject(SkinnedMeshRenderer::typeRecord);
        FieldTree::BuildForObject(*object, state.tree, 0);
        NativeObject::Destroy(object);
        state.mesh = MakeFixedMesh();
        SetAnimationSkinningCallbacks(&state.callbacks);
        return &state;
    }();
    return *started;
}

Entity* MakeEntity()
{
    auto* entity = static_cast<Entity*>(ProduceResetObject(Entity::typeRecord));
    entity->SetActive(true);
    entity->AddComponentInternal(static_cast<Component*>(ProduceResetObject(Transform::typeRecord)));
    return entity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& state = StartOnce();
    const uint8_t options = data[0];
    auto* renderer = static_cast<SkinnedMeshRenderer*>(ProduceResetObject(SkinnedMeshRenderer::typeRecord));
    ReadObjectFromFuzzInput(*renderer, FuzzReadContextOf(options), &state.tree, FuzzByNameDataSwapped(options), data + 1,
                            size - 1);
    // What the stored data names stays; the mesh is the fixed one, under an animator.
    Entity* character = MakeEntity();
    character->AddComponentInternal(static_cast<Component*>(ProduceResetObject(FuzzAnimator::typeRecord)));
    Entity* body = MakeEntity();
    Transform::SetParent(body->GetTransform(), character->GetTransform(), 0);
    body->AddComponentInternal(renderer);
    renderer->SetMesh(state.mesh);
    renderer->RefreshMesh();
    renderer->OnBecameVisible();
    for (uint32_t channel = 0; channel < 3; ++channel)
        renderer->GetBlendShapeWeight(channel);
    renderer->CountActiveBlendShapes();
    renderer->GetLocalBounds();
    renderer->UpdateBounds();
    UpdateSkinnedMeshes(true, nullptr);
    SkinJob::Free(renderer->PrepareSkinForSampling(Matrix4x4f()));
    DestroyEntityHierarchy(character);
    return 0;
}
