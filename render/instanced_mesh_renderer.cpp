/*
 * Draws one mesh many times, once per matrix, through a renderer put into a one-frame list.
 * DrawMeshInstancedNow checks the request, copies the matrices into a property sheet while working
 * out their joint world bounds, and adds an InstancedMeshRenderer holding that sheet to the
 * camera's or the scene's list. PrepareRenderNode later makes a render node with its own reference
 * to the sheet; the node's callbacks draw it, instanced or matrix by matrix, and ReleaseNode gives
 * the reference back. The renderers live in a shared pool, so CreatePool has to run before the
 * first draw.
 */
#include "render/instanced_mesh_renderer.h"

#include <immintrin.h>
#include <cstring>
#include <new>

#include "core/containers/block_pool.h"
#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/shader.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_draw_passes.h"
#include "math/minmax_aabb.h"
#include "render/batched_node_draw.h"
#include "render/camera/camera.h"
#include "render/instancing_batch.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/standalone_node_pools.h"

namespace {

constexpr MemoryLabel PoolLabel = Label72;
// The instance sheet lives for the frame it is drawn in.
constexpr MemoryLabel SheetLabel = LabelTempShared;

BlockPool* pool = nullptr;

// What a node keeps in the queue's frame memory: the mesh's draw record and the instance sheet.
struct InstancedNodeData {
    // The node's meshDrawRecord points at this member, so both share the queue memory's lifetime.
    MeshRenderData record;
    // A counted reference, taken in PrepareRenderNode and given back in ReleaseNode.
    PropertySheet* sheet = nullptr;
};

const Matrix4x4f* SheetMatrices(const PropertySheet& sheet, uint32_t& count)
{
    // The sheet hands out untyped array values; the cast below holds only while a matrix is
    // exactly 16 floats, without padding.
    static_assert(sizeof(Matrix4x4f) == sizeof(float[16]));
    count = 0;
    return static_cast<const Matrix4x4f*>(
        sheet.GetArrayValues(PropertyKind::Matrix, InstanceWorldMatricesId(), &count));
}

// The union of the box transformed by every matrix: each one's centre moved by the matrix and
// its extents taken through the absolute linear part, as TransformAABB does, one column a
// register. A coordinate that is NaN leaves its axis as it was, as MinMaxAABB::Encapsulate does
// (minps and maxps answer their second operand when either is NaN).
MinMaxAABB InstanceBounds(const AABB& box, const Matrix4x4f* matrices, uint32_t count)
{
    // Every bit but the sign: the bitwise and with it turns -2 into 2, an absolute value without a
    // branch.
    const __m128 signless = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 cx = _mm_set1_ps(box.center.x), cy = _mm_set1_ps(box.center.y), cz = _mm_set1_ps(box.center.z);
    const __m128 ex = _mm_set1_ps(box.extents.x), ey = _mm_set1_ps(box.extents.y), ez = _mm_set1_ps(box.extents.z);
    // The box starts inside out, so the first instance sets both ends; a count of 0 would return
    // it that way.
    __m128 low = _mm_set1_ps(Maths::InfinityVector.x);
    __m128 high = _mm_set1_ps(-Maths::InfinityVector.x);
    for (uint32_t index = 0; index < count; ++index) {
        const float* m = matrices[index].data;
        const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8);
        const __m128 centre = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, cx), _mm_mul_ps(c1, cy)),
                                         _mm_add_ps(_mm_mul_ps(c2, cz), _mm_loadu_ps(m + 12)));
        // Absolute columns keep the extent positive under mirroring. With x scaled by -2 and moved
        // by 10, a box of centre 1 and extent 3 gets centre 8 and extent 6, so x runs from 2 to
        // 14.
        const __m128 extent =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(c0, signless), ex), _mm_mul_ps(_mm_and_ps(c1, signless), ey)),
                       _mm_mul_ps(_mm_and_ps(c2, signless), ez));
        // The running bound must stay the second operand; swapped, a NaN would get into it.
        low = _mm_min_ps(_mm_sub_ps(centre, extent), low);
        high = _mm_max_ps(_mm_add_ps(centre, extent), high);
    }
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(highs, high);
    return MinMaxAABB(Vector3f(lows[0], lows[1], lows[2]), Vector3f(highs[0], highs[1], highs[2]));
}

// Two matrices at a time, one in each half of the wide registers, with the same operations in the
// same order as InstanceBounds, so both give the same bounds; an odd last matrix is paired with
// itself.
struct WideBoundsConstants {
    // Both users fill this by position, so the member order must match their initialisers: mask,
    // centre, extents.
    __m256 signless, cx, cy, cz, ex, ey, ez;
};

// The first matrix's column goes in the low half, the second's in the high half. The cast leaves
// the high half undefined until the insert writes it. The loads are unaligned, so the matrices
// need no special alignment.
__attribute__((target("avx"))) inline __m256 LoadPair(const float* first, const float* second)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(first)), _mm_loadu_ps(second), 1);
}

// The target attribute lets this function use AVX even when the rest of the file is built without
// it, so a caller must know that the processor has it; BuildSheetAndBounds checks.
__attribute__((target("avx"))) inline void EncapsulatePair(const WideBoundsConstants& k, const float* a,
                                                           const float* b, __m256& low, __m256& high)
{
    const __m256 c0 = LoadPair(a, b), c1 = LoadPair(a + 4, b + 4), c2 = LoadPair(a + 8, b + 8);
    const __m256 centre = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(c0, k.cx), _mm256_mul_ps(c1, k.cy)),
                                        _mm256_add_ps(_mm256_mul_ps(c2, k.cz), LoadPair(a + 12, b + 12)));
    const __m256 extent = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_and_ps(c0, k.signless), k.ex), _mm256_mul_ps(_mm256_and_ps(c1, k.signless), k.ey)),
        _mm256_mul_ps(_mm256_and_ps(c2, k.signless), k.ez));
    low = _mm256_min_ps(_mm256_sub_ps(centre, extent), low);
    high = _mm256_max_ps(_mm256_add_ps(centre, extent), high);
}

__attribute__((target("avx"))) MinMaxAABB InstanceBoundsWide(const AABB& box, const Matrix4x4f* matrices,
                                                             uint32_t count)
{
    const WideBoundsConstants k{_mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), _mm256_set1_ps(box.center.x),
                                _mm256_set1_ps(box.center.y),  _mm256_set1_ps(box.center.z),
                                _mm256_set1_ps(box.extents.x), _mm256_set1_ps(box.extents.y),
                                _mm256_set1_ps(box.extents.z)};
    __m256 low0 = _mm256_set1_ps(Maths::InfinityVector.x), low1 = low0;
    __m256 high0 = _mm256_set1_ps(-Maths::InfinityVector.x), high1 = high0;
    uint32_t index = 0;
    for (; index + 4 <= count; index += 4) {
        EncapsulatePair(k, matrices[index].data, matrices[index + 1].data, low0, high0);
        EncapsulatePair(k, matrices[index + 2].data, matrices[index + 3].data, low1, high1);
    }
    // For 7 matrices the loop above takes 0 to 3, this one takes 4 with 5 and then 6 with itself.
    // Counting a matrix twice leaves a minimum and a maximum unchanged.
    for (; index < count; index += 2)
        EncapsulatePair(k, matrices[index].data, matrices[index + 1 < count ? index + 1 : index].data, low0, high0);
    low0 = _mm256_min_ps(low1, low0);
    high0 = _mm256_max_ps(high1, high0);
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    // Each half holds the bounds of the matrices that went through it; the smaller low and the
    // larger high of the two halves cover them all.
    _mm_store_ps(lows, _mm_min_ps(_mm256_extractf128_ps(low0, 1), _mm256_castps256_ps128(low0)));
    _mm_store_ps(highs, _mm_max_ps(_mm256_extractf128_ps(high0, 1), _mm256_castps256_ps128(high0)));
    return MinMaxAABB(Vector3f(lows[0], lows[1], lows[2]), Vector3f(highs[0], highs[1], highs[2]));
}

// InstanceBoundsWide over the matrices while they are copied to target, so the copy's reads
// feed the bounds: one pass where a copy and then the bounds would make two.
__attribute__((target("avx"))) MinMaxAABB CopyInstancesWide(const AABB& box, const Matrix4x4f* matrices,
                                                            uint32_t count, float* target)
{
    const WideBoundsConstants k{_mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)), _mm256_set1_ps(box.center.x),
                                _mm256_set1_ps(box.center.y),  _mm256_set1_ps(box.center.z),
                                _mm256_set1_ps(box.extents.x), _mm256_set1_ps(box.extents.y),
                                _mm256_set1_ps(box.extents.z)};
    __m256 low0 = _mm256_set1_ps(Maths::InfinityVector.x), low1 = low0;
    __m256 high0 = _mm256_set1_ps(-Maths::InfinityVector.x), high1 = high0;
    const float* source = matrices[0].data;
    uint32_t index = 0;
    // Four matrices are 64 floats, copied in eight steps of 8; group + 16, + 32 and + 48 are the
    // next three matrices.
    for (; index + 4 <= count; index += 4) {
        const float* group = source + size_t(index) * 16;
        for (uint32_t lane = 0; lane < 64; lane += 8)
            _mm256_storeu_ps(target + size_t(index) * 16 + lane, _mm256_loadu_ps(group + lane));
        EncapsulatePair(k, group, group + 16, low0, high0);
        EncapsulatePair(k, group + 32, group + 48, low1, high1);
    }
    // Copies the up to three matrices left over, with its own counter, because the bounds loop
    // below still needs index where the groups ended.
    for (uint32_t rest = index; rest < count; ++rest)
        for (uint32_t lane = 0; lane < 16; lane += 8)
            _mm256_storeu_ps(target + size_t(rest) * 16 + lane, _mm256_loadu_ps(source + size_t(rest) * 16 + lane));
    for (; index < count; index += 2)
        EncapsulatePair(k, matrices[index].data, matrices[index + 1 < count ? index + 1 : index].data, low0, high0);
    low0 = _mm256_min_ps(low1, low0);
    high0 = _mm256_max_ps(high1, high0);
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, _mm_min_ps(_mm256_extractf128_ps(low0, 1), _mm256_castps256_ps128(low0)));
    _mm_store_ps(highs, _mm_max_ps(_mm256_extractf128_ps(high0, 1), _mm256_castps256_ps128(high0)));
    return MinMaxAABB(Vector3f(lows[0], lows[1], lows[2]), Vector3f(highs[0], highs[1], highs[2]));
}

// Without the wide registers: the copy, then InstanceBounds over it.
MinMaxAABB CopyInstances(const AABB& box, const Matrix4x4f* matrices, uint32_t count, float* target)
{
    std::memcpy(target, matrices, size_t(count) * sizeof(Matrix4x4f));
    return InstanceBounds(box, reinterpret_cast<const Matrix4x4f*>(target), count);
}

using InstanceBoundsFunction = MinMaxAABB (*)(const AABB&, const Matrix4x4f*, uint32_t);
using CopyInstancesFunction = MinMaxAABB (*)(const AABB&, const Matrix4x4f*, uint32_t, float*);

// The instance sheet of BuildInstancedSheet (count already checked) and the bounds of the
// instances it holds. The matrices are copied in the pass that bounds them, unless the extra
// properties already hold the matrix array: then the sheet keeps that entry's count, as
// BuildInstancedSheet does, and the bounds come from the sheet's matrices.
bool BuildSheetAndBounds(PropertySheet& sheet, const Matrix4x4f* matrices, uint32_t count,
                         const PropertySheet* extra, const AABB& box, MinMaxAABB& bounds)
{
    // Asked once, on the first call, and kept: the wide functions must not run on a processor
    // without AVX.
    static const bool wide = __builtin_cpu_supports("avx");
    // The extras go in before the matrices, so an instance array among them is already there when
    // room is asked for.
    CopyInstancedSheetExtras(sheet, extra);
    if (void* room = sheet.ReserveArray(InstanceWorldMatricesId(), PropertyKind::Matrix, count)) {
        const CopyInstancesFunction copy = wide ? &CopyInstancesWide : &CopyInstances;
        bounds = copy(box, matrices, count, static_cast<float*>(room));
        return true;
    }
    // Not added: either the extras hold the array already, or the sheet refused the entry.
    if (sheet.Find(PropertyKind::Matrix, InstanceWorldMatricesId()) < 0)
        return false;
    if (!sheet.SetArray(PropertyKind::Matrix, InstanceWorldMatricesId(), matrices->data, count))
        return false;
    // If the extras' array has 10 entries and the call gives 4 matrices, copied is 10 and the
    // bounds cover 10; using count here could leave out instances that DrawEachInstance draws.
    uint32_t copied = 0;
    const Matrix4x4f* instances = SheetMatrices(sheet, copied);
    const InstanceBoundsFunction bound = wide ? &InstanceBoundsWide : &InstanceBounds;
    bounds = bound(box, instances, copied);
    return true;
}

}  // namespace

void InstancedMeshRenderer::CreatePool()
{
    // A second call keeps the existing pool. Elements have exactly this class's size and
    // alignment, so a larger derived class would not fit.
    if (pool == nullptr)
        pool = NewLabelled<BlockPool>(PoolLabel, uint32_t(sizeof(InstancedMeshRenderer)),
                                      StandaloneNodePools::BlockBytes, PoolLabel,
                                      uint32_t(alignof(InstancedMeshRenderer)));
}

void InstancedMeshRenderer::DestroyPool()
{
    if (pool == nullptr)
        return;
    // The renderers' memory is the pool's, so they must be deleted before this. Afterwards
    // operator delete finds no pool and does nothing.
    pool->FreeAllBlocks();
    DeleteLabelled(pool, PoolLabel);
    pool = nullptr;
}

InstancedMeshRenderer* InstancedMeshRenderer::Create(Mesh& mesh, Material& material)
{
    void* element = pool != nullptr ? pool->AllocateOne() : nullptr;
    return element != nullptr ? new (element) InstancedMeshRenderer(mesh, material) : nullptr;
}

void InstancedMeshRenderer::operator delete(void* element)
{
    if (pool != nullptr && element != nullptr)
        pool->Free(element);
}

InstancedMeshRenderer::InstancedMeshRenderer(Mesh& drawn, Material& material)
    : Renderer(PoolLabel, CreateMode::Normal, RendererKind), mesh(&drawn)
{
    // The owner is set before the node joins the mesh's user list, so a walk of the list finds it
    // filled in.
    meshUser.owner = this;
    drawn.AddUser(meshUser);
    SetMaterialCount(1);
    SetMaterialRefAt(material.GetInstanceId(), 0);
}

InstancedMeshRenderer::~InstancedMeshRenderer()
{
    // The list node is a member: left linked, the mesh's list would point into freed memory.
    ListNode::Unlink(meshUser);
    mesh = nullptr;
    SetInstanceSheet(nullptr);
}

void InstancedMeshRenderer::Setup(const AABB& worldBounds, int32_t drawnSubmesh, uint32_t shadowCastingMode,
                                  bool receiveShadows)
{
    // The instances keep their own matrices in the sheet, so the node's matrix only places the
    // joint box. Bounds from 2 to 14 on x give a translation of 8 and a local box from -6 to 6.
    RendererNode& part = GetNode();
    part.worldMatrix.SetTranslate(worldBounds.center);
    part.previousWorldMatrix = part.worldMatrix;
    part.localAABB = AABB(Vector3f(0, 0, 0), worldBounds.extents);
    part.worldAABB = worldBounds;
    // The node's first submesh is the one each of its material slots draws.
    part.staticBatch = StaticBatchInfo{uint16_t(drawnSubmesh), 0};
    part.transformDirty = 0;
    part.boundsDirty = 0;
    submesh = drawnSubmesh;
    SetShadowCastingMode(shadowCastingMode);
    SetReceiveShadows(receiveShadows);
}

void InstancedMeshRenderer::SetInstanceSheet(PropertySheet* sheet)
{
    // Takes over the caller's reference without adding one, and gives back that of the sheet held
    // before. Null just drops the old sheet.
    if (instanceSheet != nullptr)
        instanceSheet->Release();
    instanceSheet = sheet;
}

int32_t InstancedMeshRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    Mesh* drawn = GetMesh();
    if (drawn == nullptr || instanceSheet == nullptr)
        return -1;
    drawn->CheckGpuBuffersLost();
    if ((drawn->GetFlags() & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty)) != 0)
        drawn->UploadGpuBuffers();
    // Reserved before the node is built, so running out of memory here leaves no half-filled node
    // in the queue.
    void* room = queue.AllocateBytes(uint32_t(sizeof(InstancedNodeData)));
    if (room == nullptr)
        return -1;
    static_assert(alignof(InstancedNodeData) <= RenderNodeQueue::ByteAlignment);
    const uint32_t index = BuildRenderNode(queue, context);
    RenderNode& node = queue.Node(index);
    // Built in the queue's raw memory, so no delete runs for it; ReleaseNode lets go of what it
    // holds.
    auto* data = new (room) InstancedNodeData();
    data->record.Init(*drawn, nullptr, GetInstanceId());
    // The node's own reference keeps the sheet alive even if the renderer goes before the node is
    // drawn.
    instanceSheet->AddRef();
    data->sheet = instanceSheet;
    node.shaderPass = shaderPass;
    node.meshKey = drawn->GetRegistryId();
    node.meshDrawRecord = &data->record;
    node.customData = data;
    node.batchWord = RenderNodeBatchWord::Instanceable;
    node.draw = &InstancedMeshRenderer::DrawEachInstance;
    node.batchedDraw = &InstancedMeshRenderer::DrawBatch;
    node.cleanup = &InstancedMeshRenderer::ReleaseNode;
    return int32_t(index);
}

void InstancedMeshRenderer::DrawBatch(const RenderNode* nodes, const RenderNodeRun& run, const InstancedPassState& pass)
{
    // Without an instancing batch, or with one whose limit is 0 instances, each item is drawn
    // matrix by matrix below.
    const bool instanced = run.instancing != nullptr && run.instancing->maxInstances != 0;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    for (uint32_t item = 0; item < run.itemCount; ++item) {
        const RenderNodeRunItem& entry = run.items[item];
        if (!instanced) {
            ShaderPassBoundState bound;
            bound.channelMask = pass.channelMask;
            DrawEachInstance(nodes, entry.nodeIndex, &bound, entry.submesh);
            continue;
        }
        const RenderNode& node = nodes[entry.nodeIndex];
        const auto* data = static_cast<const InstancedNodeData*>(node.customData);
        InstancedDrawBuffers buffers;
        const DeviceDrawRange* range = nullptr;
        if (data == nullptr || !GetMeshNodeDrawBuffers(node, entry.submesh, pass.channelMask, buffers, range))
            continue;
        // Each item is a draw of its own, as each node carries its own sheet of matrices.
        run.instancing->DrawWithSheet(*device, *data->sheet, buffers, range);
    }
}

void InstancedMeshRenderer::DrawEachInstance(const RenderNode* nodes, uint32_t nodeIndex,
                                             const ShaderPassBoundState* pass, uint32_t drawnSubmesh)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || pass == nullptr)
        return;
    const RenderNode& node = nodes[nodeIndex];
    const auto* data = static_cast<const InstancedNodeData*>(node.customData);
    InstancedDrawBuffers buffers;
    const DeviceDrawRange* range = nullptr;
    if (data == nullptr || !GetMeshNodeDrawBuffers(node, drawnSubmesh, pass->channelMask, buffers, range))
        return;
    uint32_t count = 0;
    const Matrix4x4f* matrices = SheetMatrices(*data->sheet, count);
    // The sheet's properties hold for the whole set and are applied once; inside the loop the
    // world matrix alone changes, with one draw per matrix.
    device->ApplyPropertySheet(data->sheet);
    for (uint32_t instance = 0; instance < count; ++instance) {
        device->SetWorldMatrix(matrices[instance]);
        device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, range, 1, buffers.declaration, 1);
    }
}

void InstancedMeshRenderer::ReleaseNode(RenderNode& node)
{
    // With customData cleared below, a second call finds no data and releases nothing twice.
    if (auto* data = static_cast<InstancedNodeData*>(node.customData)) {
        data->record.Release();
        if (data->sheet != nullptr)
            data->sheet->Release();
        data->sheet = nullptr;
    }
    node.customData = nullptr;
    node.meshDrawRecord = nullptr;
}

// Builds sheet, bounds and renderer in that order, because Setup needs the bounds and they come
// from filling the sheet. An early false means that nothing was queued. The matrices are copied,
// so the caller may reuse its array once this returns.
bool DrawMeshInstancedNow(Mesh* mesh, Material* material, const Matrix4x4f* matrices, int32_t count,
                          const InstancedDrawOptions& options)
{
    // No matrix gives no bounds: an empty draw takes no renderer.
    if (count <= 0 || matrices == nullptr)
        return false;
    if (mesh == nullptr || material == nullptr) {
        ReportOnce(mesh == nullptr ? "An instanced draw was given no mesh: nothing is drawn"
                                   : "An instanced draw was given no material: nothing is drawn",
                   ReportMode::Error, 0);
        return false;
    }
    // The count is above 0 here, so the cast keeps its value; 1023 passes and 1024 is refused.
    if (uint32_t(count) > PropertySheet::MaxArrayCount) {
        ReportOnce("An instanced draw takes at most 1023 matrices: nothing is drawn", ReportMode::Error,
                   mesh->GetInstanceId());
        return false;
    }
    const Shader* shader = material->GetShader();
    const uint32_t passCount = shader != nullptr ? GetShaderDrawPassCount(*shader) : 0;
    // A pass of -1 names no single pass and is let through. With 3 passes, 0 to 2 are accepted and
    // 3 or -2 refused; without a shader the count is 0 and -1 alone gets by.
    if (options.shaderPass < -1 || (options.shaderPass >= 0 && uint32_t(options.shaderPass) >= passCount)) {
        ReportOnce(FormatString("An instanced draw asked for shader pass %d, which its material's shader does not "
                                "have (it has %u): nothing is drawn",
                                options.shaderPass, passCount)
                       .c_str(),
                   ReportMode::Error, material->GetInstanceId());
        return false;
    }
    OneFrameRendererList* list = nullptr;
    if (options.camera != nullptr)
        list = &options.camera->GetOneFrameRenderers();
    else if (RendererScene* scene = RendererScene::Get())
        list = &scene->GetOneFrameRenderers();
    if (list == nullptr)
        return false;
    // This function holds the sheet's reference until SetInstanceSheet takes it over, so each
    // failure in between must release it.
    PropertySheet* sheet = PropertySheet::Construct(SheetLabel);
    if (sheet == nullptr)
        return false;
    MinMaxAABB bounds;
    if (!BuildSheetAndBounds(*sheet, matrices, uint32_t(count), options.properties, mesh->GetBounds(), bounds)) {
        sheet->Release();
        return false;
    }
    InstancedMeshRenderer* renderer = InstancedMeshRenderer::Create(*mesh, *material);
    if (renderer == nullptr) {
        sheet->Release();
        return false;
    }
    renderer->Setup(bounds.ToAABB(), options.submesh, options.shadowCastingMode, options.receiveShadows);
    renderer->SetShaderPass(int16_t(options.shaderPass));
    renderer->SetInstanceSheet(sheet);
    return list->Add(*renderer, options.layer);
}
