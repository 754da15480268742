// Fuzz target of the texture kinds beyond the 2D texture (the cube map, class 89): the native
// and the byte-swapped stream reads and the read by name against the class's own field tree,
// then what the engine does with a loaded cube: the upload to the null device and a walk over
// every byte of every level of the six faces the pixel block claims, so that a block smaller
// than its sizes shows as a sanitizer finding.
//
// Input: one byte of options (FuzzReadContextOf), then the object's data.

#include <cstddef>
#include <cstdint>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/texture_image_data.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

FieldTree& CubeTree()
{
    static FieldTree* tree = [] {
        GraphicsClassesStartup::StartOnce();
        static FieldTree built{LabelTempThread};
        NativeObject* cube = ProduceObject(&Cubemap::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*cube, built, 0);
        NativeObject::Destroy(cube);
        return &built;
    }();
    return *tree;
}

void WalkLevels(const TextureImageData& block)
{
    if (!block.HasBytes())
        return;
    volatile uint8_t sum = 0;
    for (int32_t image = 0; image < block.GetImageCount(); ++image) {
        for (int32_t mip = 0; mip < block.GetMipCount(); ++mip) {
            const uint8_t* level = block.GetData() + block.LevelOffset(image, mip);
            const uint32_t bytes = block.LevelSize(mip);
            for (uint32_t index = 0; index < bytes; ++index)
                sum = uint8_t(sum + level[index]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = CubeTree();
    auto* cube = static_cast<Cubemap*>(ProduceObject(&Cubemap::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (cube == nullptr)
        __builtin_trap();
    cube->SetReadable(true);
    ReadObjectFromFuzzInput(*cube, FuzzReadContextOf(data[0]), &tree, FuzzByNameDataSwapped(data[0]), data + 1,
                            size - 1);
    TextureImageData* block = cube->GetPixelData();
    if (block != nullptr)
        block->Retain();
    cube->UploadTexture();
    cube->SmoothEdges(2);
    if (block != nullptr) {
        WalkLevels(*block);
        block->Release();
    }
    NativeObject::Destroy(cube);
    return 0;
}
