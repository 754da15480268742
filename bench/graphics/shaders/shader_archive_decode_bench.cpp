// A stored shader's program archive decoded into its program data: 2 MB of program blobs in one
// LZ4 block under the current platform's code, against the baseline of a bare
// LZ4_decompress_safe of the same block into a buffer of the same size. The figure that counts
// is the ratio: the decode within 1.05 times the baseline.

#include <benchmark/benchmark.h>

#include <lz4.h>

#include <memory>
#include <vector>

#include "graphics/shaders/shader_program_archive.h"
#include "tools/compiled_program_writer.h"

namespace {

constexpr size_t ProgramDataSize = 2u << 20;

struct Fixture {
    ShaderProgramArchive archive;
    std::vector<uint8_t> data;

    Fixture()
    {
        // Blobs of GLSL text, as compressible as real program data.
        CompiledProgramRecipe program;
        program.code = GlslStageCode("#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                     "#version 450 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
        const std::vector<uint8_t> blob = WriteCompiledProgram(program);
        std::vector<std::vector<uint8_t>> blobs(ProgramDataSize / blob.size(), blob);
        data = WriteProgramData(blobs);
        std::vector<char> block(size_t(LZ4_compressBound(int(data.size()))));
        const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), block.data(),
                                              int(data.size()), int(block.size()));
        archive.platformCodes = {OpenGLShaderPlatformCode};
        archive.offsets = {0};
        archive.compressedSizes = {uint32_t(size)};
        archive.decompressedSizes = {uint32_t(data.size())};
        archive.bytes.Resize(uint32_t(size));
        std::copy(block.begin(), block.begin() + size, archive.bytes.begin());
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void ArchiveDecode(benchmark::State& state)
{
    Fixture& fixture = Shared();
    DynamicArray<uint8_t> out(Label68);
    for (auto _ : state) {
        DecodeShaderProgramArchive(fixture.archive, nullptr, out);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.data.size()));
}
BENCHMARK(ArchiveDecode)->Unit(benchmark::kMicrosecond);

// The decode's own work: the block into a buffer allocated for the size, as a shader's read makes
// it once per shader.
void RawLz4DecompressBaseline(benchmark::State& state)
{
    Fixture& fixture = Shared();
    for (auto _ : state) {
        std::unique_ptr<char[]> out(new char[fixture.data.size()]);
        const int produced =
            LZ4_decompress_safe(reinterpret_cast<const char*>(fixture.archive.bytes.Data()), out.get(),
                                int(fixture.archive.compressedSizes[0]), int(fixture.data.size()));
        benchmark::DoNotOptimize(produced);
        benchmark::DoNotOptimize(out.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.data.size()));
}
BENCHMARK(RawLz4DecompressBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
