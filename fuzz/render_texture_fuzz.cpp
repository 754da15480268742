// Fuzz target of the render texture's readers: the native and the byte-swapped stream reads and
// the read by name against the class's own field tree, followed by what the engine does with a
// loaded render texture: OnLoaded, creation and binding on a recording device that renders
// into nothing larger than 512 x 512, then destruction. Stored sizes and format codes reach
// creation unchecked, so a size the device refuses, a halving that does not end or a surface
// sized from the stored values shows as a trap or a sanitizer finding.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size. Options & 0x7F, modulo 3: 0 native stream read, 1 byte-swapped
// stream read, 2 read by name; with bit 0x80 the read by name takes the data as stored in the
// other byte order.

#include <cstddef>
#include <cstdint>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/render_texture.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;
constexpr int32_t DeviceMaximumSize = 512;

struct Started {
    FieldTree current{LabelTempThread};
    RecordingGraphicsDevice* device = nullptr;
};

Started& StartOnce()
{
    static Started* started = [] {
        GraphicsClassesStartup::StartOnce();
        static Started state;
        state.device = CreateRecordingGraphicsDevice();
        state.device->answers.renderTextures.maxSize = DeviceMaximumSize;
        state.device->ReportCapabilities();
        SetThreadGraphicsDevice(state.device);
        NativeObject* texture = ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*texture, state.current, 0);
        NativeObject::Destroy(texture);
        return &state;
    }();
    return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(&RenderTexture::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (texture == nullptr)
        __builtin_trap();
    const uint8_t context = uint8_t((data[0] & 0x7F) % 3);
    const FuzzReadContext kind = context == 2   ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(*texture, kind, &started.current, (data[0] & 0x80) != 0, data + 1, size - 1);
    texture->OnLoaded(LoadMode{});
    if (texture->Create()) {
        // Nothing is made above what the device accepts.
        if (texture->GetWidth() > DeviceMaximumSize || texture->GetHeight() > DeviceMaximumSize)
            __builtin_trap();
        for (const RenderSurface* surface :
             {texture->GetColorSurface(), texture->GetResolvedSurface(), texture->GetDepthSurface()})
            if (surface != nullptr && (surface->width > DeviceMaximumSize || surface->height > DeviceMaximumSize))
                __builtin_trap();
    }
    RenderTexture::SetActive(texture, data[0] & 0x0F, -1, 0, 0);
    texture->GrabScreenRect(-1, -1, 1 << 20, 1 << 20);
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    NativeObject::Destroy(texture);
    if (started.device->GetRenderTextureMemory() != 0)
        __builtin_trap();
    started.device->calls.clear();
    return 0;
}
