// The stored forms of the shader classes, captured through their transfer entry points: Shader
// (its description, the archive a write always leaves empty, its dependencies and the resolved
// byte a write always sets) and ShaderNameRegistry (its entries and the flag byte).

#include <gtest/gtest.h>

#include "graphics/shader.h"
#include "graphics/shaders/shader_name_registry.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

NativeObject* BuildShader(StoredFormsTest& test)
{
    Shader* fallback = test.Make<Shader>();
    fallback->SetName("Stored/Fallback");
    Shader* shader = test.Make<Shader>();
    shader->SetName("Stored/Shader");
    ShaderDescription& description = shader->EditDescription();
    description.name = "Stored/Shader";
    description.fallbackName = "Stored/Fallback";
    SubShaderDescription subShader;
    subShader.lod = 200;
    description.subShaders.push_back(subShader);
    shader->GetDependencies().PushBack(ObjectRef{fallback->GetInstanceId()});
    return shader;
}

NativeObject* BuildShaderNameRegistry(StoredFormsTest& test)
{
    Shader* first = test.Make<Shader>();
    Shader* second = test.Make<Shader>();
    ShaderNameRegistry* registry = test.Make<ShaderNameRegistry>();
    registry->Add(first->GetInstanceId(), "Stored/First");
    registry->Add(second->GetInstanceId(), "Stored/Second");
    return registry;
}

const ObjectUnit Units[] = {
    {"Shader", &BuildShader, {}, true, false, true},
    {"ShaderNameRegistry", &BuildShaderNameRegistry, {}, true, false, true},
};

class ShaderStoredForms : public ObjectStoredFormsTest {};

TEST_P(ShaderStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, ShaderStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
