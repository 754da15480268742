// Compiled program blobs: the table of blobs in a shader's program data, the parser's sections
// and its refusals, built with the blob writer.

#include "graphics/shaders/compiled_program_blob.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_system.h"
#include "graphics/shaders/sub_program_description.h"
#include "tools/compiled_program_writer.h"

namespace {

// Builds compiled program blobs in memory with the recipe writer, damages some of them, and checks
// what CompiledProgramBlob and CompiledProgramTable make of the result. The tests go from a whole
// blob and its parsed description to channel pairs, truncation, length rounding, string padding,
// the type peek and the table that finds one blob among several. Keyword lookups need the global
// shader name table, so SetUp creates the shader system when the table is absent. hadTables
// remembers that choice, so TearDown removes only what SetUp made.
class CompiledProgramBlobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    void TearDown() override
    {
        if (!hadTables)
            CleanupShaderSystem();
    }
    static std::unique_ptr<SubProgramDescription> Parse(const std::vector<uint8_t>& blob)
    {
        // The parser gets a half-open byte range, so the vector's size is the only limit it knows;
        // an empty vector gives an empty range whose pointers may be null.
        return CompiledProgramBlob::Parse(blob.data(), blob.data() + blob.size());
    }
    bool hadTables = false;
};

// Puts something in each section the parser tests look at. The truncation, peek and table tests
// reuse it, so a change here also moves their expected type and sizes.
CompiledProgramRecipe FullSpec()
{
    CompiledProgramRecipe recipe;
    recipe.programType = 2;
    recipe.keywords = {"BLOB_KEY_A", "BLOB_KEY_B"};
    recipe.code = {1, 2, 3, 4, 5};
    // Source 6 enters through the mask alone, without a channel pair. Together with sources 0 and
    // 3 from the pairs the parsed mask is 1 + 8 + 64 = 0x49, while the bindings stay at two.
    recipe.channelMaskBits = 1u << 6;
    recipe.channels = {{0, 0}, {3, 14}};
    recipe.constantBuffers = {
        {"$Globals", 32, {{"_Tint", 0, 1, 4, 0, 0, 0}, {"_Matrix", 0, 4, 4, 1, 0, 16}}},
        {"Lights", 17, {{"_LightColor", 0, 1, 3, 0, 2, 0}}},
    };
    // The texture word 0x00000305 is written out by hand to pin the packing: dimension 5 in the
    // low byte, sampler 3 in the bits above it. Kind 9 must neither fail the parse nor add to the
    // resource lists whose sizes are checked.
    recipe.resources = {
        {"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(-1, 2)},
        {"_Second", CompiledProgramResourceKind::Texture, 1, 0x00000305},
        {"Lights", CompiledProgramResourceKind::ConstantBufferBinding, 4, 0},
        {"_Data", CompiledProgramResourceKind::Buffer, 2, 0},
        {"_Target", CompiledProgramResourceKind::ReadWriteResource, 1, 7},
        {"_Unknown", 9, 1, 1},
    };
    return recipe;
}

TEST_F(CompiledProgramBlobTest, EverySectionLandsInTheDescription)
{
    const auto description = Parse(WriteCompiledProgram(FullSpec()));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->programType, 2);
    EXPECT_EQ(description->tier, SubProgramDescription::AnyTier);
    EXPECT_TRUE(description->keywordSet.IsEnabled(uint32_t(ShaderNameTable::Lookup("BLOB_KEY_A"))));
    EXPECT_TRUE(description->keywordSet.IsEnabled(uint32_t(ShaderNameTable::Lookup("BLOB_KEY_B"))));
    EXPECT_EQ(description->keywordSet.Count(), 2);
    ASSERT_EQ(description->code.Size(), 5u);
    EXPECT_EQ(description->code[4], 5);
    EXPECT_EQ(description->channels.bindings.size(), 2u);
    EXPECT_EQ(description->channels.sourceMask, (1u << 0) | (1u << 3) | (1u << 6));

    // Buffer 0's parameters are the description's own; only buffer 1 becomes a record.
    ASSERT_EQ(description->vectorParams.size(), 1u);
    EXPECT_EQ(description->vectorParams[0].dimension, 4);
    ASSERT_EQ(description->matrixParams.size(), 1u);
    EXPECT_EQ(description->matrixParams[0].rowCount, 4);
    EXPECT_EQ(description->matrixParams[0].index, 16);
    ASSERT_EQ(description->constantBuffers.size(), 1u);
    EXPECT_EQ(description->constantBuffers[0].name, "Lights");
    EXPECT_EQ(description->constantBuffers[0].size, 17);
    ASSERT_EQ(description->constantBuffers[0].vectorParams.size(), 1u);
    EXPECT_EQ(description->constantBuffers[0].vectorParams[0].arraySize, 2);
    EXPECT_EQ(description->constantBuffers[0].vectorParams[0].nameIndex, -1);

    ASSERT_EQ(description->textureParams.size(), 2u);
    EXPECT_EQ(description->textureParams[0].samplerIndex, -1);
    EXPECT_EQ(description->textureParams[0].dimension, 2);
    EXPECT_EQ(description->textureParams[1].samplerIndex, 3);
    EXPECT_EQ(description->textureParams[1].dimension, 5);
    ASSERT_EQ(description->constantBufferBindings.size(), 1u);
    EXPECT_EQ(description->constantBufferBindings[0].index, 4);
    ASSERT_EQ(description->bufferParams.size(), 1u);
    ASSERT_EQ(description->resourceParams.size(), 1u);
    EXPECT_EQ(description->resourceParams[0].secondIndex, 7);
}

TEST_F(CompiledProgramBlobTest, ChannelPairsShareTargetsAndTargetMinusOneOnlySetsTheMask)
{
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> pairs;
        size_t bindings;
        int32_t firstSource;
        uint32_t mask;
    };
    // In the first row both pairs aim at target 14: the later one wins, leaving one binding with
    // source 2, yet both sources stay in the mask (bits 1 and 2). In the second, target -1 makes
    // no binding but still sets bit 5.
    const Case cases[] = {
        {{{1, 14}, {2, 14}}, 1, 2, 0b110},
        {{{5, -1}}, 0, -1, 1u << 5},
        {{{0, 0}, {1, 2}}, 2, 0, 0b11},
    };
    for (const Case& test : cases) {
        CompiledProgramRecipe recipe;
        recipe.channels = test.pairs;
        const auto description = Parse(WriteCompiledProgram(recipe));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->channels.bindings.size(), test.bindings);
        // A row without bindings has no element 0 to read, so its firstSource is only a filler.
        if (test.bindings != 0) {
            EXPECT_EQ(description->channels.bindings[0].source, test.firstSource);
        }
        EXPECT_EQ(description->channels.sourceMask, test.mask);
    }
}

TEST_F(CompiledProgramBlobTest, CutShortOrWrongBlobsAreRefused)
{
    const std::vector<uint8_t> full = WriteCompiledProgram(FullSpec());
    // Every cut before the last resource's last word fails.
    for (size_t size = 0; size < full.size(); size += 1) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Parse(cut), nullptr) << size;
    }
    EXPECT_NE(Parse(full), nullptr);

    // The header alone: seven words with keywordCount 0 and no code length.
    std::vector<uint8_t> header = WriteCompiledProgram(CompiledProgramRecipe{});
    // Seven words of four bytes make 28, so the cut falls right where the code length word would
    // start.
    header.resize(28);
    EXPECT_EQ(Parse(header), nullptr);

    std::vector<uint8_t> wrongMagic = full;
    // Flipping a bit changes the byte whatever the magic's value is; assigning a constant could
    // leave it as it was.
    wrongMagic[0] ^= 1;
    EXPECT_EQ(Parse(wrongMagic), nullptr);
}

TEST_F(CompiledProgramBlobTest, LengthsThatWouldWrapWhenRoundedAreRefused)
{
    // A keyword length of 0xFFFFFFFE rounds to 0x100000000: it must not pass as 0.
    CompiledProgramRecipe recipe;
    recipe.keywords = {"K"};
    std::vector<uint8_t> blob = WriteCompiledProgram(recipe);
    const uint32_t huge = 0xFFFFFFFEu;
    // The first keyword's length follows the seven header words, at byte 28.
    std::memcpy(&blob[28], &huge, 4);
    EXPECT_EQ(Parse(blob), nullptr);

    // The same for the code length word.
    std::vector<uint8_t> code = WriteCompiledProgram(CompiledProgramRecipe{});
    // This is the smallest length that wraps: 0xFFFFFFFD + 3 is 0x100000000, which is 0 in 32
    // bits, while 0xFFFFFFFC is already a multiple of four and stays as it is. Without keywords
    // the code length sits at byte 28.
    const uint32_t wraps = 0xFFFFFFFDu;
    std::memcpy(&code[28], &wraps, 4);
    EXPECT_EQ(Parse(code), nullptr);
}

TEST_F(CompiledProgramBlobTest, StringsArePaddedToFourBytes)
{
    struct Case {
        const char* text;
        size_t advance;
    };
    // The advance is the four-byte length word plus the padded text: five characters take eight
    // bytes, eight take eight with no extra padding, and an empty string takes the length word
    // alone.
    const Case cases[] = {{"abcde", 4 + 8}, {"abcdefgh", 4 + 8}, {"", 4}};
    for (const Case& test : cases) {
        CompiledProgramBytes bytes;
        bytes.String(test.text);
        // A word after the string gives the reader room to go too far, so a wrong padding shows up
        // in the cursor's advance instead of being stopped by the end of the data.
        bytes.Word(0xAABBCCDD);
        const uint8_t* cursor = bytes.bytes.data();
        CoreString text;
        ASSERT_TRUE(CompiledProgramBlob::ReadString(cursor, bytes.bytes.data() + bytes.bytes.size(), text));
        EXPECT_EQ(text, test.text);
        EXPECT_EQ(size_t(cursor - bytes.bytes.data()), test.advance) << test.text;
    }
    // Five bytes need eight: seven are not enough.
    CompiledProgramBytes shortString;
    shortString.String("abcde");
    const uint8_t* cursor = shortString.bytes.data();
    CoreString text;
    // The whole string takes 4 + 8 = 12 bytes. Ending at 11 leaves seven after the length word:
    // enough for the text but not for its padding. A refused read must leave the cursor where it
    // was.
    EXPECT_FALSE(CompiledProgramBlob::ReadString(cursor, shortString.bytes.data() + 11, text));
    EXPECT_EQ(cursor, shortString.bytes.data());
}

TEST_F(CompiledProgramBlobTest, PeekNeedsTheMagicAndTheTypeWord)
{
    const std::vector<uint8_t> blob = WriteCompiledProgram(FullSpec());
    // Four bytes hold the magic but not the type word, so the answer is 0; with eight bytes both
    // words are there and the recipe's type 2 comes back.
    EXPECT_EQ(CompiledProgramBlob::PeekProgramType(blob.data(), blob.data() + 4), 0);
    EXPECT_EQ(CompiledProgramBlob::PeekProgramType(blob.data(), blob.data() + 8), 2);
    std::vector<uint8_t> wrong = blob;
    wrong[3] = 0;
    EXPECT_EQ(CompiledProgramBlob::PeekProgramType(wrong.data(), wrong.data() + wrong.size()), 0);
}

TEST_F(CompiledProgramBlobTest, TheTableRefusesIndicesAndEntriesOutsideTheData)
{
    const std::vector<uint8_t> first = WriteCompiledProgram(CompiledProgramRecipe{});
    const std::vector<uint8_t> second = WriteCompiledProgram(FullSpec());
    // The data opens with a count word, then an offset and a size word for each blob. For two
    // blobs that is 4 + 2 * 8 = 20 bytes, the offset used in the bad entries below.
    std::vector<uint8_t> data = WriteProgramData({first, second});
    const uint8_t* start = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(CompiledProgramTable::Locate(data.data(), data.size(), 1, &start, &size));
    EXPECT_EQ(size, second.size());
    EXPECT_EQ(std::memcmp(start, second.data(), size), 0);
    EXPECT_FALSE(CompiledProgramTable::Locate(data.data(), data.size(), 2, &start, &size));
    EXPECT_FALSE(CompiledProgramTable::Locate(data.data(), 0, 0, &start, &size));
    EXPECT_FALSE(CompiledProgramTable::Locate(nullptr, 0, 0, &start, &size));

    std::vector<uint8_t> badCount = data;
    // At eight bytes an entry, 0x20000000 entries take 0x100000000 bytes, which is 0 in 32 bits.
    // Index 0 is below this count, so only a table length computed without wrapping refuses it.
    const uint32_t count = 0x20000000u;
    std::memcpy(&badCount[0], &count, 4);
    EXPECT_FALSE(CompiledProgramTable::Locate(badCount.data(), badCount.size(), 0, &start, &size));

    struct Entry {
        const char* what;
        uint32_t offset;
        uint32_t size;
    };
    // The second row also wraps: 20 + 0xFFFFFFF0 is 4 in 32 bits, which would look like an end
    // inside the data. The last row ends at 20 + size - 19, one byte past the end.
    const Entry entries[] = {
        {"an offset past the data", 0xFFFFFFF0u, 4},
        {"a size past the data", 20, 0xFFFFFFF0u},
        {"offset plus size wraps in 32 bits", 0x80000000u, 0x80000000u},
        {"one byte too many", 20, uint32_t(data.size()) - 19},
    };
    for (const Entry& entry : entries) {
        std::vector<uint8_t> bad = data;
        // Bytes 4 and 8 are the offset and size of entry 0, the index asked for; the count stays
        // valid, so the refusal comes from the entry itself.
        std::memcpy(&bad[4], &entry.offset, 4);
        std::memcpy(&bad[8], &entry.size, 4);
        EXPECT_FALSE(CompiledProgramTable::Locate(bad.data(), bad.size(), 0, &start, &size)) << entry.what;
    }
}

}  // namespace
