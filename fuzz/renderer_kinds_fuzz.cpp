// Fuzz target of the stored renderer kinds: LOD groups (205), billboard assets (226),
// billboard renderers (227), projectors (119) and trail renderers (96). Input: one byte of
// options, then the object's data. (options & 0x7F) modulo 4 picks the read: 0 native stream,
// 1 byte-swapped stream, 2 by name against the class's own field tree, 3 by name against the
// class's version-1 tree (the class's own tree where it has no older form); bit 0x80 takes
// by-name data as stored in the other byte order; (options & 0x7F) / 4 modulo the class count
// picks the class, in the order above.
//
// After the read the consistency check runs, then what the engine does with the object: a LOD
// group registers with the LOD manager, claims what it lists and leaves again; a projector
// computes its matrices; a billboard asset whose block passes its index check has its geometry
// written for two instances into buffers of exactly the size its counts give, and every written
// index is read back from them; billboard and trail renderers refresh their bounds. None of it
// may read or write outside the arrays.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/billboard_asset_version1_tree.h"
#include "fuzz/lod_group_version1_tree.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "render/pipeline/projector.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_batcher.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/trail_renderer.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 17;
constexpr uint8_t ReadCount = 4;
constexpr uint8_t Version1Read = 3;

struct KindEntry {
    const TypeRecord* type;
    // The version-1 tree from the class's own; null: the class has no older form.
    void (*buildVersion1)(FieldTree& current, FieldTree& tree);
    void (*use)(NativeObject& object);
};

void UseLodGroup(NativeObject& object)
{
    auto& group = static_cast<LodGroup&>(object);
    group.CheckConsistency();
    group.Register();
    group.ForceLod(0);
    volatile uint32_t sink = group.GetClaimedRendererCount();
    (void)sink;
    group.Unregister();
}

void UseProjector(NativeObject& object)
{
    auto& projector = static_cast<Projector&>(object);
    projector.CheckConsistency();
    ProjectorDrawData data;
    projector.ComputeMatrices(projector.GetMaterial(), data);
    volatile float sink = data.projectionMatrix.Get(0, 0) + data.clipMatrix.Get(0, 3);
    (void)sink;
}

// The instances a billboard asset's geometry is written for.
constexpr uint32_t BillboardFuzzInstances = 2;

void UseBillboardAsset(NativeObject& object)
{
    const BillboardData* data = static_cast<BillboardAsset&>(object).GetData();
    if (data == nullptr || !data->IsDrawable())
        return;
    const uint32_t vertexCount = data->vertices.Size() * BillboardFuzzInstances;
    const uint32_t indexCount = data->indices.Size() * BillboardFuzzInstances;
    std::vector<float> vertices(size_t(vertexCount) * BillboardDrawing::VertexStride / sizeof(float));
    std::vector<uint16_t> indices(indexCount);
    BillboardInstance instances[BillboardFuzzInstances];
    for (BillboardInstance& instance : instances)
        instance.data = data;
    WriteBillboardGeometry(vertices.data(), indices.data(), *data, instances, 0, BillboardFuzzInstances, 0);
    float sum = 0.0f;
    // A written index past the vertices shows here as a read past the buffer.
    for (const uint16_t index : indices)
        sum += vertices[size_t(index) * BillboardDrawing::VertexStride / sizeof(float)];
    volatile float sink = sum;
    (void)sink;
}

void UseBillboardRenderer(NativeObject& object)
{
    auto& renderer = static_cast<BillboardRenderer&>(object);
    renderer.CheckConsistency();
    renderer.RefreshAsset();
    renderer.UpdateBounds();
}

void UseTrailRenderer(NativeObject& object)
{
    auto& trail = static_cast<TrailRenderer&>(object);
    trail.CheckConsistency();
    trail.Advance(1.0f);
    trail.UpdateBounds();
    volatile uint64_t sink = TrailRenderer::EstimateVertexCount(int64_t(trail.GetPointCount()) + 1,
                                                               trail.GetParameters().numCornerVertices,
                                                               trail.GetParameters().numCapVertices);
    (void)sink;
}

const KindEntry Kinds[] = {
    {&LodGroup::typeRecord, &LodGroupVersion1Tree::Build, &UseLodGroup},
    {&BillboardAsset::typeRecord, &BillboardAssetVersion1Tree::Build, &UseBillboardAsset},
    {&BillboardRenderer::typeRecord, nullptr, &UseBillboardRenderer},
    {&Projector::typeRecord, nullptr, &UseProjector},
    {&TrailRenderer::typeRecord, nullptr, &UseTrailRenderer},
};
constexpr uint8_t KindCount = sizeof(Kinds) / sizeof(Kinds[0]);

struct Started {
    FieldTree* trees[KindCount] = {};
    FieldTree* version1Trees[KindCount] = {};
};

Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartRendering(nullptr, nullptr);
        static Started made;
        for (uint8_t i = 0; i < KindCount; ++i) {
            if (Kinds[i].type == nullptr)
                continue;
            made.trees[i] = new FieldTree(LabelTempThread);
            NativeObject* object = ProduceResetObject(*Kinds[i].type);
            FieldTree::BuildForObject(*object, *made.trees[i], 0);
            NativeObject::Destroy(object);
            made.version1Trees[i] = made.trees[i];
            if (Kinds[i].buildVersion1 != nullptr) {
                made.version1Trees[i] = new FieldTree(LabelTempThread);
                Kinds[i].buildVersion1(*made.trees[i], *made.version1Trees[i]);
            }
        }
        return &made;
    }();
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    const uint8_t options = data[0];
    const uint8_t read = uint8_t((options & 0x7F) % ReadCount);
    const uint8_t chosen = uint8_t(((options & 0x7F) / ReadCount) % KindCount);
    const KindEntry& kind = Kinds[chosen];
    if (kind.type == nullptr)
        return 0;
    NativeObject* object = ProduceResetObject(*kind.type);
    const FuzzReadContext context = read == 0   ? FuzzReadContext::Native
                                    : read == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::ByName;
    FieldTree* tree = read == Version1Read ? started.version1Trees[chosen] : started.trees[chosen];
    ReadObjectFromFuzzInput(*object, context, tree, FuzzByNameDataSwapped(options), data + 1, size - 1);
    kind.use(*object);
    NativeObject::Destroy(object);
    return 0;
}
