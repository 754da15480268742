// Program parameter tables and their value buffers: the adds and the built-in bindings, the
// ordering and sizes, the id set, the 16-bit limits, the flat layout, array names and named
// blocks; the lookup writer with its source records, the sheet writer and the texture section.

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "graphics/builtin_property_tables.h"
#include "graphics/parameter_value_buffer.h"
#include "graphics/shaders/property_sheet.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/shader_value_lookup.h"
#include "tests/support/report_capture.h"

namespace {

class ShaderParametersTest : public ::testing::Test {
protected:
    // The id table is process-wide; emptying it keeps one test's names out of the next test's
    // table.
    void TearDown() override { CleanupShaderPropertyIds(); }

    // The 32-bit words of a buffer.
    static std::vector<uint32_t> Words(const DynamicArray<uint8_t>& buffer)
    {
        std::vector<uint32_t> words(buffer.Size() / 4);
        std::memcpy(words.data(), buffer.Data(), words.size() * 4);
        return words;
    }
    // The bit pattern of a float, so that a value can be compared exactly with a word of the
    // buffer.
    static uint32_t Bits(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return bits;
    }
};

TEST_F(ShaderParametersTest, PropertyIdsOfNamesAndBuiltins)
{
    EXPECT_EQ(ShaderPropertyNameToID(""), NoShaderPropertyId);
    // Names no other test uses: ids are process-wide, and a name another test made first would
    // not be followed by the next one.
    const ShaderPropertyId first = ShaderPropertyNameToID("_IdsTestFirst");
    // New names get consecutive ids, while asking again for a known name gives the id it already
    // has.
    EXPECT_EQ(ShaderPropertyNameToID("_IdsTestSecond"), first + 1);
    EXPECT_EQ(ShaderPropertyNameToID("_IdsTestFirst"), first);
    EXPECT_STREQ(ShaderPropertyIDToName(first), "_IdsTestFirst");
    const ShaderPropertyId time = ShaderPropertyNameToID("eg_Time");
    EXPECT_TRUE(IsBuiltinShaderPropertyId(time));
    // The bits under the tag mask tell the kind of a built-in, so the kind can be read from the id
    // without a table.
    EXPECT_EQ(uint32_t(time) & ShaderPropertyTag::Mask, ShaderPropertyTag::Vector);
    EXPECT_STREQ(ShaderPropertyIDToName(time), "eg_Time");
    EXPECT_FALSE(IsBuiltinShaderPropertyId(NoShaderPropertyId));
    EXPECT_STREQ(ShaderPropertyIDToName(NoShaderPropertyId), NoShaderPropertyName);

    // A blob's name may carry NUL bytes: it converts to one id each time, so a parameter finds
    // the value a sheet set under the same name.
    using namespace std::string_view_literals;
    // The literal suffix keeps the full length of seven characters; a plain C string would end at
    // the first NUL. What is required is that the id stays the same, not what it is.
    const ShaderPropertyId cut = ShaderPropertyNameToID("_Cut\0\0x"sv);
    EXPECT_EQ(ShaderPropertyNameToID("_Cut\0\0x"sv), cut);
}

TEST_F(ShaderParametersTest, AddsFinalizeAndSizes)
{
    ShaderProgramParameters parameters;
    PropertyIdSet ids;
    // A special parameter goes to the built-in bindings and adds no record.
    EXPECT_FALSE(parameters.AddVectorOrMatrix("eg_DrawId", 3, 0, 0, 1, 1, -1, 0, &ids));
    // The binding keeps the index given to the add, 3.
    EXPECT_EQ(parameters.GetBuiltinBindings().slots[0].index, 3);
    EXPECT_TRUE(parameters.AddMatrix("_World", 0, 0, 0, 4, 4, -1, &ids));
    EXPECT_TRUE(parameters.AddValue("_Tints", 1, 3, 0, 4, -1, &ids));
    EXPECT_TRUE(parameters.AddValue("_Scale", 2, 0, 0, 1, -1, &ids));
    EXPECT_TRUE(parameters.AddValue("", 5, 0, 0, 1, -1, &ids));        // the empty id is registered
    EXPECT_TRUE(parameters.AddValue("eg_Time", 6, 0, 0, 4, -1, &ids));  // a built-in id is not
    // Five records but four ids: eg_Time is recorded like the others, yet its built-in id stays
    // out of the set, and eg_DrawId is in neither.
    EXPECT_EQ(parameters.GetGlobals().values.Size(), 5u);
    EXPECT_EQ(ids.Size(), 4u);
    EXPECT_TRUE(ids.Contains(NoShaderPropertyId));
    EXPECT_FALSE(ids.Contains(ShaderPropertyNameToID("eg_Time")));

    // Sorts the records and works out the sizes; the counts and order checked below hold from here
    // on.
    parameters.Finalize();
    const ShaderValueList& globals = parameters.GetGlobals();
    // Rows, then columns, then the matrix flag: the two floats, the two vectors, the matrix.
    EXPECT_EQ(globals.groupCounts[0], 2u);
    // _Tints and eg_Time: an array counts as one record, whatever its number of elements.
    EXPECT_EQ(globals.groupCounts[1], 2u);
    EXPECT_EQ(globals.groupCounts[2], 1u);
    EXPECT_EQ(globals.values[4].propertyId, ShaderPropertyNameToID("_World"));
    // (4 + 4) x 2 + (48 + 4) + (16 + 4) + (64 + 4) + 4.
    EXPECT_EQ(globals.byteSize, 16u + 52u + 20u + 68u + 4u);
}

TEST_F(ShaderParametersTest, TheTotalSizeOfTheReferenceProgram)
{
    ShaderProgramParameters parameters;
    parameters.AddValue("_F", 0, 0, 0, 1, -1, nullptr);
    parameters.AddValue("_V", 1, 3, 0, 4, -1, nullptr);
    parameters.AddMatrix("_M", 2, 0, 0, 4, 4, -1, nullptr);
    parameters.Finalize();
    // 132 is 8 for the float, 52 for the three vectors, 68 for the matrix and 4 for the end word.
    EXPECT_EQ(parameters.GetTotalSize(), 132u + 8u);  // the list, and the texture count and buffer end words
    EXPECT_EQ(parameters.GetGlobals().byteSize, 132u);
    parameters.AddTexture("_A", 0, 0, 2, nullptr);
    parameters.AddTexture("_B", 1, 1, 2, nullptr);
    parameters.AddBuffer("_Data", 0, 0, 0, nullptr);
    // A table may grow after it was finalized, and finalizing again brings the total up to date:
    // two textures and a buffer take it from 140 to 192.
    parameters.Finalize();
    EXPECT_EQ(parameters.GetTotalSize(), 192u);

    // Vectors only: group 1 is empty.
    ShaderProgramParameters vectors;
    vectors.AddValue("_V1", 0, 0, 0, 4, -1, nullptr);
    vectors.AddValue("_V2", 0, 0, 0, 2, -1, nullptr);
    vectors.Finalize();
    // Groups keep their places: with no floats the first count is 0, and the vectors do not move
    // up into it. Two and four components share a group.
    EXPECT_EQ(vectors.GetGlobals().groupCounts[0], 0u);
    EXPECT_EQ(vectors.GetGlobals().groupCounts[1], 2u);
}

TEST_F(ShaderParametersTest, SixteenBitLimitsRefuseTheParameterAndKeepTheOthers)
{
    ShaderProgramParameters parameters;
    ReportCapture capture;
    // One element past the largest count 16 bits can hold; the next line shows that 65535 itself
    // is accepted.
    EXPECT_FALSE(parameters.AddValue("_Huge", 0, 65536, 0, 4, -1, nullptr));
    EXPECT_TRUE(parameters.AddValue("_Largest", 0, 65535, 0, 4, -1, nullptr));
    EXPECT_FALSE(parameters.AddValue("_Broken", 0, 0, 0, 4, 7, nullptr));  // no such constant buffer
    EXPECT_EQ(capture.CountContaining({"_Huge", "65535"}), 1u);
    // One report each for _Huge and _Broken, none for _Largest.
    EXPECT_EQ(capture.Count(), 2u);
    // Starts at 1 because _Largest already takes one record, so the loop fills the table exactly
    // to its limit. The repeated name is no obstacle.
    for (uint32_t index = 1; index < ShaderProgramParameters::MaxRecords; ++index)
        ASSERT_TRUE(parameters.AddValue("_Many", 0, 0, 0, 1, -1, nullptr));
    EXPECT_FALSE(parameters.AddValue("_OneTooMany", 0, 0, 0, 1, -1, nullptr));
    EXPECT_EQ(capture.CountContaining({"_OneTooMany"}), 1u);
    // The refused add leaves the full table as it was.
    EXPECT_EQ(parameters.GetGlobals().values.Size(), ShaderProgramParameters::MaxRecords);
    parameters.Finalize();
    // Sizes in 64 bits: 65534 floats and 65535 vectors.
    EXPECT_EQ(parameters.GetGlobals().byteSize, 65534u * 8u + (65535u * 16u + 4u) + 4u);
}

TEST_F(ShaderParametersTest, FlatLayoutArrayNamesAndBlocks)
{
    ShaderProgramParameters parameters;
    parameters.AddValue("_A", 0, 0, 0, 4, -1, nullptr);
    parameters.AddMatrix("_M", 0, 2, 0, 4, 4, -1, nullptr);
    const int32_t constant = parameters.AddConstantBuffer("_CB", 64, ConstantBufferModeFill);
    // The value sits in a constant buffer, and the flat layout places it behind the global ones.
    parameters.AddValue("_B", 0, -1, 0, 3, constant, nullptr);  // not positive: one element
    FlatParameterLayout layout;
    // Two components exist beforehand, so the build has to extend the layout rather than start it
    // afresh.
    layout.values.Resize(2);
    layout.values[0] = 42.0f;
    ASSERT_TRUE(BuildFlatParameterLayout(layout, parameters));
    ASSERT_EQ(layout.offsets.Size(), 3u);
    EXPECT_EQ(layout.offsets[0], 0u);
    EXPECT_EQ(layout.offsets[1], 4u);
    // Offsets count floats: _A takes 4, and _M takes 2 x 16 = 32, so _B starts at 36 and its three
    // components end the layout at 39.
    EXPECT_EQ(layout.offsets[2], 36u);
    ASSERT_EQ(layout.values.Size(), 39u);
    EXPECT_EQ(layout.values[0], 42.0f);  // an old component keeps its value
    // The last component is new and gets the default value.
    EXPECT_EQ(layout.values[38], FlatParameterDefault);

    struct Case {
        const char* name;
        int32_t arraySize;
        bool flag;
        bool answer;
    };
    // A name is an array's if [0] follows some other text or if the size is above 1. The flag
    // tells of the suffix alone: _Arr of size 2 is an array without it, and a bare [0] is neither.
    for (const Case c : {Case{"_A[0]", 0, true, true}, Case{"[0]", 0, false, false}, Case{"_Arr", 2, false, true},
                         Case{"_One", 1, false, false}, Case{"x[0]", 1, true, true}}) {
        // Starts as the opposite of the expected value, so the check also proves that the function
        // writes the flag when it answers false.
        bool flag = !c.flag;
        EXPECT_EQ(IsArrayParameterName(c.name, uint32_t(std::strlen(c.name)), c.arraySize, &flag), c.answer) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }

    std::vector<CoreString, StlAllocator<CoreString, Label66>> blocks;
    CoreString rest;
    // Cuts out each block of the given name and leaves the text around it in rest. The sample
    // holds a nested block, whose #endblock must not close the outer one, and a block whose name
    // merely begins with the wanted one.
    ExtractNamedBlocks(blocks, "Main",
                       "head #block Main\n a #block Inner x #endblock b #endblock mid #block Mainly no #endblock "
                       "#block Main\tc #endblock tail",
                       &rest);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "#block Main\n a #block Inner x #endblock b #endblock");
    // A tab after the name ends it just as a newline does.
    EXPECT_EQ(blocks[1], "#block Main\tc #endblock");
    // The two spaces after head are those on either side of the block that was cut out; Mainly
    // stays whole.
    EXPECT_EQ(rest, "head  mid #block Mainly no #endblock  tail");
}

TEST_F(ShaderParametersTest, TheLookupWriterLaysOutEveryRecord)
{
    ShaderProgramParameters parameters;
    parameters.AddValue("_Gloss", 0, 0, 0, 1, -1, nullptr);
    // Declares eight elements where the sheet will hold three, so the writer must fill the gap.
    parameters.AddValue("_Colors", 1, 8, 0, 4, -1, nullptr);
    parameters.AddValue("eg_Time", 2, 0, 0, 4, -1, nullptr);
    // Neither this block's value nor its source may appear in the output.
    const int32_t skipped = parameters.AddConstantBuffer("_Skipped", 16, ConstantBufferModeSkip);
    parameters.AddValue("_InSkipped", 0, 0, 0, 4, skipped, nullptr);
    parameters.AddBuffer("_Data", 0, 0, 0, nullptr);
    // Set in no sheet, so it gets no entry in the buffer section.
    parameters.AddBuffer("_Missing", 0, 0, 0, nullptr);
    parameters.Finalize();

    PropertySheet material;
    const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    ASSERT_TRUE(material.SetArray(PropertyKind::Vector, ShaderPropertyNameToID("_Colors"), &colors[0][0], 3));
    ASSERT_GE(material.SetBuffer(ShaderPropertyNameToID("_Data"), 77), 0);
    BuiltinValueBlock builtins;
    builtins.Init();
    // The built-in values are indexed by the id without its tag, so the tag has to be taken off
    // first.
    const int32_t time = int32_t(ShaderPropertyIndex(ShaderPropertyNameToID("eg_Time")));
    builtins.vectors[time][0] = 2.5f;
    const PropertySheet* sheets[] = {&material};
    const PropertyLookup lookup(sheets, 1, &builtins);

    DynamicArray<uint8_t> buffer(Label68);
    ParameterSourceList sources;
    bool missing = false;
    ASSERT_TRUE(WriteParameterValues(parameters, lookup, buffer, 0, &sources, &missing));
    const std::vector<uint32_t> words = Words(buffer);
    size_t at = 0;
    // A header word holds the position in its low 16 bits and the element count in its high 16
    // bits.
    EXPECT_EQ(words[at++], 0u | (1u << 16));  // _Gloss: position 0, one element, the default 0
    EXPECT_EQ(words[at++], 0u);
    // The vectors in their order: _Colors at 1 with 8 declared, 3 given and 5 zero elements.
    const bool colorsFirst = words[at] == (1u | (8u << 16));
    ASSERT_TRUE(colorsFirst || words[at] == (1u | (1u << 16)));
    if (!colorsFirst) {
        at += 1 + 4;  // eg_Time first
    }
    EXPECT_EQ(words[at], 1u | (8u << 16)) << at;
    EXPECT_EQ(words[at + 1], Bits(1.0f));
    // Past the header word, two colours of four floats, then the third component of the next.
    EXPECT_EQ(words[at + 1 + 4 * 2 + 2], Bits(1.0f));  // the third colour's blue
    // The three given colours fill 12 of the 32 floats declared; the other 20 must be zero rather
    // than left unset.
    for (size_t zero = at + 1 + 12; zero < at + 1 + 32; ++zero)
        EXPECT_EQ(words[zero], 0u) << zero;
    // The closing sections are checked backwards from the last word, so the lengths of the lists
    // before them do not matter.
    at = words.size() - 1;
    // The end of the buffer section, its one entry, the texture count 0, the skipped constant buffer.
    EXPECT_EQ(words[at], 0xFFFFFFFFu);
    uintptr_t value = 0;
    // The handle takes two words here, and it is copied out because a word boundary need not suit
    // its alignment.
    std::memcpy(&value, &words[at - 2], sizeof(value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(words[at - 3], 0u);  // position of _Data
    EXPECT_EQ(words[at - 4], 0u);  // no textures
    EXPECT_EQ(words[at - 5], ValueListEnd);  // the skipped constant buffer alone
    EXPECT_EQ(words[at - 6], ValueListEnd);  // the end of the global list
    // Neither the default used for _Gloss nor the unset buffer _Missing counts as missing.
    EXPECT_FALSE(missing);

    // Sources: the sheet (index 0), the device's built-ins and the defaults.
    ASSERT_EQ(sources.kinds[PropertyKind::Float].Size(), 1u);
    // Source index -1 stands for the default, since neither the sheet nor the built-ins have
    // _Gloss.
    EXPECT_EQ(sources.kinds[PropertyKind::Float][0].sourceIndex, -1);
    ASSERT_EQ(sources.kinds[PropertyKind::Vector].Size(), 2u);
    for (const ParameterSourceRecord& record : sources.kinds[PropertyKind::Vector]) {
        if (record.propertyId == ShaderPropertyNameToID("_Colors")) {
            EXPECT_EQ(record.sourceIndex, 0);
            // The elements the sheet gave, not the eight that were declared and written.
            EXPECT_EQ(record.count, 3u);
        } else {
            EXPECT_EQ(record.sourceIndex, BuiltinValueSource);
        }
    }
    // Three colours and one eg_Time; the filled-up zero elements are not counted.
    EXPECT_EQ(sources.totals[PropertyKind::Vector], 4u);
}

TEST_F(ShaderParametersTest, TheSheetWriterSkipsWhatTheSheetLacksAndTexturesBind)
{
    ShaderProgramParameters parameters;
    parameters.AddValue("_Present", 0, 0, 0, 4, -1, nullptr);
    parameters.AddValue("_Absent", 1, 0, 0, 4, -1, nullptr);
    parameters.AddTexture("_Main", 0, 0, 2, nullptr);
    parameters.AddTexture("_Any", 1, 1, AnyTextureDimension, nullptr);
    // Wants dimension 3 while the sheet's texture has 2, so it is left out, as is _Unbound with
    // its id of 0.
    parameters.AddTexture("_WrongKind", 2, 2, 3, nullptr);
    parameters.AddTexture("_Unbound", 3, 3, 2, nullptr);
    parameters.Finalize();
    PropertySheet sheet;
    sheet.SetVector(ShaderPropertyNameToID("_Present"), {1, 2, 3, 4});
    // The last argument, 5, comes out as the second word of the texture's entry.
    sheet.SetTexture(ShaderPropertyNameToID("_Main"), 11, 2, 5);
    sheet.SetTexture(ShaderPropertyNameToID("_Any"), 12, 4);
    sheet.SetTexture(ShaderPropertyNameToID("_WrongKind"), 13, 2);
    sheet.SetTexture(ShaderPropertyNameToID("_Unbound"), 0, 2);
    DynamicArray<uint8_t> buffer(Label68);
    ASSERT_TRUE(WriteSheetParameterValues(parameters, sheet, buffer));
    const std::vector<uint32_t> words = Words(buffer);
    // One vector record of 5 words, the list's end, the texture count, two entries of 3 words and
    // the end of the buffer section: 14 in all. Checked first because the fixed indices below rely
    // on it.
    ASSERT_GE(words.size(), 6u + 1 + 2 * 3 + 1);
    // Both vectors sort alike, so the test looks up which came first instead of assuming it.
    const size_t vectorPosition = parameters.GetGlobals().values[0].propertyId == ShaderPropertyNameToID("_Present") ? 0 : 1;
    EXPECT_EQ(words[0], uint32_t(vectorPosition) | (1u << 16));
    EXPECT_EQ(words[5], ValueListEnd);  // _Absent wrote no header
    EXPECT_EQ(words[6], 2u);            // two textures bound
    EXPECT_EQ(words[7], 11u);
    EXPECT_EQ(words[8], 5u);
    EXPECT_EQ(words[10], 12u);
    EXPECT_EQ(words[13], 0xFFFFFFFFu);
    EXPECT_EQ(words.size(), 14u);

    // The texture section binds through the device; a count of 0 answers the next word.
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    // The section begins at word 6, the texture count, which is 24 bytes in.
    const uint8_t* section = buffer.Data() + 6 * 4;
    const uint8_t* end = buffer.Data() + buffer.Size();
    // Answers the address just past what it read: the count's 4 bytes and two entries of 12.
    EXPECT_EQ(ApplyTextureSection(section, end, *device, 1), section + 4 + 24);
    // Both textures go to the device in a single call.
    EXPECT_EQ(device->Trace(), "52 BindTextures(1, 1, 2, ptr)\n");
    const uint32_t none = 0;
    const auto* empty = reinterpret_cast<const uint8_t*>(&none);
    EXPECT_EQ(ApplyTextureSection(empty, empty + 4, *device, 0), empty + 4);
    // Two entries need 28 bytes and only 10 are offered, so the section is refused as a whole.
    EXPECT_EQ(ApplyTextureSection(section, section + 10, *device, 1), nullptr);  // cut short
    // Still the one call from before: neither the empty section nor the cut one reached the
    // device.
    EXPECT_EQ(device->CountOf(52), 1u);
    DestroyGraphicsDevice(device);
}

TEST_F(ShaderParametersTest, SheetKindsArraysAndLayoutHash)
{
    PropertySheet sheet;
    const ShaderPropertyId x = ShaderPropertyNameToID("_X");
    const ShaderPropertyId y = ShaderPropertyNameToID("_Y");
    const ShaderPropertyId z = ShaderPropertyNameToID("_Z");
    sheet.SetFloat(x, 1);
    sheet.SetVector(y, {2, 2, 2, 2});
    const uint32_t before = sheet.GetLayoutHash();
    // Added after the vector, yet it must be listed before it, because entries are kept in order
    // of kind; the changed layout shows in the hash.
    sheet.SetFloat(z, 3);
    EXPECT_NE(sheet.GetLayoutHash(), before);
    EXPECT_EQ(sheet.IdAt(0), x);
    EXPECT_EQ(sheet.IdAt(1), z);
    EXPECT_EQ(sheet.IdAt(2), y);
    // Ends are exclusive and run on over the kinds: the floats are entries 0 and 1, the vector is
    // entry 2.
    EXPECT_EQ(sheet.KindEnd(PropertyKind::Float), 2);
    EXPECT_EQ(sheet.KindEnd(PropertyKind::Vector), 3);
    // Y's value bytes stay between X's and Z's.
    EXPECT_LT(sheet.DescriptorAt(0) & PropertySheet::OffsetMask, sheet.DescriptorAt(2) & PropertySheet::OffsetMask);
    // Entries are ordered by kind, but values stay in the order they were added: X, Y, Z. The
    // index therefore does not tell where the bytes lie; the offset in the descriptor does.
    EXPECT_LT(sheet.DescriptorAt(2) & PropertySheet::OffsetMask, sheet.DescriptorAt(1) & PropertySheet::OffsetMask);

    ReportCapture capture;
    // Too long an array is shortened to 1023 elements and reported, yet the set succeeds.
    EXPECT_TRUE(sheet.SetArray(PropertyKind::Float, ShaderPropertyNameToID("_Big"), nullptr, 2000));
    uint32_t count = 0;
    EXPECT_NE(sheet.GetArrayValues(PropertyKind::Float, ShaderPropertyNameToID("_Big"), &count), nullptr);
    EXPECT_EQ(count, 1023u);
    EXPECT_TRUE(sheet.SetArray(PropertyKind::Float, ShaderPropertyNameToID("_Big"), nullptr, 1100));
    // One report for 2000 and one for 1100; the length matters, not whether the entry exists
    // already.
    EXPECT_EQ(capture.Count(), 2u);
    // No elements at all is refused, unlike too many.
    EXPECT_FALSE(sheet.SetArray(PropertyKind::Float, ShaderPropertyNameToID("_Big"), nullptr, 0));
}

// Texture parameters follow the value lookups' order: a built-in slot of the right dimension
// before any sheet, a sheet entry of the wrong dimension falls to its default built-in, a later
// sheet serves what the first lacks, and nothing at all gives the dimension's default texture.
TEST_F(ShaderParametersTest, TheLookupWriterBindsBuiltinTexturesAndChecksDimensions)
{
    const ShaderPropertyId light = ShaderPropertyNameToID("eg_LightTexture0");
    const ShaderPropertyId cookie = ShaderPropertyNameToID("eg_CookieTexture");
    ASSERT_TRUE(IsBuiltinShaderPropertyId(light));
    ASSERT_TRUE(IsBuiltinShaderPropertyId(cookie));
    ShaderProgramParameters parameters;
    parameters.AddTexture("eg_LightTexture0", 0, 0, 2, nullptr);
    parameters.AddTexture("_Volume", 1, 1, 3, nullptr);
    parameters.AddTexture("_Main", 2, 2, 2, nullptr);
    parameters.AddTexture("_Missing", 3, 3, 2, nullptr);
    parameters.Finalize();

    BuiltinValueBlock builtins;
    builtins.Init();
    BuiltinTextureSlot& lightSlot = builtins.textures[ShaderPropertyIndex(light)];
    // Of a slot's words, the first is the texture's id, the second its dimension and the fourth
    // its sampler word.
    lightSlot.words[0] = 31;
    lightSlot.words[1] = 2;
    lightSlot.words[3] = 4;
    BuiltinTextureSlot& cookieSlot = builtins.textures[ShaderPropertyIndex(cookie)];
    cookieSlot.words[0] = 41;
    cookieSlot.words[1] = 3;
    PropertySheet material;
    PropertySheet global;
    // The material offers 21 for the same id, but the built-in 31 has the right dimension and
    // wins.
    material.SetTextureRaw(light, 21, 2);
    PropertyTextureEntry volume;
    volume.textureId = 7;
    volume.dimension = 2;
    // Texture 7 has dimension 2 where _Volume wants 3, so the writer turns to this built-in, whose
    // slot holds 41 with dimension 3.
    volume.defaultBuiltin = cookie;
    material.SetTextureEntry(ShaderPropertyNameToID("_Volume"), volume);
    global.SetTextureRaw(ShaderPropertyNameToID("_Main"), 51, 2);
    // Default textures are process-wide, so the old id is kept to be put back after the write.
    const uint32_t savedDefault = DefaultTextures::GetId(2);
    DefaultTextures::SetId(2, 55);

    const PropertySheet* sheets[] = {&material, &global};
    const PropertyLookup lookup(sheets, 2, &builtins);
    DynamicArray<uint8_t> buffer(Label68);
    ParameterSourceList sources;
    bool missing = false;
    ASSERT_TRUE(WriteParameterValues(parameters, lookup, buffer, 0, &sources, &missing));
    DefaultTextures::SetId(2, savedDefault);
    // _Missing is in no sheet: a default texture is bound for it, and the lack is still reported
    // through the flag.
    EXPECT_TRUE(missing);

    struct Expected {
        const char* name;
        uint32_t textureId;
        uint32_t samplerWord;
        uint32_t dimension;
        int32_t sourceIndex;
    };
    // The source index is the sheet's place in the lookup, so _Main, served by the second sheet,
    // has 1; the default texture has -1.
    const Expected expected[] = {
        {"eg_LightTexture0", 31, 4, 2, BuiltinValueSource},
        {"_Volume", 41, 0, 3, BuiltinValueSource},
        {"_Main", 51, 0, 2, 1},
        {"_Missing", 55, 0, 2, -1},
    };
    const std::vector<uint32_t> words = Words(buffer);
    ASSERT_GE(words.size(), 2u + 4 * 3);
    // The table has no values, so word 0 only ends the empty list and the texture count follows at
    // once.
    EXPECT_EQ(words[1], 4u);  // four textures bound
    ASSERT_EQ(sources.kinds[PropertyKind::Texture].Size(), 4u);
    const auto& textures = parameters.GetTextures();
    for (uint32_t at = 0; at < textures.Size(); ++at) {
        // Finalizing may reorder the textures, so the expected row is found by id rather than by
        // position.
        const Expected* want = nullptr;
        for (const Expected& row : expected)
            if (ShaderPropertyNameToID(row.name) == textures[at].propertyId)
                want = &row;
        ASSERT_NE(want, nullptr);
        SCOPED_TRACE(want->name);
        // Every texture is bound, so entry and table index agree: three words each after the
        // count, which puts the entry at index 1 in words 5 to 7.
        EXPECT_EQ(words[2 + 3 * at], want->textureId);
        EXPECT_EQ(words[3 + 3 * at], want->samplerWord);
        EXPECT_EQ(words[4 + 3 * at], want->dimension);
        EXPECT_EQ(sources.kinds[PropertyKind::Texture][at].sourceIndex, want->sourceIndex);
    }
}

}  // namespace
