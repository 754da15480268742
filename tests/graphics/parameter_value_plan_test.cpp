// Planned value writes give the bytes of the direct writer in every state the plan must follow:
// values changed in place, a sheet laid out anew, a missing sheet, built-in values, textures
// swapped, refused or emptied (the next sheet's then answers), and a table with buffers (written directly).

#include "graphics/parameter_value_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/builtin_property_tables.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/shaders/shader_property_id.h"

namespace {

// The reference bytes: the lookup asks the material sheet first, then the global one. A null
// material keeps its place in the array, so the global sheet stays second.
std::vector<uint8_t> Direct(const ShaderProgramParameters& parameters, const PropertySheet* material,
                            const PropertySheet* global, const BuiltinValueBlock* builtins)
{
    const PropertySheet* sheets[2] = {material, global};
    DynamicArray<uint8_t> buffer(LabelTempThread);
    EXPECT_TRUE(WriteParameterValues(parameters, PropertyLookup(sheets, 2, builtins), buffer, 0, nullptr, nullptr));
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Starts with three bytes already in the buffer and returns what follows them, so the result
// compares with Direct, which starts empty. The written bytes must therefore not depend on the
// offset they begin at.
std::vector<uint8_t> Planned(const ShaderProgramParameters& parameters, const PropertySheet* material,
                             const PropertySheet* global, const BuiltinValueBlock* builtins)
{
    DynamicArray<uint8_t> buffer(LabelTempThread);
    const uint8_t kept[3] = {7, 7, 7};
    buffer.Resize(3);
    std::memcpy(buffer.Data(), kept, 3);  // appended after what the buffer holds
    EXPECT_TRUE(WriteParameterValuesPlanned(parameters, material, global, builtins, buffer));
    EXPECT_EQ(buffer[0], 7);
    return std::vector<uint8_t>(buffer.begin() + 3, buffer.end());
}

TEST(ParameterValuePlanTest, PlannedWritesFollowEveryChangeOfTheSheets)
{
    // Comes before the first name is turned into an id; the cleanup at the end of the test is its
    // counterpart.
    InitShaderPropertyIds();
    ShaderProgramParameters parameters;
    // The parameters draw on different sources: the float and the vector on the material, the
    // matrix and the value in the block on the global sheet, eg_Time on the built-in values, and
    // _PlanMissing on none of them, so it gets its default.
    parameters.AddValue("_PlanFloat", 0, 0, 0, 1, -1, nullptr);
    // Declares three elements while the sheet at first holds a single vector, so the writer has to
    // fill up the rest.
    parameters.AddValue("_PlanVector", 1, 3, 0, 4, -1, nullptr);
    parameters.AddMatrix("_PlanMatrix", 2, 0, 0, 4, 4, -1, nullptr);
    parameters.AddValue("eg_Time", 3, 0, 0, 4, -1, nullptr);
    parameters.AddValue("_PlanMissing", 4, 0, 0, 4, -1, nullptr);
    const int32_t buffer = parameters.AddConstantBuffer("PlanBlock", 32, 0);
    parameters.AddValue("_PlanInBlock", 16, 0, 0, 4, buffer, nullptr);
    // Accepts dimension 2 alone, which lets a later step have the material's texture refused; the
    // next parameter takes any dimension.
    parameters.AddTexture("_PlanTex", 0, 0, 2, nullptr);
    parameters.AddTexture("_PlanGlobalTex", 1, 1, AnyTextureDimension, nullptr);
    parameters.Finalize();

    BuiltinValueBlock builtins;
    builtins.Init();
    PropertySheet material;
    PropertySheet global;
    const ShaderPropertyId vector = ShaderPropertyNameToID("_PlanVector");
    material.SetFloat(ShaderPropertyNameToID("_PlanFloat"), 1.5f);
    material.SetVector(vector, {1, 2, 3, 4});
    global.SetMatrix(ShaderPropertyNameToID("_PlanMatrix"), {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1});
    global.SetVector(ShaderPropertyNameToID("_PlanInBlock"), {9, 8, 7, 6});
    material.SetTexture(ShaderPropertyNameToID("_PlanTex"), 41, 2);
    // Behind the material's entry: answers only when the material's entry is refused.
    global.SetTexture(ShaderPropertyNameToID("_PlanTex"), 77, 2);
    global.SetTexture(ShaderPropertyNameToID("_PlanGlobalTex"), 78, 0);

    // One change to the shared sheets and built-ins, applied before both writers run. Changes add
    // up from step to step, so the order of the table matters.
    struct Step {
        const char* what;
        void (*change)(PropertySheet& material, PropertySheet& global, BuiltinValueBlock& builtins);
        bool withMaterial;
    };
    const Step steps[] = {
        {"first write", [](PropertySheet&, PropertySheet&, BuiltinValueBlock&) {}, true},
        {"again, from the plan", [](PropertySheet&, PropertySheet&, BuiltinValueBlock&) {}, true},
        {"values changed in place",
         [](PropertySheet& m, PropertySheet& g, BuiltinValueBlock&) {
             m.SetFloat(ShaderPropertyNameToID("_PlanFloat"), -2.0f);
             g.SetVector(ShaderPropertyNameToID("_PlanInBlock"), {0.5f, 0.25f, 0, 1});
         },
         true},
        {"built-in values changed",
         [](PropertySheet&, PropertySheet&, BuiltinValueBlock& b) { b.vectors[0][1] = 123.0f; }, true},
        {"texture swapped",
         [](PropertySheet& m, PropertySheet&, BuiltinValueBlock&) {
             m.SetTexture(ShaderPropertyNameToID("_PlanTex"), 42, 2);
         },
         true},
        {"texture of another dimension",
         [](PropertySheet& m, PropertySheet&, BuiltinValueBlock&) {
             // Dimension 3 does not fit the parameter's 2, so the material's entry is passed over
             // and the global sheet's 77 is bound.
             m.SetTexture(ShaderPropertyNameToID("_PlanTex"), 43, 3);
         },
         true},
        {"texture emptied",
         [](PropertySheet& m, PropertySheet& g, BuiltinValueBlock&) {
             // Id 0 empties the entry though its dimension fits, so 77 answers here too. The same
             // step gives the other texture a new id and dimension.
             m.SetTexture(ShaderPropertyNameToID("_PlanTex"), 0, 2);
             g.SetTexture(ShaderPropertyNameToID("_PlanGlobalTex"), 79, 4);
         },
         true},
        {"texture back in place",
         [](PropertySheet& m, PropertySheet&, BuiltinValueBlock&) {
             // The material must win again: a plan that had settled on the global sheet would
             // still write 77.
             m.SetTexture(ShaderPropertyNameToID("_PlanTex"), 44, 2);
         },
         true},
        {"sheet laid out anew",
         [](PropertySheet& m, PropertySheet&, BuiltinValueBlock&) {
             // A new id among the floats shifts the entries behind it, and the vector becomes an
             // array of two, so positions remembered from the earlier layout no longer hold.
             m.SetFloat(ShaderPropertyNameToID("_PlanAAA"), 5.0f);
             m.SetArray(PropertyKind::Vector, ShaderPropertyNameToID("_PlanVector"), nullptr, 2);
         },
         true},
        {"no material sheet", [](PropertySheet&, PropertySheet&, BuiltinValueBlock&) {}, false},
    };
    // The same table and sheets go through every step, so whatever the planned writer remembers
    // from one step meets the changed state of the next.
    for (const Step& step : steps) {
        step.change(material, global, builtins);
        const PropertySheet* used = step.withMaterial ? &material : nullptr;
        EXPECT_EQ(Planned(parameters, used, &global, &builtins), Direct(parameters, used, &global, &builtins))
            << step.what;
    }

    // Buffers depend on their handles' values, so such a table is written directly.
    ShaderProgramParameters withBuffer;
    withBuffer.AddValue("_PlanFloat", 0, 0, 0, 1, -1, nullptr);
    withBuffer.AddBuffer("_PlanBuffer", 0, -1, -1, nullptr);
    withBuffer.Finalize();
    // Neither sheet sets _PlanBuffer, and no built-in block is given; both writers must still
    // agree.
    EXPECT_EQ(Planned(withBuffer, &material, &global, nullptr), Direct(withBuffer, &material, &global, nullptr));
    CleanupShaderPropertyIds();
}

}  // namespace
