// Fuzz target of the render settings' readers: the native and the byte-swapped stream reads, the
// read by name against the class's own field tree and against the trees of stored versions 1,
// 4, 5 and 6, each followed by what loading does (the after-read repairs), then Apply and the
// ambient push into a null device. After the repairs no setting may be outside its range.
//
// Input: one byte of options, then the object's data. Options & 0x3F, modulo 7: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name, 3 to 6 read by name of the version
// 1, 4, 5 and 6 trees; bit 0x40 makes the colour space linear; with bit 0x80 the reads by name
// take the data as stored in the other byte order.

#include <cstddef>
#include <cstdint>

#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "fuzz/render_settings_fuzz_trees.h"
#include "graphics/shaders/global_shader_properties.h"
#include "math/color_space.h"
#include "render/render_settings.h"
#include "serialize/field_tree.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;


struct Started {
    FieldTree current{LabelTempThread};
    FieldTree older[RenderSettingsFuzzTrees::OlderCount]{FieldTree{LabelTempThread}, FieldTree{LabelTempThread},
                                                         FieldTree{LabelTempThread}, FieldTree{LabelTempThread}};
};

Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartOnce();
        GlobalShaderProperties::Create();
        static Started trees;
        NativeObject* settings = ProduceObject(&RenderSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*settings, trees.current, 0);
        NativeObject::Destroy(settings);
        for (int32_t i = 0; i < RenderSettingsFuzzTrees::OlderCount; ++i)
            RenderSettingsFuzzTrees::MakeOlder(trees.current, RenderSettingsFuzzTrees::OlderVersions[i],
                                               trees.older[i]);
        return &trees;
    }();
    return *started;
}

// What the repairs promise after every read.
void CheckRanges(const RenderSettings& settings)
{
    if (!(settings.fogDensity >= 0.0f && settings.fogDensity <= 1.0f))
        __builtin_trap();
    if (!(settings.haloStrength >= 0.0f && settings.haloStrength <= 1.0f))
        __builtin_trap();
    if (settings.defaultReflectionResolution < RenderSettings::MinimumReflectionResolution)
        __builtin_trap();
    if (settings.reflectionBounces < RenderSettings::MinimumReflectionBounces ||
        settings.reflectionBounces > RenderSettings::MaximumReflectionBounces)
        __builtin_trap();
    if (settings.linearFogStart + RenderSettings::FogEndEpsilon > settings.linearFogEnd)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& trees = StartOnce();
    const uint8_t options = data[0];
    ColorSpace::SetActive((options & 0x40) != 0 ? ColorSpace::Linear : ColorSpace::Gamma);
    auto* settings = static_cast<RenderSettings*>(
        ProduceObject(&RenderSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (settings == nullptr)
        __builtin_trap();
    settings->Reset();
    const int32_t context = (options & 0x3F) % RenderSettingsFuzzTrees::ContextCount;
    FieldTree* tree = context >= 3 ? &trees.older[context - 3] : &trees.current;
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(*settings, kind, tree, (options & 0x80) != 0, data + 1, size - 1);
    settings->AfterRead();
    CheckRanges(*settings);
    settings->Apply();
    settings->ApplyAmbientToDevice();
    NativeObject::Destroy(settings);
    ColorSpace::SetActive(ColorSpace::NoProjectSettings);
    return 0;
}
