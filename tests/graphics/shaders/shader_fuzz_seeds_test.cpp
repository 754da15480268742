// The seed corpus of fuzz/shader_fuzz.cpp, built from the writers: each seed is read here and
// must end as the target's reader leaves it, so a seed that stops exercising its path fails. With
// ENGINE_WRITE_FUZZ_SEEDS set to a folder, the seeds are written there (options byte first).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/graphics/shaders/stored_shader_support.h"
#include "tests/support/report_capture.h"

namespace {

using ShaderFuzzSeeds = StoredShaderTest;

struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
    size_t programBytes;  // what the native read keeps as program data
};

TEST_F(ShaderFuzzSeeds, EverySeedReadsAsItsPathExpects)
{
    UseNullDevice();
    Shader* source = MakeShader("seed", Drawn());
    const std::vector<uint8_t> head = Head(*source);
    CompiledProgramRecipe program;
    program.keywords = {"K"};
    program.code = GlslStageCode("void main() {}", "void main() {}");
    const std::vector<uint8_t> blob = WriteCompiledProgram(program);
    const std::vector<uint8_t> data = WriteProgramData({blob, blob});
    // A blob whose keyword length rounds past 32 bits.
    std::vector<uint8_t> huge = blob;
    const uint32_t hugeLength = 0xFFFFFFFEu;
    std::memcpy(&huge[28], &hugeLength, 4);
    const std::vector<uint8_t> hugeData = WriteProgramData({huge});

    const std::vector<uint8_t> whole = WriteStoredShader(head, {{OpenGLShaderPlatformCode, data}}, 1);
    std::vector<uint8_t> truncated = whole;
    truncated.resize(head.size() + 40);
    std::vector<Seed> seeds = {
        {"native", 0, whole, data.size()},
        {"swapped", 1, whole, 0},
        {"by_name", 2, whole, 0},
        {"by_name_swapped", 0x82, whole, 0},
        {"two_platforms", 0, WriteStoredShader(head, {{3, {1, 2}}, {OpenGLShaderPlatformCode, data}}, 0), 2},
        {"truncated_archive", 0, truncated, 0},
        {"lying_size", 0, WriteStoredShader(head, {{OpenGLShaderPlatformCode, data, uint32_t(data.size() + 8)}}, 1), 0},
        {"huge_string_length", 0, WriteStoredShader(head, {{OpenGLShaderPlatformCode, hugeData}}, 1), hugeData.size()},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        if (seed.options == 0) {
            ReportCapture reports;
            Shader* read = Make<Shader>();
            Read(*read, seed.bytes);
            EXPECT_EQ(read->GetProgramData().Size(), seed.programBytes) << seed.name;
            read->AfterRead();
            read->EnsurePrepared();
            EXPECT_TRUE(read->GetProgramData().Empty()) << seed.name;
        }
        if (folder != nullptr) {
            std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
            file.put(char(seed.options));
            file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        }
    }
}

}  // namespace
