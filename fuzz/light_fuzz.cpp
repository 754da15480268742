// Fuzz target of the light's readers: the native and the byte-swapped stream reads, the read by
// name against the class's own field tree and against the trees of stored versions 2, 5 and 6,
// followed by what loading does with a light (its load callback, the consistency check and the
// recompute of its derived values). After the check no setting may be outside its range.
//
// Input: one byte of options, then the object's data. Options & 0x3F, modulo 6: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name, 3, 4, 5 read by name of the version
// 2, 5 and 6 trees; bit 0x40 makes the colour space linear; with bit 0x80 the reads by name
// take the data as stored in the other byte order.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_block.h"
#include "fuzz/object_read_fuzz.h"
#include "fuzz/render_classes_startup.h"
#include "math/color_space.h"
#include "render/lighting/light.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 16;


// A stored tree of an older version: the fields that version stored, in its order.
void BuildOlderTree(FieldTree& tree, int32_t version)
{
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    auto scalar = [&](const char* name, const char* type, int32_t size) {
        builder.BeginField(name, type, nullptr, 0);
        builder.SetByteSize(size);
        builder.EndField();
    };
    auto floats = [&](const char* name, const char* type, std::initializer_list<const char*> members) {
        builder.BeginField(name, type, nullptr, 0);
        for (const char* member : members)
            scalar(member, CommonString::Float, 4);
        builder.EndField();
    };
    builder.BeginField(CommonString::Root, "Light", nullptr, 0);
    builder.SetVersion(version);
    scalar("enabled", CommonString::UInt8, 1);
    builder.Align();
    scalar("type", CommonString::Int32, 4);
    floats("color", "ColorRGBAf", {"r", "g", "b", "a"});
    scalar("intensity", CommonString::Float, 4);
    scalar("range", CommonString::Float, 4);
    scalar("spotAngle", CommonString::Float, 4);
    if (version > Light::LastVersionWithoutCookieSize)
        scalar("cookieSize", CommonString::Float, 4);
    builder.BeginField("shadows", LightShadowSettings::TypeName, nullptr, 0);
    for (const char* name : {"type", "resolution", "customResolution"})
        scalar(name, CommonString::Int32, 4);
    for (const char* name : {"strength", "bias", "normalBias", "nearPlane"})
        scalar(name, CommonString::Float, 4);
    builder.EndField();
    scalar("drawHalo", CommonString::Bool, 1);
    scalar(Light::OlderBakedFlagFieldName, CommonString::Bool, 1);
    builder.Align();
    scalar("renderMode", CommonString::Int32, 4);
    builder.BeginField("cullingMask", LayerMask::TypeName, nullptr, 0);
    builder.SetVersion(LayerMask::Version);
    scalar(LayerMask::BitsFieldName, CommonString::UInt32, 4);
    builder.EndField();
    scalar("bakeMode", CommonString::Int32, 4);
    floats("areaSize", "Vector2f", {"x", "y"});
    scalar(Light::OlderAuxiliaryScaleFieldName, CommonString::Float, 4);
    builder.EndField();
}

struct Started {
    FieldTree current{LabelTempThread};
    FieldTree older[3]{FieldTree{LabelTempThread}, FieldTree{LabelTempThread}, FieldTree{LabelTempThread}};
};

Started& StartOnce()
{
    static Started* started = [] {
        RenderClassesStartup::StartOnce();
        static Started trees;
        NativeObject* light = ProduceObject(&Light::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*light, trees.current, 0);
        NativeObject::Destroy(light);
        const int32_t versions[3] = {2, 5, 6};
        for (int32_t i = 0; i < 3; ++i)
            BuildOlderTree(trees.older[i], versions[i]);
        return &trees;
    }();
    return *started;
}

bool Within(float value, float low, float high) { return value >= low && value <= high; }

// What the consistency check promises of every setting.
void CheckRanges(const LightSharedData& data)
{
    const bool bakeBit = data.bakeMode == 1 || data.bakeMode == 2 || data.bakeMode == 4;
    if (data.type < 0 || data.type > 3 || !bakeBit)
        __builtin_trap();
    if (!Within(data.intensity, 0.0f, LightConstants::MaximumIntensity) || !(data.range >= 0.0f) ||
        !(data.cookieSize >= 0.0f) || !(data.areaSize.x >= 0.0f) || !(data.areaSize.y >= 0.0f))
        __builtin_trap();
    if (!Within(data.spotAngle, LightConstants::MinimumSpotAngle, LightConstants::MaximumSpotAngle))
        __builtin_trap();
    const LightShadowSettings& shadows = data.shadows;
    if (!Within(shadows.strength, 0.0f, 1.0f) || !Within(shadows.bias, 0.0f, LightConstants::DefaultRange) ||
        !Within(shadows.normalBias, 0.0f, LightConstants::MaximumShadowNormalBias) ||
        !(shadows.nearPlane <= LightConstants::DefaultRange))
        __builtin_trap();
    if (std::isnan(data.areaRange))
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
    auto* light = static_cast<Light*>(ProduceObject(&Light::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (light == nullptr)
        __builtin_trap();
    light->Reset();
    const int32_t context = (options & 0x3F) % 6;
    FieldTree* tree = context >= 3 ? &trees.older[context - 3] : &trees.current;
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    ReadObjectFromFuzzInput(*light, kind, tree, (options & 0x80) != 0, data + 1, size - 1);
    light->OnLoaded(LoadMode::AfterRead);
    light->Validate();
    if (LightSharedData* block = light->UnshareData()) {
        block->Recompute();
        CheckRanges(*block);
    }
    NativeObject::Destroy(light);
    ColorSpace::SetActive(ColorSpace::NoProjectSettings);
    return 0;
}
