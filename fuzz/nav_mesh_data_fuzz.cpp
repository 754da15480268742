// Fuzz target of the navigation data asset's readers: the native and the byte-swapped stream
// reads and the read by name against the asset's own field tree, followed by what the
// navigation manager does with a read asset: every tile blob is added to a fresh tile store and
// removed again, and the height data is registered and sampled.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. Options & 0x7F, modulo 3: 0 native stream read, 1 byte-swapped stream read,
// 2 read by name; with bit 0x80 the read by name takes the data as stored in the other byte
// order. Height samples: the centre and the eight corners of each height mesh's bounds.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/log/log.h"
#include "core/services/module_interface_slots.h"
#include "core/services/terrain_interface.h"
#include "files/cache/byte_array_cache_providers.h"
#include "fuzz/nav_mesh_data_startup.h"
#include "fuzz/nav_tile_builder.h"
#include "fuzz/object_read_fuzz.h"
#include "modules/navigation/height_mesh_query.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_data.h"
#include "serialize/field_tree.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/transfer_by_name.h"
#include "serialize/transfer_flags.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

void IgnoreReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t) {}

// Has no terrain heights, so that every source lookup runs and none is taken.
class NoTerrain : public TerrainInterface {
public:
    bool SampleHeight(NativeObject*, const Vector3f&, const Vector3f&, float&) const override { return false; }
};

// Once per process: the shared start-up, reports ignored, an empty terrain service and the
// asset's field tree.
FieldTree& StartOnce()
{
    static FieldTree* tree = [] {
        NavMeshDataStartup::StartOnce();
        Log::SetReportHook(&IgnoreReport);
        static NoTerrain terrain;
        SetTerrainManagerSlot(&terrain);
        static FieldTree built(LabelTempThread);
        NavMeshData* asset = NavMeshDataStartup::NewAsset();
        FieldTree::BuildForObject(*asset, built, 0);
        NativeObject::Destroy(asset);
        return &built;
    }();
    return *tree;
}

void Read(NavMeshData& asset, uint8_t options, const uint8_t* data, size_t size)
{
    const FuzzReadContext kind = FuzzReadContextOf(options);
    ReadObjectFromFuzzInput(asset, kind, &StartOnce(), FuzzByNameDataSwapped(options), data, size);
}

void AddAndRemoveTiles(NavMeshData& asset)
{
    NavTileBuilder::InstallCountingHooks();
    NavMesh* mesh = NavMesh::Create();
    if (mesh != nullptr && mesh->Init(NavTileBuilder::Params()) == NavSuccess) {
        for (NavTileBlob& blob : asset.tiles) {
            if (blob.Empty())
                continue;
            NavPolyRef tileRef = 0;
            if ((mesh->AddTile(blob.Data(), int32_t(blob.Size()), 0, 1, &tileRef) & NavSuccess) != 0)
                mesh->RemoveTile(tileRef, nullptr, nullptr);
        }
    }
    NavMesh::Destroy(mesh);
    if (NavTileBuilder::GetCounters().live != 0)
        __builtin_trap();
    NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void SampleHeights(NavMeshData& asset)
{
    HeightMeshQuery query;
    query.SetParameters(1.0f, 0.5f);
    query.AddSurface(1, &asset.heightMeshes, &asset.heightSources);
    for (const NavHeightMesh& mesh : asset.heightMeshes) {
        for (int corner = -1; corner < 8; ++corner) {
            Vector3f point = mesh.bounds.center;
            if (corner >= 0) {
                point.x += (corner & 1) != 0 ? mesh.bounds.extents.x : -mesh.bounds.extents.x;
                point.y += (corner & 2) != 0 ? mesh.bounds.extents.y : -mesh.bounds.extents.y;
                point.z += (corner & 4) != 0 ? mesh.bounds.extents.z : -mesh.bounds.extents.z;
            }
            query.SnapHeight(point);
        }
    }
    query.RemoveSurface(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    NavMeshData* asset = NavMeshDataStartup::NewAsset();
    if (asset == nullptr)
        __builtin_trap();
    Read(*asset, data[0], data + 1, size - 1);
    AddAndRemoveTiles(*asset);
    SampleHeights(*asset);
    NativeObject::Destroy(asset);
    return 0;
}
