// The stored shader: its program archive (only the current platform's entry, and only when it
// holds together), the stored form a write gives, preparation into a runtime or onto the shared
// default one, fallbacks to each other, the re-evaluation after failures on the device, and the
// global level of detail.

#include <gtest/gtest.h>

#include <climits>
#include <lz4.h>

#include "graphics/shaders/shader_program_archive.h"
#include "graphics/shaders/shader_program_set.h"
#include "tests/graphics/shaders/stored_shader_support.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<uint8_t> ProgramData() { return WriteProgramData({{1, 2, 3, 4, 5, 6, 7}, {9, 9, 9}}); }

// An archive whose entry i holds data for platform codes[i], each block compressed.
ShaderProgramArchive Archive(const std::vector<uint32_t>& codes, const std::vector<uint8_t>& data)
{
    ShaderProgramArchive archive;
    std::vector<char> block(size_t(LZ4_compressBound(int(data.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), block.data(), int(data.size()),
                                          int(block.size()));
    for (const uint32_t code : codes) {
        archive.platformCodes.push_back(code);
        archive.offsets.push_back(archive.bytes.Size());
        archive.compressedSizes.push_back(uint32_t(size));
        archive.decompressedSizes.push_back(uint32_t(data.size()));
        const uint32_t at = archive.bytes.Size();
        archive.bytes.Resize(at + uint32_t(size));
        std::memcpy(archive.bytes.Data() + at, block.data(), size_t(size));
    }
    return archive;
}

using StoredShader = StoredShaderTest;

TEST_F(StoredShader, OnlyAnArchiveEntryThatHoldsTogetherDecodes)
{
    const std::vector<uint8_t> data = ProgramData();
    struct Case {
        const char* what;
        void (*spoil)(ShaderProgramArchive&);
        bool decodes;
        size_t reports;
    };
    const Case cases[] = {
        {"a whole entry", [](ShaderProgramArchive&) {}, true, 0},
        {"no platform codes", [](ShaderProgramArchive& a) { a.platformCodes.clear(); }, false, 0},
        {"arrays of different lengths", [](ShaderProgramArchive& a) { a.offsets.push_back(0); }, false, 1},
        {"a block past the bytes", [](ShaderProgramArchive& a) { a.offsets[0] = 0xFFFFFFF0u; }, false, 1},
        {"a compressed size past the bytes", [](ShaderProgramArchive& a) { a.compressedSizes[0] += 1; }, false, 1},
        {"a lying decompressed size", [](ShaderProgramArchive& a) { a.decompressedSizes[0] += 1; }, false, 1},
        {"a size over the cap", [](ShaderProgramArchive& a) { a.decompressedSizes[0] = (64u << 20) + 1; }, false, 1},
        {"a compressed size of zero", [](ShaderProgramArchive& a) { a.compressedSizes[0] = 0; }, false, 1},
    };
    Shader* shader = MakeShader("Archived", {});
    for (const Case& test : cases) {
        ShaderProgramArchive archive = Archive({OpenGLShaderPlatformCode}, data);
        test.spoil(archive);
        DynamicArray<uint8_t> out(LabelTempThread);
        ReportCapture reports;
        EXPECT_EQ(DecodeShaderProgramArchive(archive, shader, out), test.decodes) << test.what;
        ASSERT_EQ(reports.Count(), test.reports) << test.what;
        if (test.reports != 0) {
            EXPECT_EQ(reports.CountContaining({"Archived"}), 1u) << test.what;
            EXPECT_EQ(reports.Reports()[0].context, shader->GetInstanceId()) << test.what;
        }
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()),
                  test.decodes ? data : std::vector<uint8_t>{}) << test.what;
    }
}

TEST_F(StoredShader, ThePlatformEntryIsSearchedExceptOnTheNullDevice)
{
    const std::vector<uint8_t> data = ProgramData();
    ShaderProgramArchive archive = Archive({3, OpenGLShaderPlatformCode}, data);
    archive.compressedSizes[0] = 0;  // entry 0 is unusable: only a search finds the data
    DynamicArray<uint8_t> out(LabelTempThread);
    {
        ReportCapture reports;
        EXPECT_TRUE(DecodeShaderProgramArchive(archive, nullptr, out));
        EXPECT_EQ(reports.Count(), 0u);
    }
    // Another platform's programs only: reported at its line, and entry 0 is taken.
    archive = Archive({3}, data);
    {
        ReportCapture reports;
        EXPECT_TRUE(DecodeShaderProgramArchive(archive, nullptr, out));
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].line, ShaderArchiveReportLine::MissingPlatform);
        EXPECT_EQ(reports.Reports()[0].context, 0);
        EXPECT_EQ(reports.CountContaining({"22"}), 1u);
    }
    // Kind 4 takes entry 0 with no search and no report.
    UseNullDevice();
    archive = Archive({3, OpenGLShaderPlatformCode}, data);
    ReportCapture reports;
    EXPECT_TRUE(DecodeShaderProgramArchive(archive, nullptr, out));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), data);
}

TEST_F(StoredShader, AReadKeepsTheCurrentProgramsAndAWriteStoresNone)
{
    Shader* source = MakeShader("Stored", Drawn());
    const std::vector<uint8_t> head = Head(*source);
    const std::vector<uint8_t> data = ProgramData();
    const std::vector<uint8_t> stored = WriteStoredShader(head, {{5, {8, 8}}, {OpenGLShaderPlatformCode, data}}, 0);

    Shader* read = Make<Shader>();
    ASSERT_TRUE(Read(*read, stored));
    EXPECT_EQ(std::string(read->GetName()), "Stored");
    ASSERT_NE(read->GetDescription(), nullptr);
    EXPECT_EQ(*read->GetDescription(), *source->GetDescription());
    EXPECT_EQ(std::vector<uint8_t>(read->GetProgramData().begin(), read->GetProgramData().end()), data);
    EXPECT_FALSE(read->AreDependenciesResolved());

    // Whatever it read, a write carries five empty archive arrays and a resolved list.
    DynamicArray<uint8_t> written(LabelTempThread);
    ASSERT_TRUE(WriteObjectToBuffer(written, *read, 0));
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), WriteStoredShader(head, {}, 1));

    // A prepared shader released its description: a read in place fills a fresh one.
    read->Prepare();
    EXPECT_EQ(read->GetDescription(), nullptr);
    EXPECT_TRUE(read->GetProgramData().Empty());
    ASSERT_TRUE(Read(*read, stored));
    ASSERT_NE(read->GetDescription(), nullptr);
    EXPECT_EQ(read->GetDescription()->subShaders.size(), 1u);
}

TEST_F(StoredShader, AShaderWithoutASupportedSubShaderSharesTheDefaultRuntime)
{
    Shader* fallen = MakeShader("Unbuilt", {});
    fallen->Prepare();
    EXPECT_EQ(fallen->GetRuntime(), nullptr);  // no default shader yet

    Shader* defaultShader = MakeDefaultShader();
    ASSERT_NE(GetSharedShaderRuntime(), nullptr);
    EXPECT_FALSE(defaultShader->IsSupported());  // its runtime is the shared one

    // A shader made now starts on the shared runtime; its read lets it go.
    Shader* shader = MakeShader("Own", Drawn());
    EXPECT_EQ(shader->GetRuntime(), GetSharedShaderRuntime());
    EXPECT_EQ(shader->DetachSharedRuntime(), nullptr);
    EXPECT_TRUE(shader->NeedsPreparation());
    shader->EnsurePrepared();
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_FALSE(shader->NeedsPreparation());
    EXPECT_EQ(std::string(shader->GetDisplayName().c_str()), "Own");

    Shader* unbuilt = MakeShader("Unsupported", {});
    PrintCapture lines;
    unbuilt->Prepare();
    EXPECT_EQ(unbuilt->GetRuntime(), GetSharedShaderRuntime());
    EXPECT_FALSE(unbuilt->IsSupported());
    EXPECT_EQ(lines.CountContaining("'Unsupported' shares the default shader's runtime"), 1u);
}

TEST_F(StoredShader, MutualFallbacksPrepareEachOnceWithoutRecursion)
{
    MakeDefaultShader();
    ShaderNameRegistry* registry = MakeRegistry();
    Shader* first = MakeShader("First", Drawn({0}, "Second"));
    Shader* second = MakeShader("Second", Drawn({0}, "First"));
    registry->Add(first->GetInstanceId(), "First");
    registry->Add(second->GetInstanceId(), "Second");
    first->DetachSharedRuntime();
    second->DetachSharedRuntime();

    PrintCapture lines;
    first->EnsurePrepared();
    EXPECT_FALSE(second->NeedsPreparation());
    EXPECT_EQ(lines.CountContaining("fallback 'First' is unusable"), 1u);
    EXPECT_EQ(lines.CountContaining("fallback 'Second' is unusable"), 0u);
    // The first has its own sub-shader and a clone of the second's.
    ASSERT_NE(first->GetRuntime(), nullptr);
    EXPECT_EQ(first->GetRuntime()->subShaders.size(), 2u);
    EXPECT_EQ(second->GetRuntime()->subShaders.size(), 1u);
    // Both found each other through the registry and recorded it.
    EXPECT_EQ(first->GetDependencies().Size(), 1u);
    EXPECT_EQ(second->GetDependencies().Size(), 1u);
}

TEST_F(StoredShader, ASubShaderThatFailsOnTheDeviceIsDroppedAndTheLastResetsTheShader)
{
    MakeDefaultShader();
    Shader* shader = MakeShader("Failing", Drawn({0, 0}));
    shader->Prepare();
    shader->EnsurePrepared();
    ShaderRuntime* runtime = shader->GetRuntime();
    ASSERT_EQ(runtime->subShaders.size(), 2u);
    auto failStages = [](SubShaderRuntime& subShader) {
        for (ShaderPassRuntime* pass : subShader.passes) {
            pass->stageSets[VertexStageSlot]->Release();
            pass->stageSets[VertexStageSlot] = nullptr;
        }
    };
    failStages(*runtime->subShaders[1]);
    QueueShaderReevaluation(shader);
    QueueShaderReevaluation(nullptr);
    ShaderReevaluationHook();
    EXPECT_EQ(runtime->subShaders.size(), 1u);
    EXPECT_EQ(runtime->activeSubShader, 0);
    EXPECT_TRUE(shader->IsSupported());

    failStages(*runtime->subShaders[0]);
    QueueShaderReevaluation(shader);
    ShaderReevaluationHook();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetRuntime(), GetSharedShaderRuntime());
    // A shader that went away meanwhile is skipped.
    QueueShaderReevaluation(shader);
    Destroy(shader);
    ShaderReevaluationHook();
}

// A queued shader destroyed before the hook ran takes its entries with it: the shader that later
// gets its instance id (as one of the next engine run may) is not reset in its place.
TEST_F(StoredShader, TheShaderThatTakesTheIdOfADestroyedQueuedOneIsLeftAlone)
{
    MakeDefaultShader();
    Shader* gone = MakeShader("Gone", Drawn({0}));
    gone->Prepare();
    gone->EnsurePrepared();
    const int32_t id = gone->GetInstanceId();
    QueueShaderReset(gone);
    QueueShaderReevaluation(gone);
    Destroy(gone);
    Shader* successor = MakeShader("Successor", Drawn({0}), id);
    successor->Prepare();
    successor->EnsurePrepared();
    ASSERT_TRUE(successor->IsSupported());
    ShaderReevaluationHook();
    EXPECT_TRUE(successor->IsSupported());
}

TEST_F(StoredShader, TheGlobalLodChoosesAgainOnlyWhenItChanges)
{
    Shader* shader = MakeShader("Levels", Drawn({300, 100}));
    shader->Prepare();
    shader->EnsurePrepared();
    ShaderRuntime* runtime = shader->GetRuntime();
    EXPECT_EQ(runtime->activeSubShader, 0);
    SetGlobalMaximumLOD(200);
    EXPECT_EQ(GetGlobalMaximumLOD(), 200);
    EXPECT_EQ(runtime->activeSubShader, 1);
    // The same value again chooses nothing, even where the choice was changed since.
    runtime->activeSubShader = 0;
    SetGlobalMaximumLOD(200);
    EXPECT_EQ(runtime->activeSubShader, 0);
    SetGlobalMaximumLOD(INT_MAX);
    EXPECT_EQ(runtime->activeSubShader, 0);
    // The shader's own value overrides the global one.
    shader->SetMaximumLOD(150);
    EXPECT_EQ(shader->GetMaximumLOD(), 150);
    EXPECT_EQ(runtime->activeSubShader, 1);
}

}  // namespace
