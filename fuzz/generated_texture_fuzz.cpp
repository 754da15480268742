// Fuzz target of the generated texture's readers: the native and the byte-swapped stream reads
// and the read by name against the class's own field tree, then what the engine does with a
// loaded generated texture without a device: its load callback (stored pixels checked against
// their stored size before anything is uploaded), the active format, read-back of its stored
// pixels, a result upload of its uploaded size, and a write that is read back.
//
// Input: one byte of options (fuzz/object_read_fuzz.h: the read context), then the object's
// data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/generated/generated_texture.h"
#include "platform/generator/generator_library.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
// Read-back and result buffers beyond this are not tried.
constexpr uint64_t MaximumPixelBytes = 1 << 22;

FieldTree& StoredTree()
{
    static FieldTree* tree = [] {
        GraphicsClassesStartup::StartOnce();
        static FieldTree stored(LabelTempThread);
        NativeObject* texture = ProduceObject(&GeneratedTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*texture, stored, 0);
        NativeObject::Destroy(texture);
        return &stored;
    }();
    return *tree;
}

GeneratedTexture* NewTexture()
{
    auto* texture = static_cast<GeneratedTexture*>(
        ProduceObject(&GeneratedTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (texture == nullptr)
        __builtin_trap();
    return texture;
}

void UsePixels(GeneratedTexture& texture)
{
    const TextureSize4 stored = texture.StoredSize();
    if (stored.width > 0 && stored.height > 0 &&
        uint64_t(stored.width) * uint64_t(stored.height) * 4 <= MaximumPixelBytes) {
        std::vector<uint8_t> buffer(size_t(stored.width) * size_t(stored.height) * 4);
        (void)texture.ReadPixels(buffer.data());
    }
    const TextureSize4 uploaded = texture.UploadedSize();
    if (uploaded.width > 0 && uploaded.height > 0 && uploaded.width <= 0xFFFF && uploaded.height <= 0xFFFF) {
        GeneratorImage image;
        image.width = uint16_t(uploaded.width);
        image.height = uint16_t(uploaded.height);
        image.mipCount = 1;
        const uint64_t bytes = uint64_t(image.width) * image.height * 4;
        if (bytes <= MaximumPixelBytes) {
            std::vector<uint8_t> pixels(size_t(bytes), 0x5A);
            image.pixels = pixels.data();
            texture.UploadResult(image);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = StoredTree();
    GeneratedTexture* texture = NewTexture();
    ReadObjectFromFuzzInput(*texture, FuzzReadContextOf(data[0]), &tree, FuzzByNameDataSwapped(data[0]), data + 1,
                            size - 1);
    texture->OnLoaded(LoadMode::AfterRead);
    if (texture->Record().kind < 0 || texture->Record().kind > GeneratedTexture::HighestKind)
        __builtin_trap();
    UsePixels(*texture);

    DynamicArray<uint8_t> written(LabelTempThread);
    if (WriteObjectToBuffer(written, *texture, 0)) {
        GeneratedTexture* again = NewTexture();
        ReadObjectFromBuffer(*again, written, 0);
        again->OnLoaded(LoadMode::AfterRead);
        NativeObject::Destroy(again);
    }
    NativeObject::Destroy(texture);
    return 0;
}
