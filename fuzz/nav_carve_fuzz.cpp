// Fuzz target of the run-time tile rebuild: a tile blob cut by one to eight obstacle shapes,
// whose result must be a tile the mesh takes.
//
// Input: one byte of shape count (1 + value % 8), then that many shape records
// (fuzz/nav_carve_input.h), then the tile blob in the native layout, copied into a
// 16-byte-aligned buffer of exactly its size. A blob that a mesh would refuse (magic, version or NavCheckTileData) is skipped. A rebuilt block must pass NavCheckTileData and add to a mesh, which frees it; the
// counting hooks must show every block freed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/nav_carve_input.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/carving/carved_tile_rebuild.h"
#include "modules/navigation/nav_mesh.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < 1 || size > MaximumInputSize)
        return 0;
    const int32_t shapeCount = 1 + data[0] % NavCarveInput::MaximumShapes;
    const size_t shapesEnd = 1 + size_t(shapeCount) * NavCarveInput::ShapeRecordSize;
    if (size < shapesEnd)
        return 0;
    const size_t blobSize = size - shapesEnd;
    if (blobSize < sizeof(NavTileHeader))
        return 0;
    NavTileBuilder::InstallCountingHooks();
    {
        uint8_t* blob = static_cast<uint8_t*>(::operator new(blobSize, std::align_val_t(16)));
        std::memcpy(blob, data + shapesEnd, blobSize);
        const auto& header = *reinterpret_cast<const NavTileHeader*>(blob);
        // What a mesh would have taken: its own magic and version, then the layout checks.
        if (header.magic == NavTileMagic && header.version == NavTileVersion &&
            NavCheckTileData(blob, int32_t(blobSize)) == NavSuccess) {
            std::vector<CarveShape> shapes;
            for (int32_t s = 0; s < shapeCount; ++s)
                shapes.push_back(NavCarveInput::DecodeShape(data + 1 + size_t(s) * NavCarveInput::ShapeRecordSize, header));
            const NavMeshParams params = NavTileBuilder::Params();
            uint8_t* carved = nullptr;
            int32_t carvedSize = 0;
            const CarveStatus status = RebuildCarvedTile(carved, carvedSize, blob, int32_t(blobSize), shapeCount,
                                                         shapes.data(), params.agentHeight, params.agentRadius,
                                                         params.tileSize);
            if (status == CarveStatus::Failed || (status == CarveStatus::Uncut && carved != nullptr))
                __builtin_trap();
            if (carved != nullptr) {
                if (NavCheckTileData(carved, carvedSize) != NavSuccess)
                    __builtin_trap();
                NavMesh* mesh = NavMesh::Create();
                if (mesh == nullptr || mesh->Init(params) != NavSuccess)
                    __builtin_trap();
                if (mesh->AddTile(carved, carvedSize, 1, 1, nullptr) != NavSuccess)
                    __builtin_trap();
                NavMesh::Destroy(mesh);
            }
        }
        ::operator delete(blob, std::align_val_t(16));
    }
    if (NavTileBuilder::GetCounters().live != 0)
        __builtin_trap();
    return 0;
}
