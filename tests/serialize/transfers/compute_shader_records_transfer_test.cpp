// The stored records of a compute shader over the real contexts: a list of two variants (the
// first with a one-byte flag and code of five bytes, both followed by padding) reads back equal
// in the native, the byte-swapped and the by-name read, into lists longer and shorter than the
// stored one; a kernel without code stores no padding after its empty code; a stored
// thread-group count of 2 sets x and y and keeps z.

#include <gtest/gtest.h>

#include <vector>

#include "graphics/compute/compute_shader_data.h"
#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_system.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

// The stored variants of a compute shader, without its name.
struct StoredVariants {
    static constexpr const char* TypeName = "ComputeShader";
    static constexpr uint32_t MinimumStreamSize = 4;
    std::vector<ComputeShaderVariant> variants;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.RecordArray("variants", variants, "the variants of a compute shader");
    }
};

ComputeResourceBinding Binding(const char* name, const char* second, int32_t bindPoint, int32_t value, int32_t offset)
{
    ComputeResourceBinding binding;
    binding.name = ShaderPropertyNameToID(name);
    binding.secondName = second != nullptr ? ShaderPropertyNameToID(second) : NoShaderPropertyId;
    binding.bindPoint = bindPoint;
    binding.extra = {value, offset};
    return binding;
}

StoredVariants TwoVariants()
{
    ComputeKernel kernel;
    kernel.kernelName = ShaderPropertyNameToID("CSMain");
    kernel.constantBufferBindings = {Binding("Params", nullptr, 0, 0, 0)};
    kernel.textureBindings = {Binding("Source", "SourceSampler", 2, 0, 0)};
    kernel.samplerBindings = {ComputeSamplerBinding{3, 1}};
    kernel.inputBufferBindings = {Binding("Input", nullptr, 4, 7, 8)};
    kernel.outputBindings = {Binding("Output", nullptr, 5, -1, 16), Binding("Image", nullptr, 6, 0, 0)};
    kernel.code.Assign("abcde", 5);
    kernel.threadGroupSize.values[0] = 8;
    kernel.threadGroupSize.values[1] = 4;
    kernel.threadGroupSize.values[2] = 2;
    ComputeConstantBuffer params;
    params.name = ShaderPropertyNameToID("Params");
    params.byteSize = 80;
    ComputeConstantParam scale;
    scale.name = ShaderPropertyNameToID("scale");
    scale.type = 3;
    scale.offset = 16;
    scale.rowCount = 4;
    scale.columnCount = 4;
    params.parameters = {scale};
    ComputeShaderVariant first;
    first.rendererKind = 17;
    first.level = 4;
    first.kernels = {kernel};
    first.constantBuffers = {params};
    first.deviceFlag = 1;
    ComputeShaderVariant second;
    second.rendererKind = 4;
    second.level = 9;
    StoredVariants stored;
    stored.variants = {first, second};
    return stored;
}

class ComputeShaderRecordsTransferTest : public RecordTransferTest {
protected:
    void SetUp() override
    {
        RecordTransferTest::SetUp();
        hadTables = ShaderNameTable::Exists();
        if (!hadTables)
            InitShaderSystem();
    }
    void TearDown() override
    {
        if (!hadTables)
            CleanupShaderSystem();
        RecordTransferTest::TearDown();
    }
    bool hadTables = false;
};

TEST_F(ComputeShaderRecordsTransferTest, VariantsReadBackEqualInEveryReadAndStayAligned)
{
    StoredVariants written = TwoVariants();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    ASSERT_EQ(stored.bytes.size() % 4, 0u);

    // Into a list longer than the stored one, and into an empty one.
    StoredVariants native;
    native.variants.resize(3);
    native.variants[2].level = 77;
    const RecordTransfers::ReadOutcome nativeRead = RecordTransfers::Read(native, stored.bytes, false);
    EXPECT_FALSE(nativeRead.failed);
    EXPECT_EQ(nativeRead.end, stored.bytes.size());
    EXPECT_EQ(native.variants, written.variants);

    StoredVariants swapped;
    const RecordTransfers::ReadOutcome swappedRead = RecordTransfers::Read(swapped, stored.BigEndian(), true);
    EXPECT_FALSE(swappedRead.failed);
    EXPECT_EQ(swapped.variants, written.variants);

    StoredVariants byName;
    byName.variants.resize(1);
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes));
    EXPECT_EQ(byName.variants, written.variants);
    StoredVariants byNameSwapped;
    EXPECT_FALSE(RecordTransfers::ReadByName(byNameSwapped, stored.tree, stored.BigEndian(), true));
    EXPECT_EQ(byNameSwapped.variants, written.variants);

    // Grown elements start from the defaults: names -1.
    StoredVariants grown = TwoVariants();
    grown.variants[0].kernels.resize(2);
    EXPECT_EQ(grown.variants[0].kernels[1].kernelName, NoShaderPropertyId);
    RecordTransfers::Read(grown, stored.bytes, false);
    EXPECT_EQ(grown.variants[0].kernels.size(), 1u);
}

TEST_F(ComputeShaderRecordsTransferTest, AStoredThreadGroupCountOfTwoKeepsZ)
{
    ComputeKernel kernel;
    kernel.kernelName = ShaderPropertyNameToID("K");
    kernel.threadGroupSize.values[0] = 7;
    kernel.threadGroupSize.values[1] = 8;
    kernel.threadGroupSize.values[2] = 9;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, kernel);
    // The name (8 bytes), five empty lists, the empty code without padding, the count and x, y, z.
    ASSERT_EQ(stored.bytes.size(), 48u);
    const auto countOfTwo = [](std::vector<uint8_t> bytes, bool bigEndian) {
        const uint8_t two[4] = {uint8_t(bigEndian ? 0 : 2), 0, 0, uint8_t(bigEndian ? 2 : 0)};
        std::copy(two, two + 4, bytes.begin() + 32);
        bytes.resize(bytes.size() - 4);
        return bytes;
    };
    const std::vector<uint32_t> expected = {7, 8, 3};
    for (const bool swapped : {false, true}) {
        ComputeKernel read;
        read.threadGroupSize.values[0] = 1;
        read.threadGroupSize.values[1] = 2;
        read.threadGroupSize.values[2] = 3;
        const std::vector<uint8_t> bytes = countOfTwo(swapped ? stored.BigEndian() : stored.bytes, swapped);
        const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, bytes, swapped);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.end, 44u);
        const uint32_t* values = read.threadGroupSize.values;
        EXPECT_EQ(std::vector<uint32_t>(values, values + 3), expected) << (swapped ? "swapped" : "native");
    }
    ComputeKernel byName;
    byName.threadGroupSize.values[2] = 3;
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, countOfTwo(stored.bytes, false)));
    const uint32_t* values = byName.threadGroupSize.values;
    EXPECT_EQ(std::vector<uint32_t>(values, values + 3), expected);
}

}  // namespace
