// Fuzz target of the 2D texture's readers: the native and the byte-swapped stream reads and
// the reads by name against the class's own field tree and against its version-1 tree (the
// bool mipMap field), followed by what the engine does with a loaded texture: the upload on
// the null device and a walk over every byte of every level the pixel block claims, so that a
// block smaller than its sizes shows as a sanitizer finding.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. Options & 0x7F, modulo 4: 0 native stream read, 1 byte-swapped
// stream read, 2 read by name, 3 read by name of a version-1 tree; with bit 0x80 the reads by
// name take the data as stored in the other byte order.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture_classes.h"
#include "graphics/texture/texture_image_data.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

// The stored tree of version 1: a bool mipMap in place of mipCount.
void BuildVersion1Tree(FieldTree& tree)
{
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    auto scalar = [&](const char* name, const char* type, int32_t size) {
        builder.BeginField(name, type, nullptr, 0);
        builder.SetByteSize(size);
        builder.EndField();
    };
    CoreString scratch;
    builder.BeginField(CommonString::Root, "Texture2D", nullptr, 0);
    builder.SetVersion(1);
    builder.TransferStringField(scratch, "name", 1);
    for (const char* name : {"width", "height", "completeImageSize", "textureFormat"})
        scalar(name, CommonString::Int32, 4);
    scalar("mipMap", CommonString::Bool, 1);
    scalar("readable", CommonString::Bool, 1);
    builder.Align();
    for (const char* name : {"imageCount", "formatRevision"})
        scalar(name, CommonString::Int32, 4);
    builder.BeginField("textureSettings", TextureSettings::TypeName, nullptr, 0);
    for (const char* name : {"filterMode", "anisoLevel"})
        scalar(name, CommonString::Int32, 4);
    scalar("mipMapBias", CommonString::Float, 4);
    scalar("wrapMode", CommonString::Int32, 4);
    builder.EndField();
    for (const char* name : {"usageMode", "colorSpace"})
        scalar(name, CommonString::Int32, 4);
    builder.BeginTypelessData("imageData", nullptr, 0);
    builder.BeginField("streamData", SideDataLocation::TypeName, nullptr, 0);
    scalar("offset", CommonString::UInt32, 4);
    scalar("size", CommonString::UInt32, 4);
    builder.TransferStringField(scratch, "path", 0);
    builder.EndField();
    builder.EndField();
}

struct Started {
    FieldTree current{LabelTempThread};
    FieldTree version1{LabelTempThread};
};

// Once per process: quiet logs, the object system with the core and graphics classes and
// their transfers, a null device, and both stored trees.
Started& StartOnce()
{
    static Started* started = [] {
        GraphicsClassesStartup::StartOnce();
        static Started trees;
        NativeObject* texture = ProduceObject(&Texture2D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*texture, trees.current, 0);
        NativeObject::Destroy(texture);
        BuildVersion1Tree(trees.version1);
        return &trees;
    }();
    return *started;
}

void Read(Texture2D& texture, uint8_t options, const uint8_t* data, size_t size)
{
    const uint8_t context = uint8_t((options & 0x7F) % 4);
    Started& trees = StartOnce();
    FieldTree* tree = context == 3 ? &trees.version1 : &trees.current;
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(texture, kind, tree, (options & 0x80) != 0, data, size);
}

// Every byte of every level of every image, as pixel readers and uploads reach them.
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
    // One pixel past the last one is slack the readers may touch.
    const uint8_t* end = block.GetData() + block.GetAllocatedBytes();
    if (block.GetAllocatedBytes() != 0)
        sum = uint8_t(sum + end[-1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    StartOnce();
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(&Texture2D::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (texture == nullptr)
        __builtin_trap();
    texture->SetReadable(true);
    Read(*texture, data[0], data + 1, size - 1);
    // Keep the block through the upload, which drops it for non-readable textures.
    TextureImageData* block = texture->GetPixelData();
    if (block != nullptr)
        block->Retain();
    texture->UploadTexture();
    if (block != nullptr) {
        WalkLevels(*block);
        block->Release();
    }
    NativeObject::Destroy(texture);
    return 0;
}
