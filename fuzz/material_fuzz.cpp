// Fuzz target of the material's readers: the native and the byte-swapped stream reads and the
// read by name against the class's own field tree, followed by what the engine does with a
// loaded material: its load callback, an acquire of its shared block, a change of shader to
// one that declares properties (its saved values then reach the sheet), a bind of that
// shader's pass on the null device, and a write that is read back.
//
// Input: one byte of options, then the object's data. Options & 0x7F, modulo 3: 0 native
// stream read, 1 byte-swapped stream read, 2 read by name; with bit 0x80 the read by name
// takes the data as stored in the other byte order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_runtime.h"
#include "graphics/shaders/shader_system.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

ShaderPropertyDeclaration Declare(const char* name, int32_t type)
{
    ShaderPropertyDeclaration declaration;
    declaration.name = name;
    declaration.type = type;
    declaration.defaultValue[0] = 0.5f;
    return declaration;
}

struct Started {
    FieldTree tree{LabelTempThread};
    Shader* shader = nullptr;
};

// Once per process: the graphics classes, the name tables, the global properties, the stored
// tree of a material and a shader with declared properties and one pass.
Started& StartOnce()
{
    static Started* started = [] {
        GraphicsClassesStartup::StartOnce();
        InitShaderSystem();
        GlobalShaderProperties::Create();
        static Started state;
        NativeObject* material = ProduceObject(&Material::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*material, state.tree, 0);
        NativeObject::Destroy(material);
        state.shader = static_cast<Shader*>(ProduceObject(&Shader::typeRecord, 0, Label20, CreateMode::Normal));
        auto runtime = std::make_unique<ShaderRuntime>();
        runtime->defaultProperties = BuildDefaultPropertySheet(
            {Declare("_Color", ShaderPropertyType::Colour), Declare("_Gloss", ShaderPropertyType::Range),
             Declare("_MainTex", ShaderPropertyType::Texture), Declare("_Offset", ShaderPropertyType::Vector)});
        auto sub = std::make_unique<SubShaderRuntime>();
        sub->AppendPass(new ShaderPassRuntime(ShaderPassRuntime::KindNormal));
        runtime->subShaders.push_back(std::move(sub));
        state.shader->SetRuntime(runtime.release());
        return &state;
    }();
    return *started;
}

Material* NewMaterial()
{
    auto* material =
        static_cast<Material*>(ProduceObject(&Material::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    if (material == nullptr)
        __builtin_trap();
    return material;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& started = StartOnce();
    Material* material = NewMaterial();
    const uint8_t options = data[0];
    const FuzzReadContext kind = FuzzReadContextOf(options);
    const size_t dataSize = (size - 1) & ~size_t(3);
    ReadObjectFromFuzzInput(*material, kind, &started.tree, FuzzByNameDataSwapped(options), data + 1, dataSize);
    material->OnLoaded(LoadMode::InPlace);
    if (MaterialSharedData* block = material->AcquireSharedData())
        block->Release();
    (void)material->ComputeStateDigest();

    material->SetShader(started.shader);
    if (MaterialSharedData* block = material->AcquireSharedData())
        block->Release();
    material->BindPassParameters(0, *GlobalShaderProperties::Get(), -1, true);
    material->BindPassParameters(0, *GlobalShaderProperties::Get(), -1, true);

    DynamicArray<uint8_t> written(LabelTempThread);
    if (WriteObjectToBuffer(written, *material, 0)) {
        Material* again = NewMaterial();
        ReadObjectFromBuffer(*again, written, 0);
        again->OnLoaded(LoadMode::InPlace);
        NativeObject::Destroy(again);
    }
    NativeObject::Destroy(material);
    return 0;
}
