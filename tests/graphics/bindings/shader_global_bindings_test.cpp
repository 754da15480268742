// The global shader state's script calls on the fake runtime: the list reads and their reuse of
// the items array, single values read as arrays, absent values, built-in ids routed to the
// device, the integer read's truncation, property ids, the list counts checked against their
// items, the keyword rules and the full keyword table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/builtin_property_tables.h"
#include "graphics/graphics_device.h"
#include "tests/graphics/bindings/graphics_bindings_fixture.h"

namespace {

// The tests write values either straight into the global property sheet or through a script call,
// then read them by the other route, so both sides have to use the same ids and storage.
class ShaderGlobalBindingsTest : public GraphicsBindingsTest {
protected:
    ShaderPropertyId Id(const char* name) { return ShaderPropertyNameToID(name); }
};

TEST_F(ShaderGlobalBindingsTest, ListReadReusesALongEnoughItemsArrayAndReplacesAShortOne)
{
    const ShaderPropertyId id = Id("_Weights");
    const float stored[3] = {1.0f, 2.0f, 3.0f};
    // Stored directly in the sheet, so only the read into the list is being tested.
    globals->sheet.InsertArray(id, PropertyKind::Float, stored, sizeof(float), 3);

    // Eight items, size 8 and version 41: more room than the three stored values need.
    ScriptObjectPtr roomy = List<float>(floatClass, {9, 9, 9, 9, 8, 7, 6, 5}, 8, 41);
    ScriptArrayPtr before = Items(roomy);
    Call<void>("Engine.Core.Shader::GetGlobalFloatArrayIntoList", id, roomy);
    EXPECT_EQ(Raised(), "");
    // The same array object, not an equal one: eight places hold three values, so no new array may
    // be made.
    EXPECT_EQ(Items(roomy), before);
    EXPECT_EQ(Word(roomy, sizeField), 3);
    // The version moves up by exactly one, from 41 to 42, for the whole fill.
    EXPECT_EQ(Word(roomy, versionField), 42);
    // Only the first three places are overwritten; the five past the new size keep their old
    // contents.
    EXPECT_EQ(Elements<float>(before, 8), (std::vector<float>{1, 2, 3, 9, 8, 7, 6, 5}));

    // One place cannot hold three values, so this list must get a new array, of length 3 exactly.
    ScriptObjectPtr small = List<float>(floatClass, {4}, 1);
    ScriptArrayPtr old = Items(small);
    Call<void>("Engine.Core.Shader::GetGlobalFloatArrayIntoList", id, small);
    // Fatal, because the checks below read three elements and the old array has just one.
    ASSERT_NE(Items(small), old);
    EXPECT_EQ(ScriptArray::Length(Items(small)), 3u);
    EXPECT_EQ(Elements<float>(Items(small), 3), (std::vector<float>{1, 2, 3}));
}

TEST_F(ShaderGlobalBindingsTest, SingleValuesAndAbsentPropertiesReadAsNoArray)
{
    const ShaderPropertyId single = Id("_Single");
    // The same id gets a single float, a single vector and a single matrix, so each array read
    // below finds a value of its own kind that is not an array.
    globals->sheet.SetFloat(single, 2.0f);
    const float vector[4] = {1, 2, 3, 4};
    globals->sheet.SetVector(single, vector);
    const float matrix[16] = {};
    globals->sheet.SetMatrix(single, matrix);
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.Shader::GetGlobalFloatArray", single), nullptr);
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.Shader::GetGlobalVectorArray", single), nullptr);
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.Shader::GetGlobalMatrixArray", single), nullptr);
    ScriptObjectPtr list = List<Vector4f>(vectorClass, {Vector4f(1, 1, 1, 1)}, 1);
    Call<void>("Engine.Core.Shader::GetGlobalVectorArrayIntoList", single, list);
    // The list began with one item; a single value counts as no array, so the list is emptied and
    // not left as it was.
    EXPECT_EQ(Word(list, sizeField), 0);

    // An absent float array empties a list that has no items array without making one.
    ScriptObjectPtr bare = EmptyListWithoutItems();
    Call<void>("Engine.Core.Shader::GetGlobalFloatArrayIntoList", Id("_Absent"), bare);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(Word(bare, sizeField), 0);
    EXPECT_EQ(Items(bare), nullptr);

    // Absent single values: 0, zero and the identity.
    EXPECT_EQ(Call<float>("Engine.Core.Shader::GetGlobalFloat", Id("_Absent")), 0.0f);
    // Starts at fives, so the zeros must have been written by the call.
    Vector4f readVector(5, 5, 5, 5);
    Call<void>("Engine.Core.Shader::GetGlobalVector", Id("_Absent"), &readVector);
    EXPECT_EQ(readVector.x + readVector.y + readVector.z + readVector.w, 0.0f);
    Matrix4x4f readMatrix;
    // Cleared first, so that the identity found afterwards comes from the call and not from the
    // matrix's initial state.
    std::fill(std::begin(readMatrix.data), std::end(readMatrix.data), 0.0f);
    Call<void>("Engine.Core.Shader::GetGlobalMatrix", Id("_Absent"), &readMatrix);
    EXPECT_TRUE(readMatrix.IsIdentity(0.0f));
}

TEST_F(ShaderGlobalBindingsTest, BuiltinVectorIdsReadAndWriteTheDeviceNotTheSheet)
{
    // The tag combined with index 3 makes an id for the device's vector 3, the slot read back
    // below.
    const ShaderPropertyId builtin = static_cast<ShaderPropertyId>(ShaderPropertyTag::Vector | 3u);
    const float sheetValue[4] = {7, 7, 7, 7};
    // Puts another value in the sheet under the same id, so that a write or read going to the
    // wrong place gives 7.
    globals->sheet.SetVector(builtin, sheetValue);
    const Vector4f value(1, 2, 3, 4);
    Call<void>("Engine.Core.Shader::SetGlobalVector", builtin, &value);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(device->GetBuiltinValues().vectors[3][2], 3.0f);
    float kept[4];
    globals->sheet.GetVectorAt(globals->sheet.FindVector(builtin), kept);
    // The sheet still holds 7, so the set call went past it.
    EXPECT_EQ(kept[0], 7.0f);
    Vector4f read;
    Call<void>("Engine.Core.Shader::GetGlobalVector", builtin, &read);
    // The read gives the device's 4, not the sheet's 7.
    EXPECT_EQ(read.w, 4.0f);

    const ShaderPropertyId builtinMatrix = static_cast<ShaderPropertyId>(ShaderPropertyTag::Matrix | 1u);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Makes the matrix differ from the identity, which is what an absent matrix would read as.
    matrix.data[12] = 5.0f;
    Call<void>("Engine.Core.Shader::SetGlobalMatrix", builtinMatrix, &matrix);
    Matrix4x4f readMatrix;
    Call<void>("Engine.Core.Shader::GetGlobalMatrix", builtinMatrix, &readMatrix);
    EXPECT_EQ(readMatrix.data[12], 5.0f);
    // Nothing was put in the sheet for the matrix; -1 is the answer for no entry.
    EXPECT_EQ(globals->sheet.Find(PropertyKind::Matrix, builtinMatrix), -1);
}

TEST_F(ShaderGlobalBindingsTest, IntegerReadTruncatesTowardZeroAndPropertyIdsAreStable)
{
    const ShaderPropertyId id = Id("_Count");
    // The negative value tells truncation from rounding down: -2.9 must give -2, where a floor
    // would give -3. 0.5 must give 0.
    for (auto [stored, expected] : {std::pair{2.9f, 2}, std::pair{-2.9f, -2}, std::pair{0.5f, 0}}) {
        Call<void>("Engine.Core.Shader::SetGlobalFloat", id, stored);
        EXPECT_EQ(Call<int32_t>("Engine.Core.Shader::GetGlobalInt", id), expected) << stored;
    }
    // A null name gives -1 and does not raise.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Shader::PropertyToId", NullText()), -1);
    const int32_t first = Call<int32_t>("Engine.Core.Shader::PropertyToId", Text("_MainTex"));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Shader::PropertyToId", Text("_MainTex")), first);
    EXPECT_EQ(first, Id("_MainTex"));
    // Texts at and past the stack buffer's limit convert alike.
    for (size_t length : {size_t(255), size_t(256)}) {
        const std::string name(length, 'p');
        // Compared with the id of the same name taken natively, so a text cut short in conversion
        // would give a different id.
        EXPECT_EQ(Call<int32_t>("Engine.Core.Shader::PropertyToId", Text(name.c_str())), Id(name.c_str())) << length;
    }
}

TEST_F(ShaderGlobalBindingsTest, ListWritesTakeTheListSizeAndRefuseASizePastTheItems)
{
    const ShaderPropertyId id = Id("_Offsets");
    // Eight items but a size of 3: the count stored must follow the size, not the array's length.
    ScriptObjectPtr list = List<Vector4f>(vectorClass, std::vector<Vector4f>(8, Vector4f(1, 2, 3, 4)), 3);
    Call<void>("Engine.Core.Shader::SetGlobalVectorArrayFromList", id, list);
    EXPECT_EQ(Raised(), "");
    uint32_t count = 0;
    ASSERT_NE(globals->sheet.GetArrayValues(PropertyKind::Vector, id, &count), nullptr);
    EXPECT_EQ(count, 3u);

    // A size word one past the items array, or a negative one, raises and writes nothing, for
    // every kind.
    struct Case {
        const char* call;
        ScriptClassPtr element;
        uint32_t elementSize;
    };
    // A property the sheet has no value for yet, so a wrong write would show as a new entry.
    const ShaderPropertyId fresh = Id("_Fresh");
    for (const Case& c : {Case{"Engine.Core.Shader::SetGlobalFloatArrayFromList", floatClass, 4},
                          Case{"Engine.Core.Shader::SetGlobalVectorArrayFromList", vectorClass, 16},
                          Case{"Engine.Core.Shader::SetGlobalMatrixArrayFromList", matrixClass, 64}}) {
        const uint32_t entries = globals->sheet.EntryCount();
        ScriptObjectPtr shortList = fake.NewObject(listClass);
        // Two items with a size word of 3, set by hand to make a list whose two parts disagree.
        SetItems(shortList, ScriptArray::New(c.element, int32_t(c.elementSize), 2));
        SetWord(shortList, sizeField, 3);
        Call<void>(c.call, fresh, shortList);
        const std::string raised = Raised();
        EXPECT_EQ(raised.rfind("ArgumentException", 0), 0u) << c.call << ": " << raised;
        // The message has to name both numbers, the size asked for and the length there is.
        EXPECT_NE(raised.find("3"), std::string::npos) << raised;
        EXPECT_NE(raised.find("2"), std::string::npos) << raised;
        // A negative size on the same list is refused with a different kind of exception.
        SetWord(shortList, sizeField, -1);
        Call<void>(c.call, fresh, shortList);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << c.call;
        // The count was taken before both calls, so this covers the oversized and the negative
        // one.
        EXPECT_EQ(globals->sheet.EntryCount(), entries) << c.call;
    }
}

TEST_F(ShaderGlobalBindingsTest, KeywordsToggleByNameAndAQueryRegistersANewName)
{
    Call<void>("Engine.Core.Shader::EnableKeyword", Text("FOG_ON"));
    // Enabled twice but disabled once below: a keyword is a flag, not a count, so one disable
    // turns it off.
    Call<void>("Engine.Core.Shader::EnableKeyword", Text("FOG_ON"));
    EXPECT_TRUE(Call<bool>("Engine.Core.Shader::IsKeywordEnabled", Text("FOG_ON")));
    Call<void>("Engine.Core.Shader::DisableKeyword", Text("FOG_ON"));
    EXPECT_FALSE(Call<bool>("Engine.Core.Shader::IsKeywordEnabled", Text("FOG_ON")));

    // The table outlives a single test, so the object's address is added to make a name that is
    // unlikely to be registered already.
    const std::string fresh = "NEVER_SEEN_BEFORE_" + std::to_string(reinterpret_cast<uintptr_t>(this));
    EXPECT_FALSE(Call<bool>("Engine.Core.Shader::IsKeywordEnabled", Text(fresh.c_str())));
    bool registered = false;
    // The query returns only a bool, so the whole table is searched for the name.
    for (int32_t index = 0; index < ShaderKeywordLimit; ++index)
        registered = registered || fresh == ShaderNameTable::GetName(index);
    EXPECT_TRUE(registered);
}

TEST_F(ShaderGlobalBindingsTest, ANameBeyondTheFullKeywordTableGetsNoIndexAndTogglesNothing)
{
    // The table is process-wide: this test fills a fresh one and leaves a fresh one behind.
    ShaderNameTable::Destroy();
    ShaderNameTable::Create();
    // The condition does the work: each lookup registers a new name and returns its index, until
    // the last index is handed out. This fills the table however many names a fresh one starts
    // with.
    for (int32_t index = 0; ShaderNameTable::Lookup("FILL_" + std::to_string(index)) < ShaderKeywordLimit - 1; ++index) {
    }
    // The name at the last index, the one most likely to be hit if a name without an index were
    // clamped into the table.
    const std::string last = ShaderNameTable::GetName(ShaderKeywordLimit - 1);
    Call<void>("Engine.Core.Shader::EnableKeyword", Text(last.c_str()));
    // A copy, taken with the last keyword on, so that a stray bit set or cleared later shows up.
    const ShaderKeywordSet before = globals->keywords;
    // Drops the reports made so far, so that the count below covers only the overflowing name.
    reports.Clear();

    Call<void>("Engine.Core.Shader::EnableKeyword", Text("OVERFLOWING"));
    Call<void>("Engine.Core.Shader::EnableKeyword", Text("OVERFLOWING"));
    EXPECT_EQ(Raised(), "");
    EXPECT_TRUE(globals->keywords == before);
    EXPECT_FALSE(Call<bool>("Engine.Core.Shader::IsKeywordEnabled", Text("OVERFLOWING")));
    Call<void>("Engine.Core.Shader::DisableKeyword", Text("OVERFLOWING"));
    // Disabling the name without an index must not turn off the last keyword either.
    EXPECT_TRUE(Call<bool>("Engine.Core.Shader::IsKeywordEnabled", Text(last.c_str())));
    // Four calls used the name, yet it is reported once.
    EXPECT_EQ(reports.CountContaining({"OVERFLOWING"}), 1u);

    ShaderNameTable::Destroy();
    ShaderNameTable::Create();
}

TEST_F(ShaderGlobalBindingsTest, GlobalMaximumLodReadsBackWhatWasSet)
{
    // The limit is global, so the former value is kept and put back at the end.
    const int32_t former = Call<int32_t>("Engine.Core.Shader::GetGlobalMaximumLod");
    Call<void>("Engine.Core.Shader::SetGlobalMaximumLod", int32_t(300));
    EXPECT_EQ(Call<int32_t>("Engine.Core.Shader::GetGlobalMaximumLod"), 300);
    Call<void>("Engine.Core.Shader::SetGlobalMaximumLod", former);
}

}  // namespace
