// The stored forms of the shader assets beside the shader, captured through their transfer entry
// points: ShaderVariantList, an array of pairs, each a shader reference and its variants (keyword
// names joined by spaces, pass type); ComputeShaderAsset, the name and the variants, each with
// its kernels (bindings, code, thread-group size) and constant buffers.

#include <gtest/gtest.h>

#include "graphics/compute/compute_shader_asset.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/shader_variant_list.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

NativeObject* BuildVariantList(StoredFormsTest& test)
{
    Shader* first = test.Make<Shader>();
    Shader* second = test.Make<Shader>();
    ShaderVariantList* list = test.Make<ShaderVariantList>();
    list->SetName("Stored/Variants");
    list->Add(first, 2, KeywordSetFromNames({}));
    list->Add(first, 1, KeywordSetFromNames({"STORED_FOG", "STORED_A"}));
    list->Add(second, 8, KeywordSetFromNames({"STORED_B"}));
    return list;
}

NativeObject* BuildComputeShader(StoredFormsTest& test)
{
    ComputeShaderAsset* asset = test.Make<ComputeShaderAsset>();
    asset->SetName("Stored/Compute");
    ComputeResourceBinding params;
    params.name = ShaderPropertyNameToID("Params");
    ComputeResourceBinding output;
    output.name = ShaderPropertyNameToID("Output");
    output.secondName = ShaderPropertyNameToID("OutputCounter");
    output.bindPoint = 1;
    output.extra = {2, 16};
    ComputeKernel kernel;
    kernel.kernelName = ShaderPropertyNameToID("CSMain");
    kernel.constantBufferBindings = {params};
    kernel.textureBindings = {output};
    kernel.samplerBindings = {ComputeSamplerBinding{3, 1}};
    kernel.inputBufferBindings = {output};
    kernel.outputBindings = {output};
    kernel.code.Assign("void main() {}", 14);
    kernel.threadGroupSize.values[0] = 64;
    kernel.threadGroupSize.values[1] = 1;
    kernel.threadGroupSize.values[2] = 1;
    ComputeConstantParam value;
    value.name = ShaderPropertyNameToID("k");
    value.rowCount = 1;
    value.columnCount = 1;
    ComputeConstantBuffer buffer;
    buffer.name = ShaderPropertyNameToID("Params");
    buffer.byteSize = 16;
    buffer.parameters = {value};
    ComputeShaderVariant variant;
    variant.rendererKind = 17;
    variant.level = 4;
    variant.kernels = {kernel};
    variant.constantBuffers = {buffer};
    variant.deviceFlag = 1;
    asset->GetVariants() = {variant};
    return asset;
}

// The pass types stay valid: the scalar walk would move them past the last one.
const ObjectUnit Units[] = {
    {"ShaderVariantList", &BuildVariantList, {"variants"}, true, false, true},
    {"ComputeShader", &BuildComputeShader, {}, false, false, false},
};

class ShaderAssetStoredForms : public ObjectStoredFormsTest {
protected:
    void SetUp() override
    {
        ObjectStoredFormsTest::SetUp();
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    void TearDown() override
    {
        ObjectStoredFormsTest::TearDown();
        if (!hadTables)
            CleanupShaderSystem();
    }
    bool hadTables = false;
};

TEST_P(ShaderAssetStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, ShaderAssetStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
