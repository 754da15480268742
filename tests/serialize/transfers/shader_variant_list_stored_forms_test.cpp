// The stored form of ShaderVariantList, captured through its transfer entry points: an array of
// pairs, each a shader reference and its variants (keyword names joined by spaces, pass type).

#include <gtest/gtest.h>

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

// The pass types stay valid: the scalar walk would move them past the last one.
const ObjectUnit Units[] = {
    {"ShaderVariantList", &BuildVariantList, {"variants"}, true, false, true},
};

class ShaderVariantListStoredForms : public ObjectStoredFormsTest {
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

TEST_P(ShaderVariantListStoredForms, EveryFormMatchesItsCapture) { CaptureUnit(); }

INSTANTIATE_TEST_SUITE_P(Classes, ShaderVariantListStoredForms, ::testing::ValuesIn(Units), UnitName);

}  // namespace
