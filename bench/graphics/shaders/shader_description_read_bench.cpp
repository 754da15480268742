// The native stream read of a stored shader description of about 1 MB (200 passes, 1,000
// sub-programs), against the baseline of copying the same bytes with memcpy and making one
// allocation per stored array. The figure that counts is the ratio: within 3x the baseline.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/common_string_set.h"
#include "files/cache/byte_array_cache_providers.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_system.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"

namespace {

// Measures reading a large shader description from a byte stream against copying those bytes and
// making a matching number of allocations. The stored form is made once, by filling a description
// in memory and running its field list through a stream writer. The timed read runs the same field
// list in the other direction over those bytes. Both benchmarks take the byte size from the stored
// form, and the baseline also takes its array count from there.
template <FieldList::TransferPass P>
using Pass = FieldList::PassTag<P>;

constexpr int32_t PassCount = 200;
constexpr int32_t SubProgramsPerPass = 5;

// Variants differ in their blob index and keyword; their parameter tables are alike, with 24
// vectors, 6 matrices and 6 textures.
SubProgramDescription BenchSubProgram(int32_t variant)
{
    SubProgramDescription sub;
    sub.blobIndex = uint32_t(variant);
    sub.channels.bindings = {ChannelBinding{0, 12}, ChannelBinding{1, 13}, ChannelBinding{2, 14}};
    // Repeats every 20 variants, so variants 3 and 23 enable the same keyword.
    sub.keywordSet.Enable(uint32_t(variant % 20));
    for (int32_t index = 0; index < 24; ++index) {
        VectorParameterDescription vector;
        vector.name = "_Vector" + std::to_string(index);
        vector.index = index * 16;
        vector.dimension = 4;
        sub.vectorParams.push_back(vector);
    }
    for (int32_t index = 0; index < 6; ++index) {
        MatrixParameterDescription matrix;
        matrix.name = "_Matrix" + std::to_string(index);
        matrix.rowCount = 4;
        sub.matrixParams.push_back(matrix);
        TextureParameterDescription texture;
        texture.name = "_Texture" + std::to_string(index);
        texture.dimension = 2;
        sub.textureParams.push_back(texture);
    }
    ConstantBufferDescription constants;
    constants.name = "PerMaterial";
    // Copies the finished vector table, so it has to come after the loop that fills it; the 24
    // vectors are thus stored twice per sub-program.
    constants.vectorParams = sub.vectorParams;
    sub.constantBuffers.push_back(constants);
    return sub;
}

struct StoredDescription {
    DynamicArray<uint8_t> bytes{LabelNewDelete};
    // Number of allocations the baseline makes: 3 + 200 * 9 + 1000 * 11 = 12,803. It is worked out
    // by hand from the description's layout, so a change to the fields or the counts above must be
    // carried into it.
    uint32_t arrayCount = 0;
};

StoredDescription& Stored()
{
    static StoredDescription* stored = [] {
        CommonStringSet::Create();
        InitShaderPropertyIds();
        InitShaderSystem();
        ShaderDescription description;
        SubShaderDescription sub;
        for (int32_t pass = 0; pass < PassCount; ++pass) {
            ShaderPassDescription described;
            // Bit 1 goes with programs[1], the one slot filled below.
            described.programMask = 1u << 1;
            for (int32_t variant = 0; variant < SubProgramsPerPass; ++variant)
                described.programs[1].subPrograms.push_back(BenchSubProgram(pass * SubProgramsPerPass + variant));
            sub.passes.push_back(described);
        }
        description.subShaders.push_back(sub);
        auto* made = new StoredDescription();
        // Writes into the heap object that the static pointer keeps, so the bytes outlive this
        // lambda.
        ByteArrayWriteProvider provider(made->bytes);
        StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                   StreamWriteTransfer::EngineSecondWriterWord);
        writer.writer.Init(&provider);
        FieldList::RunFieldList(Pass<FieldList::TransferPass::Write>{}, description, writer);
        // Ends the write before anything uses the bytes or their size.
        writer.writer.Complete();
        // Arrays: per pass its name table, tag maps and five programs; per sub-program its
        // bindings, keywords, seven tables and the constant buffer's two.
        made->arrayCount = 3 + PassCount * (1 + 3 + 5) + PassCount * SubProgramsPerPass * (1 + 1 + 7 + 2);
        return made;
    }();
    return *stored;
}

void DescriptionStreamRead(benchmark::State& state)
{
    StoredDescription& stored = Stored();
    for (auto _ : state) {
        // A new description each time, so every read fills empty arrays; its destruction at the
        // end of the iteration is timed as well.
        ShaderDescription description;
        ByteArrayReadProvider provider(stored.bytes);
        StreamReadTransfer reader(0, 0, LabelNewDelete);
        reader.reader.Init(&provider, 0, stored.bytes.Size());
        FieldList::RunFieldList(Pass<FieldList::TransferPass::Read>{}, description, reader);
        reader.reader.End();
        benchmark::DoNotOptimize(description.subShaders.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stored.bytes.Size());
    state.counters["bytes"] = double(stored.bytes.Size());
}
BENCHMARK(DescriptionStreamRead)->Unit(benchmark::kMillisecond);

void MemcpyAndAllocationsBaseline(benchmark::State& state)
{
    StoredDescription& stored = Stored();
    std::vector<uint8_t> target(stored.bytes.Size());
    std::vector<void*> arrays(stored.arrayCount);
    for (auto _ : state) {
        std::memcpy(target.data(), stored.bytes.Data(), stored.bytes.Size());
        // Each allocation is a flat 64 bytes whatever the real array's size. All are held until
        // the second loop, so none can reuse a block freed in the same iteration.
        for (void*& array : arrays)
            array = std::malloc(64);
        benchmark::DoNotOptimize(arrays.data());
        benchmark::ClobberMemory();
        for (void* array : arrays)
            std::free(array);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stored.bytes.Size());
}
BENCHMARK(MemcpyAndAllocationsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
