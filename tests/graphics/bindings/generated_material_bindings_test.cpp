// The generated material's script calls on the fake runtime, over a material of three inputs:
// lookups by name and then by label, the defaults of a missing input (four zeros, enumeration
// -1), an enumeration index equal to the count changing nothing, the cache level with and
// without a cache record and the size settings it derives from, the two state entries over the
// stored size words, each input described in list order, and a frozen material that refuses
// every changing entry with the invalid-operation exception, its values kept, while the reading
// entries go on answering.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/generated/generated_material.h"
#include "math/color.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_array.h"
#include "scripting/script_object_fields.h"
#include "serialize/object_copy.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// The macro is a plain string literal, so GENERATED "GetFloat" joins at compile time into the
// single entry name "Engine.Core.GeneratedMaterial::GetFloat". It works only directly before
// another literal, not before a variable.
#define GENERATED "Engine.Core.GeneratedMaterial::"

// Sets component 0 alone; the other components keep the defaults of GeneratorInput. The input is
// returned by value, so a caller can adjust it before pushing a copy into the list.
GeneratorInput Input(const char* name, const char* label, int32_t valueType, float value)
{
    GeneratorInput input;
    input.name = name;
    input.label = label;
    input.valueType = valueType;
    input.value.components[0] = value;
    return input;
}

// Each test sees one native object from two sides: script entries are called through the wrapper
// self, and their effect is checked through material, or the other way round. SetUp gives the
// material three inputs whose values and order the tests rely on.
class GeneratedMaterialBindingsTest : public GraphicsBindingsTest {
protected:
    void SetUp() override
    {
        GraphicsBindingsTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // lines below would run on a runtime that was not fully started.
        if (HasFatalFailure())
            return;
        // The parent class comes first because it is passed on to the second declaration. The base
        // fixture rebuilt the class index before these two existed, so it is rebuilt again ahead
        // of the object and its wrapper.
        ScriptClassPtr materialClass = EngineClass("Material", engineObject);
        EngineClass("GeneratedMaterial", materialClass);
        core->RebuildNativeClassIndex();
        material = static_cast<GeneratedMaterial*>(
            ProduceObject(&GeneratedMaterial::typeRecord, 0, Label20, CreateMode::Normal));
        // A failure here keeps the test body from running, but TearDown still runs, which is why
        // it checks material for null.
        ASSERT_NE(material, nullptr);
        // The frozen-material test looks for this name in the text of each exception.
        material->SetName("Moss");
        // A reference, so the pushes land in the material itself. The order becomes roughness 0,
        // tint 1, style 2, and the description test uses those indexes.
        GeneratorInputList& inputs = material->State().inputs;
        inputs.push_back(Input("roughness", "Roughness", InputValueType::Float1, 0.25f));
        GeneratorInput tint = Input("tint", "Tint", InputValueType::Float4, 0.5f);
        // Red is 0.5 and alpha 1.0, the two components whose sum of 1.5 the colour test expects.
        tint.value.components[3] = 1.0f;
        inputs.push_back(tint);
        // The input stores an entry's value, not its index: 20 equals the value of entries[1], so
        // GetEnum is expected to answer 1.
        GeneratorInput style = Input("style", "Style", InputValueType::Integer1, 20.0f);
        style.widgetKind = InputWidget::Enumeration;
        style.entries.resize(2);
        style.entries[0].value = 10;
        style.entries[1].value = 20;
        inputs.push_back(style);
        self = WrapperOf(material);
    }
    // The material goes first, while the runtime and the device that the base fixture stops are
    // still up.
    void TearDown() override
    {
        if (material != nullptr)
            NativeObject::Destroy(material);
        GraphicsBindingsTest::TearDown();
    }

    // Owned by the fixture and destroyed in TearDown; it stays null when SetUp stops early.
    GeneratedMaterial* material = nullptr;
    ScriptObjectPtr self = nullptr;
};

TEST_F(GeneratedMaterialBindingsTest, InputsAreFoundByNameThenLabelAndMissingOnesReadAsDefaults)
{
    // "Roughness" is the label and "roughness" the name of one input, so the 0.75 written through
    // the label must be read back through the name.
    EXPECT_TRUE(Call<bool>(GENERATED "HasProperty", self, Text("Roughness")));
    EXPECT_EQ(Call<float>(GENERATED "GetFloat", self, Text("roughness")), 0.25f);
    Call<void>(GENERATED "SetFloat", self, Text("Roughness"), 0.75f);
    EXPECT_EQ(material->GetFloat("roughness"), 0.75f);

    // Started at nines so that a call which leaves its output untouched is noticed: four nines sum
    // to 36, not 0.
    ColorRGBAf colour(9, 9, 9, 9);
    Call<void>(GENERATED "GetColor", self, Text("tint"), &colour);
    EXPECT_EQ(colour.r + colour.a, 1.5f);
    // The colour still holds the tint from the call before, so the zeros expected next prove that
    // a missing input overwrites the output instead of skipping it.
    Call<void>(GENERATED "GetColor", self, Text("absent"), &colour);
    EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 0.0f);
    float vector[4] = {9, 9, 9, 9};
    Call<void>(GENERATED "GetVector", self, Text("absent"), &vector);
    EXPECT_EQ(vector[0] + vector[1] + vector[2] + vector[3], 0.0f);
    EXPECT_EQ(Call<float>(GENERATED "GetFloat", self, Text("absent")), 0.0f);
    EXPECT_FALSE(Call<bool>(GENERATED "GetBoolean", self, Text("absent")));

    EXPECT_EQ(Call<int32_t>(GENERATED "GetEnum", self, Text("style")), 1);
    EXPECT_EQ(Call<int32_t>(GENERATED "GetEnum", self, Text("absent")), -1);
    // Moves the selection from 1 to 0 first, so the index of 2 tried next has a known value to
    // leave alone.
    Call<void>(GENERATED "SetEnum", self, Text("style"), int32_t(0));
    EXPECT_EQ(Call<int32_t>(GENERATED "GetEnum", self, Text("style")), 0);
    // An index equal to the count is past the entries: nothing changes.
    Call<void>(GENERATED "SetEnum", self, Text("style"), int32_t(2));
    EXPECT_EQ(Call<int32_t>(GENERATED "GetEnum", self, Text("style")), 0);
    // Missing names and an index past the entries are answered quietly, without a script
    // exception.
    EXPECT_EQ(Raised(), "");
}

// Freezes first, then runs every changing entry from one table, and only afterwards compares the
// native state and the reading entries with the values SetUp gave.
TEST_F(GeneratedMaterialBindingsTest, AFrozenMaterialRefusesEveryChangeAndStillAnswersReads)
{
    EXPECT_FALSE(Call<bool>(GENERATED "GetIsFrozen", self));
    Call<void>(GENERATED "FreezeAndReleaseSourceData", self);
    EXPECT_TRUE(Call<bool>(GENERATED "GetIsFrozen", self));
    // Freezing twice is accepted: this entry is not among those that refuse a frozen material.
    Call<void>(GENERATED "FreezeAndReleaseSourceData", self);
    EXPECT_EQ(Raised(), "");

    const ColorRGBAf red(1, 0, 0, 1);
    const float vector[4] = {1, 2, 3, 4};
    // The entries take different arguments, so each call is wrapped in a std::function of one
    // shape. The entry text serves both as the trace label and as the word sought in the exception
    // message.
    struct Case {
        const char* entry;
        std::function<void()> call;
    };
    // The lambdas capture by reference and run within this test, while self, red and vector are
    // alive. Several arguments differ from what the material holds, so a change that slipped
    // through would show: cache size 1 against 7, enumeration index 0 against 1, roughness 1.0
    // against 0.25.
    const Case cases[] = {
        {"SetBoolean", [&] { Call<void>(GENERATED "SetBoolean", self, Text("roughness"), int32_t(1)); }},
        {"SetFloat", [&] { Call<void>(GENERATED "SetFloat", self, Text("roughness"), 1.0f); }},
        {"SetColor", [&] { Call<void>(GENERATED "SetColor", self, Text("tint"), &red); }},
        {"SetVector", [&] { Call<void>(GENERATED "SetVector", self, Text("tint"), &vector); }},
        {"SetEnum", [&] { Call<void>(GENERATED "SetEnum", self, Text("style"), int32_t(0)); }},
        {"SetTexture", [&] { Call<void>(GENERATED "SetTexture", self, Text("image"), ScriptObjectPtr{}); }},
        {"CacheProperty", [&] { Call<void>(GENERATED "CacheProperty", self, Text("roughness"), int32_t(1)); }},
        {"ClearCache", [&] { Call<void>(GENERATED "ClearCache", self); }},
        {"SetAnimationUpdateRate", [&] { Call<void>(GENERATED "SetAnimationUpdateRate", self, int32_t(5)); }},
        {"RebuildTextures", [&] { Call<void>(GENERATED "RebuildTextures", self); }},
        {"RebuildTexturesImmediately", [&] { Call<void>(GENERATED "RebuildTexturesImmediately", self); }},
        {"SetLoadTimeGenerated", [&] { Call<void>(GENERATED "SetLoadTimeGenerated", self, int32_t(0)); }},
        {"SetPreset", [&] { Call<void>(GENERATED "SetPreset", self, Text("")); }},
        {"SetIsReadable", [&] { Call<void>(GENERATED "SetIsReadable", self, int32_t(1)); }},
        {"SetCacheSize", [&] { Call<int32_t>(GENERATED "SetCacheSize", self, int32_t(1)); }},
    };
    // The native method still adds a record after the freeze. It gives ClearCache something to
    // remove and SetCacheSize something to overwrite.
    material->AddCacheRecord(7);
    // Taken after the freeze and the new record, so the later comparison covers only what the
    // table's calls did.
    const uint32_t flags = material->State().flags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        c.call();
        // Read once per case and kept, so that the three checks look at the same text.
        const std::string raised = Raised();
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test; the entry name and the material name may stand anywhere in the text.
        EXPECT_EQ(raised.rfind("InvalidOperationException: ", 0), 0u) << raised;
        EXPECT_NE(raised.find(c.entry), std::string::npos) << raised;
        EXPECT_NE(raised.find("Moss"), std::string::npos) << raised;
    }
    EXPECT_EQ(material->State().flags, flags);
    EXPECT_EQ(material->UpdateInterval(), GeneratedMaterial::DefaultUpdateInterval);
    EXPECT_EQ(material->FlagSetting(), 1);
    EXPECT_FALSE(material->IsInputHinted("roughness"));
    // Covers two refusals at once: ClearCache left the record in place and SetCacheSize left its
    // 7.
    EXPECT_EQ(material->CacheRecord()->sizeSetting, 7);

    // Reading goes on.
    EXPECT_EQ(Call<float>(GENERATED "GetFloat", self, Text("roughness")), 0.25f);
    EXPECT_EQ(Call<int32_t>(GENERATED "GetEnum", self, Text("style")), 1);
    EXPECT_TRUE(Call<bool>(GENERATED "HasProperty", self, Text("Tint")));
    EXPECT_EQ(Call<int32_t>(GENERATED "GetAnimationUpdateRate", self), GeneratedMaterial::DefaultUpdateInterval);
    EXPECT_FALSE(Call<bool>(GENERATED "IsProcessing", self));
    // The record added above holds size 7, and a size outside 0 to 3 gives level 0; with no record
    // the answer would be 4.
    EXPECT_EQ(Call<int32_t>(GENERATED "GetCacheLevel", self), 0);
    EXPECT_EQ(Raised(), "");
}

// Runs the same two entries without a record and then with one, because a missing record changes
// both the level and what SetCacheSize returns.
TEST_F(GeneratedMaterialBindingsTest, TheCacheLevelIsFourWithoutARecordAndDerivedFromTheSizeWithOne)
{
    EXPECT_EQ(Call<int32_t>(GENERATED "GetCacheLevel", self), 4);
    EXPECT_EQ(Call<int32_t>(GENERATED "SetCacheSize", self, int32_t(2)), 0) << "nothing to store it in";
    // A refused size must not create a record as a side effect, so the level stays at 4.
    EXPECT_FALSE(material->CacheRecord().has_value());
    EXPECT_EQ(Call<int32_t>(GENERATED "GetCacheLevel", self), 4);

    material->AddCacheRecord(0);
    // The level is the size plus one, held at 3, so sizes 2 and 3 share level 3. The sizes tried
    // outside that range, 4, 7 and -1, give 0, which stays distinct from the 4 of a material
    // without a record.
    const struct {
        int32_t size;
        int32_t level;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 0}, {7, 0}, {-1, 0}};
    for (const auto& row : cases) {
        // With a record the entry returns the size it was given and stores it unchanged, even -1;
        // only the level derived from it is limited.
        EXPECT_EQ(Call<int32_t>(GENERATED "SetCacheSize", self, row.size), row.size);
        EXPECT_EQ(material->CacheRecord()->sizeSetting, row.size);
        EXPECT_EQ(Call<int32_t>(GENERATED "GetCacheLevel", self), row.level) << "size " << row.size;
    }
    EXPECT_EQ(Raised(), "");
}

// The state words are the stored size words: set directly, and carried by the stored form into a
// material that reads them.
TEST_F(GeneratedMaterialBindingsTest, TheTwoStateEntriesReadTheStoredSizeWordsBothWays)
{
    // Calls both entries anew each time, so one comparison checks the pair against the words
    // stored at that moment.
    const auto answers = [&] {
        return std::make_pair(Call<bool>(GENERATED "GetFirstStateIsZeroOrOne", self),
                              Call<bool>(GENERATED "GetSecondStateIsFour", self));
    };
    EXPECT_EQ(answers(), std::make_pair(false, false)) << "the stored defaults";
    // The rows change the two words separately to show that neither answer depends on the other: 1
    // and 3 give true and false, 2 and 4 the reverse. The rows with -1 and -4 show that the sign
    // counts.
    const struct {
        int32_t first, second;
        bool zeroOrOne, four;
    } cases[] = {
        {0, 4, true, true}, {1, 3, true, false}, {2, 4, false, true}, {-1, 5, false, false}, {1, -4, true, false},
    };
    for (const auto& row : cases) {
        material->SetSizes(row.first, row.second);
        EXPECT_EQ(answers(), std::make_pair(row.zeroOrOne, row.four)) << row.first << ", " << row.second;
    }

    // A second material is the source, so the one behind self can get these words only through the
    // bytes.
    auto* stored = static_cast<GeneratedMaterial*>(
        ProduceObject(&GeneratedMaterial::typeRecord, 0, Label20, CreateMode::Normal));
    ASSERT_NE(stored, nullptr);
    stored->SetSizes(1, 4);
    DynamicArray<uint8_t> bytes(LabelTempThread);
    // The result is kept instead of asserted at once, because a failed ASSERT leaves the test and
    // would skip the Destroy below.
    const bool written = WriteObjectToBuffer(bytes, *stored, 0);
    NativeObject::Destroy(stored);
    ASSERT_TRUE(written);
    // Sizes of 7 make both answers false, so the two trues expected after the read must come from
    // the bytes and not from the last row of the table.
    material->SetSizes(7, 7);
    ASSERT_TRUE(ReadObjectFromBuffer(*material, bytes, 0));
    EXPECT_EQ(answers(), std::make_pair(true, true));
    EXPECT_EQ(Raised(), "");
}

// Declares the managed description class field by field, fills the native inputs, and then reads
// each returned object through its field addresses.
TEST_F(GeneratedMaterialBindingsTest, EachInputIsDescribedInListOrderWithItsTextsRangeAndOptions)
{
    const ScriptClassPtr klass = EngineClass("GeneratedPropertyDescription", root);
    const ScriptTypePtr text = ScriptFakeRuntime::TypeOf(fake.CoreClass("String"));
    const ScriptTypePtr number = ScriptFakeRuntime::TypeOf(fake.CoreClass("Single"));
    const ScriptTypePtr word = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    for (const char* name : {"name", "label", "group", "enumOptions", "componentLabels"})
        fake.AddField(klass, name, text);
    fake.AddField(klass, "type", word);
    fake.AddField(klass, "hasRange", ScriptFakeRuntime::TypeOf(fake.CoreClass("Boolean")));
    for (const char* name : {"minimum", "maximum", "step"})
        fake.AddField(klass, name, number);

    GeneratorInputList& inputs = material->State().inputs;
    inputs[0].thirdText = "Surface";
    // This flag is what sets hasRange. The other two inputs lack it and are expected to report 0
    // with the default limits 0 and 1. The input's thirdText comes out as group and its
    // thirdNumber as step.
    inputs[0].flags |= InputFlags::Clamped;
    inputs[0].minimum = 0.1f;
    inputs[0].maximum = 2.0f;
    inputs[0].thirdNumber = 0.25f;
    // An input's strings become componentLabels, while the labels of its entries become
    // enumOptions.
    inputs[1].strings = {"R", "G", "B", "A"};
    inputs[2].entries[0].label = "Flat";
    inputs[2].entries[1].label = "Rough";

    ScriptArrayPtr array = Call<ScriptArrayPtr>(GENERATED "GetPropertyDescriptions", self);
    EXPECT_EQ(Raised(), "");
    ASSERT_NE(array, nullptr);
    // Asserted, not just expected, because the loop at the end reads indexes 0 to 2.
    ASSERT_EQ(ScriptArray::Length(array), 3u);
    // Gives the address of a field inside the managed object, found by name. It carries no type,
    // so each reader below must use the width the field really has.
    const auto field = [&](uint32_t index, const char* name) {
        auto description = static_cast<ScriptObjectPtr>(ScriptArray::GetRef(array, index));
        return ScriptObjectFields::Address(description, klass, name);
    };
    const auto textOf = [&](uint32_t index, const char* name) {
        return TextOf(*reinterpret_cast<ScriptStringPtr*>(field(index, name)));
    };
    // A null array and an empty one both come back as an empty vector, so the empty lists in the
    // table accept either.
    const auto textsOf = [&](uint32_t index, const char* name) {
        auto texts = *reinterpret_cast<ScriptArrayPtr*>(field(index, name));
        std::vector<std::string> read;
        for (uint32_t i = 0; texts != nullptr && i < ScriptArray::Length(texts); ++i)
            read.push_back(TextOf(static_cast<ScriptStringPtr>(ScriptArray::GetRef(texts, i))));
        return read;
    };
    // The unnamed last argument only selects T: uint8_t{} copies the one byte of a managed
    // Boolean, float{} four bytes. A wider type for hasRange would take in the bytes that follow
    // it.
    const auto valueOf = [&]<class T>(uint32_t index, const char* name, T) {
        T value;
        std::memcpy(&value, field(index, name), sizeof(value));
        return value;
    };

    // The rows stand in the order SetUp pushed the inputs. The floats can be compared exactly
    // because they are expected to be passed on without arithmetic.
    const struct {
        const char* name;
        const char* label;
        const char* group;
        int32_t type;
        uint8_t hasRange;
        float minimum, maximum, step;
        std::vector<std::string> options, components;
    } expected[] = {
        {"roughness", "Roughness", "Surface", InputValueType::Float1, 1, 0.1f, 2.0f, 0.25f, {}, {}},
        {"tint", "Tint", "", InputValueType::Float4, 0, 0.0f, 1.0f, 0.0f, {}, {"R", "G", "B", "A"}},
        {"style", "Style", "", InputValueType::Integer1, 0, 0.0f, 1.0f, 0.0f, {"Flat", "Rough"}, {}},
    };
    for (uint32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(expected[index].name);
        EXPECT_EQ(textOf(index, "name"), expected[index].name);
        EXPECT_EQ(textOf(index, "label"), expected[index].label);
        EXPECT_EQ(textOf(index, "group"), expected[index].group);
        EXPECT_EQ(valueOf(index, "type", int32_t{}), expected[index].type);
        EXPECT_EQ(valueOf(index, "hasRange", uint8_t{}), expected[index].hasRange);
        EXPECT_EQ(valueOf(index, "minimum", float{}), expected[index].minimum);
        EXPECT_EQ(valueOf(index, "maximum", float{}), expected[index].maximum);
        EXPECT_EQ(valueOf(index, "step", float{}), expected[index].step);
        EXPECT_EQ(textsOf(index, "enumOptions"), expected[index].options);
        EXPECT_EQ(textsOf(index, "componentLabels"), expected[index].components);
    }
}

}  // namespace
