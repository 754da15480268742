// The seeds of the compute shader's fuzz target: an options byte and a stored compute shader made
// by the class's own write (in this machine's byte order, swapped for the byte-swapped reads),
// one with 17 constant buffers, one whose stored thread-group count is 0, and one cut short.
// The test reads each seed as the target does and checks what it holds; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/compute_shader_corpus) it also writes them.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "graphics/compute/compute_shader_asset.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/graphics/materials_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

// Builds compute shader assets in memory, writes them to bytes, derives swapped, edited and
// shortened forms from those bytes, and reads each one back as the fuzz target would. One
// FieldTree, built from the source asset, serves both the byte swapping and the reads. Each seed
// pairs its bytes with the options that select the matching kind of read, so the two must be
// changed together. GroupX and the two values after it give the thread-group size a pattern that
// can be found in the stored bytes.
constexpr uint32_t GroupX = 0x0C0FFE01;

// One row of the test's table: what goes into the seed file and what a read of it must give. The
// last two fields are not checked for the truncated seed.
struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
    size_t constantBuffers;  // of the first variant, as read
    uint32_t groupY;         // the first kernel's y after reading
};

// Does nothing unless the environment variable is set, so an ordinary run leaves no files. The
// options byte goes first and the object's bytes follow with no length between them. The folder
// must already exist, since opening an ofstream does not create one.
void WriteSeed(const Seed& seed)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
    file.put(char(seed.options));
    file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
}

// Owns every asset made through MakeAsset and destroys them before the base world is torn down.
class ComputeShaderFuzzSeeds : public MaterialWorld {
protected:
    ComputeShaderAsset* MakeAsset()
    {
        auto* asset = static_cast<ComputeShaderAsset*>(
            ProduceObject(&ComputeShaderAsset::typeRecord, 0, Label20, CreateMode::Normal));
        made.push_back(asset);
        return asset;
    }
    void TearDown() override
    {
        for (ComputeShaderAsset* asset : made)
            NativeObject::Destroy(asset);
        MaterialWorld::TearDown();
    }
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        // Copied out of the temporary-label array, so the result can be kept for as long as the
        // seeds need it.
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    std::vector<ComputeShaderAsset*> made;
};

// Makes a variant whose number of constant buffers is the caller's choice, 2 for an ordinary seed
// and 17 for one past the 16-entry tables. Names carry the index, so no two buffers or values
// share one.
ComputeShaderVariant SeedVariant(size_t constantBuffers)
{
    ComputeShaderVariant variant;
    variant.rendererKind = 4;
    for (size_t index = 0; index < constantBuffers; ++index) {
        ComputeConstantBuffer buffer;
        buffer.name = ShaderPropertyNameToID("Buffer" + std::to_string(index));
        buffer.byteSize = 32;
        ComputeConstantParam value;
        value.name = ShaderPropertyNameToID("Value" + std::to_string(index));
        // Alternates between 0 and 16, so each 16-byte value lies wholly inside its 32-byte
        // buffer, in the first or the second half.
        value.offset = int32_t(index % 2) * 16;
        value.rowCount = 1;
        value.columnCount = 4;
        buffer.parameters = {value};
        variant.constantBuffers.push_back(buffer);
    }
    ComputeResourceBinding binding;
    binding.name = ShaderPropertyNameToID("Buffer0");
    ComputeResourceBinding output;
    output.name = ShaderPropertyNameToID("Output");
    output.bindPoint = 1;
    ComputeKernel kernel;
    kernel.kernelName = ShaderPropertyNameToID("Main");
    kernel.constantBufferBindings = {binding};
    kernel.textureBindings = {output};
    kernel.outputBindings = {output};
    kernel.inputBufferBindings = {output};
    kernel.code.Assign("kernel", 6);
    // Three different values, so a read that slips by one word gives a wrong y.
    kernel.threadGroupSize.values[0] = GroupX;
    kernel.threadGroupSize.values[1] = GroupX + 1;
    kernel.threadGroupSize.values[2] = GroupX + 2;
    variant.kernels = {kernel};
    return variant;
}

// The stored count 3 and x, y, z replaced by a count of 0.
std::vector<uint8_t> WithoutThreadGroup(std::vector<uint8_t> bytes)
{
    // Built in this machine's byte order, so the search fits bytes straight from Write and not a
    // swapped copy.
    const uint32_t words[4] = {3, GroupX, GroupX + 1, GroupX + 2};
    uint8_t pattern[16];
    std::memcpy(pattern, words, sizeof(pattern));
    // Steps by 4 because the stored count is expected on a four-byte boundary.
    for (size_t at = 0; at + 16 <= bytes.size(); at += 4)
        if (std::memcmp(&bytes[at], pattern, 16) == 0) {
            // The count becomes 0 and the 12 bytes of x, y and z go, so the fields after them
            // follow directly and the data is still well formed.
            std::memset(&bytes[at], 0, 4);
            bytes.erase(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 16));
            return bytes;
        }
    // Without this a changed stored form would quietly turn the seed into a copy of the plain one.
    ADD_FAILURE() << "no stored thread-group size";
    return bytes;
}

TEST_F(ComputeShaderFuzzSeeds, SeedsReadBackInTheirContexts)
{
    FieldTree tree(LabelTempThread);
    ComputeShaderAsset* source = MakeAsset();
    source->SetName("Seed");
    FieldTree::BuildForObject(*source, tree, 0);
    source->GetVariants() = {SeedVariant(2)};
    const std::vector<uint8_t> plain = Write(*source);
    source->GetVariants() = {SeedVariant(17)};
    const std::vector<uint8_t> wide = Write(*source);
    std::vector<uint8_t> truncated = plain;
    // The division comes before the mask: half the size, rounded down to a multiple of 4, so 1002
    // bytes would give 501 and then 500.
    truncated.resize(truncated.size() / 2 & ~size_t(3));

    const std::vector<Seed> seeds = {
        {"native", 0, plain, 2, GroupX + 1},
        {"swapped", 1, StoredFormWalk::Swapped(tree, plain), 2, GroupX + 1},
        {"by_name", 2, plain, 2, GroupX + 1},
        {"by_name_swapped", 0x82, StoredFormWalk::Swapped(tree, plain), 2, GroupX + 1},
        {"constant_buffers_17", 0, wide, 17, GroupX + 1},
        {"constant_buffers_17_swapped", 1, StoredFormWalk::Swapped(tree, wide), 17, GroupX + 1},
        {"thread_group_count_0", 0, WithoutThreadGroup(plain), 2, 0},
        {"truncated", 0, truncated, 2, 0},
    };
    for (const Seed& seed : seeds) {
        WriteSeed(seed);
        ComputeShaderAsset* read = MakeAsset();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(seed.options), &tree, FuzzByNameDataSwapped(seed.options),
                                seed.bytes.data(), seed.bytes.size());
        // The cut can fall in any field, so nothing is asserted about the contents; the read
        // merely has to return.
        if (seed.name == "truncated")
            continue;
        ASSERT_EQ(read->GetVariants().size(), 1u) << seed.name;
        const ComputeShaderVariant& variant = read->GetVariants()[0];
        // The wide seeds must come back with all 17 buffers: reading does not trim the list to the
        // table size.
        EXPECT_EQ(variant.constantBuffers.size(), seed.constantBuffers) << seed.name;
        ASSERT_EQ(variant.kernels.size(), 1u) << seed.name;
        EXPECT_EQ(variant.kernels[0].threadGroupSize.values[1], seed.groupY) << seed.name;
    }
}

}  // namespace
