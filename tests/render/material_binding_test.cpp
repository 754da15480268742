// Material property bindings: property and slot paths parsed into binding ids and indices,
// and the bound value read from the property block before the materials.

#include "render/material_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "core/hash/crc32.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace std::string_literals;

class MaterialBindingTest : public RenderTest {
protected:
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    // A refused path therefore fails the test but still returns the starting 0, and the caller
    // reads on with that. Paths are parsed with the object curve flag off, the setting under which
    // property paths are accepted.
    static uint32_t Bind(const char* path)
    {
        uint32_t binding = 0;
        EXPECT_TRUE(MaterialBinding::ParsePropertyPath(path, false, binding)) << path;
        return binding;
    }
    Material* MakeMaterial()
    {
        Material* material = Produce<Material>();
        material->SetShader(nullptr);
        return material;
    }
};

TEST_F(MaterialBindingTest, PropertyPathsGiveTheKindComponentAndNameHash)
{
    // A binding keeps just the masked bits of the name's CRC, since kind and component share the
    // same 32-bit value; bit 31, for one, is set for a float. The expected hash has to be masked
    // the same way before it is compared.
    const uint32_t tint = Crc32OfCString("_Tint") & MaterialBinding::NameHashMask;
    struct Case {
        // A std::string and not a char pointer, because one case holds a NUL: through a pointer
        // the path would end there and its ".a" would be lost.
        std::string path;
        bool objectCurve;
        bool accepted;
        MaterialBinding::Kind kind;
        uint32_t component;
    };
    // The suffix picks the kind: r and a give a Color, y and w a Vector, no suffix a Float with
    // component 0. Components count from 0, so a and w are both 3 and y is 1. An unknown letter,
    // two letters or a bare dot refuse the path, as does the object curve flag on an otherwise
    // good one.
    const Case cases[] = {
        {"material._Tint.a", false, true, MaterialBinding::Kind::Color, 3},
        {"material._Tint.r", false, true, MaterialBinding::Kind::Color, 0},
        {"material._Tint.y", false, true, MaterialBinding::Kind::Vector, 1},
        {"material._Tint.w", false, true, MaterialBinding::Kind::Vector, 3},
        {"material._Tint", false, true, MaterialBinding::Kind::Float, 0},
        {"material._Tint.q", false, false, {}, 0},
        {"material._Tint.ab", false, false, {}, 0},
        {"material._Tint.", false, false, {}, 0},
        {"material._Tint.a", true, false, {}, 0},
        {"materials._Tint.a", false, false, {}, 0},
        {"material", false, false, {}, 0},
        {"", false, false, {}, 0},
        // A NUL inside the path ends the name, as in a C text; the letter check still sees it.
        {"material._Tint\0x.a"s, false, true, MaterialBinding::Kind::Color, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A recognisable start value, so that a refused parse which still wrote something, even 0,
        // would show.
        uint32_t binding = 0xDEADBEEFu;
        EXPECT_EQ(MaterialBinding::ParsePropertyPath(c.path, c.objectCurve, binding), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(binding, 0xDEADBEEFu) << "a refusal writes nothing";
            continue;
        }
        EXPECT_EQ(MaterialBinding::BindingNameHash(binding), tint);
        EXPECT_EQ(MaterialBinding::BindingKind(binding), c.kind);
        EXPECT_EQ(MaterialBinding::BindingComponent(binding), c.component);
    }
    uint32_t binding = 0;
    ASSERT_TRUE(MaterialBinding::ParsePropertyPath("material._Gloss", false, binding));
    EXPECT_NE(binding & 0x80000000u, 0u) << "a float property sets bit 31";
    EXPECT_NE(FindShaderPropertyIdByNameHash(Crc32OfCString("_Gloss") & MaterialBinding::NameHashMask),
              NoShaderPropertyId)
        << "the name is registered as a property id";
}

TEST_F(MaterialBindingTest, SlotPathsGiveTheIndexForObjectCurvesOnly)
{
    struct Case {
        const char* path;
        bool objectCurve;
        bool accepted;
        uint32_t index;
    };
    // A slot path needs the object curve flag, the reverse of a property path. The number has to
    // stand between an opening and a closing bracket in that order, and 99999999999 is refused
    // because it does not fit in 32 bits, whose limit is 4294967295.
    const Case cases[] = {
        {"materials.Array.data[2]", true, true, 2},
        {"materials.Array.data[17]", true, true, 17},
        {"materials.Array.data[2]", false, false, 0},
        {"materials.Array.data2]", true, false, 0},
        {"materials.Array.data[2", true, false, 0},
        {"materials.Array.data[]", true, false, 0},
        {"materials.Array.data[-1]", true, false, 0},
        {"materials.Array.data[99999999999]", true, false, 0},
        {"material.Array.data[2]", true, false, 0},
        {"materials.Array.data]2[", true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        uint32_t binding = 0xDEADBEEFu;
        EXPECT_EQ(MaterialBinding::ParseMaterialIndex(c.path, c.objectCurve, binding), c.accepted);
        // The binding is the bare index with no kind bits mixed in: data[17] gives 17.
        EXPECT_EQ(binding, c.accepted ? c.index : 0xDEADBEEFu);
    }
}

TEST_F(MaterialBindingTest, TheBlockAnswersFirstThenTheFirstMaterialThatHasTheProperty)
{
    PolylineRenderer* renderer = MakePolyline({{0, 0, 0}, {1, 0, 0}});
    Material* plain = MakeMaterial();
    Material* painted = MakeMaterial();
    Material* later = MakeMaterial();
    const float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    painted->SetVector(ShaderPropertyNameToID("_Tint"), tint);
    painted->SetFloat(ShaderPropertyNameToID("_Gloss"), 0.75f);
    later->SetFloat(ShaderPropertyNameToID("_Gloss"), 0.5f);
    // Slot 1 gets a material with neither property, while slots 2 and 3 both have _Gloss. The
    // expected 0.75 shows that the search goes in slot order and stops at slot 2, before the 0.5
    // of slot 3.
    renderer->SetMaterialCount(4);
    renderer->SetMaterialRefAt(0, 0);  // an empty slot is passed over
    renderer->SetMaterialRefAt(plain->GetInstanceId(), 1);
    renderer->SetMaterialRefAt(painted->GetInstanceId(), 2);
    renderer->SetMaterialRefAt(later->GetInstanceId(), 3);

    EXPECT_FLOAT_EQ(MaterialBinding::GetFloatValue(Bind("material._Gloss"), *renderer), 0.75f);
    // One stored vector answers both Vector and Color bindings: z is component 2, giving 0.3, and
    // a is component 3, giving 0.4.
    EXPECT_FLOAT_EQ(MaterialBinding::GetFloatValue(Bind("material._Tint.z"), *renderer), 0.3f);
    EXPECT_FLOAT_EQ(MaterialBinding::GetFloatValue(Bind("material._Tint.a"), *renderer), 0.4f);
    EXPECT_EQ(MaterialBinding::GetFloatValue(Bind("material._Nowhere"), *renderer), 0.0f);

    PropertySheet* sheet = PropertySheet::Construct(LabelCoreRecords);
    sheet->SetFloat(ShaderPropertyNameToID("_Gloss"), 2.0f);
    const float blockTint[4] = {5, 6, 7, 8};
    sheet->SetVector(ShaderPropertyNameToID("_Tint"), blockTint);
    sheet->ComputeHash();
    renderer->SetPropertyBlock(*sheet);
    // The test gives up its own reference before reading, so the values below have to come from
    // what the renderer kept.
    sheet->Release();
    EXPECT_FLOAT_EQ(MaterialBinding::GetFloatValue(Bind("material._Gloss"), *renderer), 2.0f);
    EXPECT_FLOAT_EQ(MaterialBinding::GetFloatValue(Bind("material._Tint.y"), *renderer), 6.0f);
}

}  // namespace
