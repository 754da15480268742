// Fuzz target of the texture kinds beyond the 2D texture: the cube map (class 89), the 3D
// texture (117), the 2D array (187) and the cube map array (188). Each is read natively,
// byte-swapped or by name against the class's own field tree, then handled as the engine does
// a loaded texture: the cube map is uploaded to the null device and smoothed, and every byte
// of every level of the six faces its pixel block claims is walked; the other kinds are
// uploaded and every level of every slice, face and cube is read back through GetPixels32.
// A buffer smaller than its sizes shows as a sanitizer finding.
//
// Input: one byte of options, then the object's data. The read context is FuzzReadContextOf
// (options); (options & 0x7F) / 3 % 4 picks the kind: 0 the cube map, 1 the 3D texture, 2 the
// 2D array, 3 the cube map array.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/texture/cubemap.h"
#include "graphics/texture/cubemap_array.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"
#include "graphics/texture/texture_image_data.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr int32_t KindCount = 4;
// Read-backs per input: enough for every level of a few slices, few enough to stay fast.
constexpr int32_t MaximumReadBacks = 96;

const TypeRecord* const KindRecords[KindCount] = {&Cubemap::typeRecord, &Texture3D::typeRecord,
                                                  &Texture2DArray::typeRecord, &CubemapArray::typeRecord};

FieldTree& TreeOf(int32_t kind)
{
    static FieldTree* trees = [] {
        GraphicsClassesStartup::StartOnce();
        static FieldTree built[KindCount] = {FieldTree{LabelTempThread}, FieldTree{LabelTempThread},
                                             FieldTree{LabelTempThread}, FieldTree{LabelTempThread}};
        for (int32_t index = 0; index < KindCount; ++index) {
            NativeObject* object = ProduceObject(KindRecords[index], 0, LabelCoreRecords, CreateMode::Normal);
            FieldTree::BuildForObject(*object, built[index], 0);
            NativeObject::Destroy(object);
        }
        return built;
    }();
    return trees[kind];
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

void HandleCube(Cubemap& cube)
{
    TextureImageData* block = cube.GetPixelData();
    if (block != nullptr)
        block->Retain();
    cube.UploadTexture();
    cube.SmoothEdges(2);
    if (block != nullptr) {
        WalkLevels(*block);
        block->Release();
    }
}

// Read-backs run only on a texture that kept its buffer, whose sizes the read checked against
// its bytes: a level's buffer is never larger than the input.
int32_t LevelSide(int32_t side, int32_t mip) { return side >> mip > 1 ? side >> mip : 1; }

void ReadBackVolume(Texture3D& volume)
{
    volume.UploadTexture();
    if (volume.GetData() == nullptr)
        return;
    std::vector<ColorRGBA32> out;
    for (int32_t mip = 0; mip < volume.GetMipmapCount() && mip < MaximumReadBacks; ++mip) {
        const int64_t pixels = int64_t(LevelSide(volume.GetDataWidth(), mip)) *
                               LevelSide(volume.GetDataHeight(), mip) * LevelSide(volume.GetDepth(), mip);
        out.resize(size_t(pixels));
        volume.GetPixels32(int32_t(pixels), out.data(), mip);
    }
}

void ReadBackArray(Texture2DArray& array)
{
    array.UploadTexture();
    if (array.GetData() == nullptr)
        return;
    std::vector<ColorRGBA32> out;
    int32_t reads = 0;
    for (int32_t slice = 0; slice < array.GetDepth() && reads < MaximumReadBacks; ++slice) {
        for (int32_t mip = 0; mip < array.GetMipmapCount() && reads < MaximumReadBacks; ++mip, ++reads) {
            const int64_t pixels =
                int64_t(LevelSide(array.GetDataWidth(), mip)) * LevelSide(array.GetDataHeight(), mip);
            out.resize(size_t(pixels));
            array.GetPixels32(int32_t(pixels), out.data(), slice, mip);
        }
    }
}

void ReadBackCubeArray(CubemapArray& array)
{
    array.UploadTexture();
    if (array.GetData() == nullptr)
        return;
    std::vector<ColorRGBA32> out;
    int32_t reads = 0;
    for (int32_t element = 0; element < array.GetCubeCount() && reads < MaximumReadBacks; ++element) {
        for (int32_t face = 0; face < CubemapArray::FaceCount && reads < MaximumReadBacks; ++face) {
            for (int32_t mip = 0; mip < array.GetMipmapCount() && reads < MaximumReadBacks; ++mip, ++reads) {
                const int64_t side = LevelSide(array.GetDataWidth(), mip);
                out.resize(size_t(side * side));
                array.GetPixels32(int32_t(side * side), out.data(), face, element, mip);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    const int32_t kind = ((data[0] & 0x7F) / 3) % KindCount;
    FieldTree& tree = TreeOf(kind);
    NativeObject* object = ProduceObject(KindRecords[kind], 0, LabelCoreRecords, CreateMode::Normal);
    if (object == nullptr)
        __builtin_trap();
    if (kind == 0)
        static_cast<Cubemap*>(object)->SetReadable(true);
    ReadObjectFromFuzzInput(*object, FuzzReadContextOf(data[0]), &tree, FuzzByNameDataSwapped(data[0]), data + 1,
                            size - 1);
    switch (kind) {
    case 0:
        HandleCube(*static_cast<Cubemap*>(object));
        break;
    case 1:
        ReadBackVolume(*static_cast<Texture3D*>(object));
        break;
    case 2:
        ReadBackArray(*static_cast<Texture2DArray*>(object));
        break;
    default:
        ReadBackCubeArray(*static_cast<CubemapArray*>(object));
        break;
    }
    NativeObject::Destroy(object);
    return 0;
}
