// Fuzz target of the generated material's readers: the native and the byte-swapped stream
// reads and the read by name against the class's own field tree, then what the engine does
// with a loaded generated material: its load callback (no job manager), the input getters and
// setters over every input it read, the text of its inputs taken back, a clone, and a write
// that is read back.
//
// Input: one byte of options (fuzz/object_read_fuzz.h: the read context), then the object's
// data.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/generated/generated_material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_system.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

FieldTree& StoredTree()
{
    static FieldTree* tree = [] {
        GraphicsClassesStartup::StartOnce();
        InitShaderSystem();
        GlobalShaderProperties::Create();
        static FieldTree stored(LabelTempThread);
        NativeObject* material = ProduceObject(&GeneratedMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*material, stored, 0);
        NativeObject::Destroy(material);
        return &stored;
    }();
    return *tree;
}

GeneratedMaterial* NewMaterial()
{
    auto* material = static_cast<GeneratedMaterial*>(
        ProduceObject(&GeneratedMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (material == nullptr)
        __builtin_trap();
    return material;
}

void UseInputs(GeneratedMaterial& material)
{
    const size_t count = material.State().inputs.size();
    for (size_t index = 0; index < count; ++index) {
        const std::string name = material.State().inputs[index].name.c_str();
        (void)material.GetBoolean(name.c_str());
        (void)material.GetEnumIndex(name.c_str());
        (void)material.IsInputVisible(name.c_str());
        material.SetVector(name.c_str(), 0.5f, 2.5f, -1.0f, 7.0f);
        material.SetEnumIndex(name.c_str(), 0);
        material.SetTexture(name.c_str(), 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    FieldTree& tree = StoredTree();
    GeneratedMaterial* material = NewMaterial();
    ReadObjectFromFuzzInput(*material, FuzzReadContextOf(data[0]), &tree, FuzzByNameDataSwapped(data[0]), data + 1,
                            size - 1);
    material->OnLoaded(LoadMode::AfterRead);
    UseInputs(*material);
    const std::string text = material->DescribeInputsAsText();
    if (!material->ApplyInputsFromText(text.c_str()))
        __builtin_trap();
    if (GeneratedMaterial* clone = material->Clone())
        NativeObject::Destroy(clone);

    DynamicArray<uint8_t> written(LabelTempThread);
    if (WriteObjectToBuffer(written, *material, 0)) {
        GeneratedMaterial* again = NewMaterial();
        ReadObjectFromBuffer(*again, written, 0);
        again->OnLoaded(LoadMode::AfterRead);
        NativeObject::Destroy(again);
    }
    NativeObject::Destroy(material);
    return 0;
}
