// Generation runs of the checker package through the job manager, with the content cache in a
// temporary XDG cache folder: what a run sends and computes, and what it reads from and writes
// to the cache; damaged files, bypassed and already stored caches, and info files that name
// paths outside their folder.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/file_system.h"
#include "files/local_cache/cache_info_files.h"
#include "files/local_cache/file_cache.h"
#include "graphics/generated/cache_file.h"
#include "graphics/generated/generator_state.h"
#include "graphics/generated/material_job_manager.h"
#include "tests/graphics/generated/material_job_test_support.h"

namespace {

using namespace MaterialJobTestSupport;

class GenerationRunTest : public MaterialJobFixture {
protected:
    void SetUp() override
    {
        std::string pattern = "/tmp/generation_run_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home = pattern;
        if (const char* previous = std::getenv("XDG_CACHE_HOME"))
            previousHome = previous;
        setenv("XDG_CACHE_HOME", home.c_str(), 1);
        FileSystem::Create();
        GetFileCacheSlots().DefaultFolderName = [] { return CoreString("Generated_Test"); };
        FileCache::Get().Init();
        FileCache::Get().CurrentFolder()->WaitForScan();
        MaterialJobFixture::SetUp();
        // Runs counted inside the generation run only: a linked package's first run comes
        // through another command.
        host.generate = [this](GeneratorState& job, MaterialJobManager& manager) {
            const uint64_t before = GeneratorCalls::Count("GeneratorContext::Run");
            const bool computed = job.Generate(manager);
            generatorRuns.fetch_add(GeneratorCalls::Count("GeneratorContext::Run") - before);
            return computed;
        };
    }
    void TearDown() override
    {
        MaterialJobFixture::TearDown();
        FileCache::Get().Reset();
        GetFileCacheSlots() = FileCacheSlots{};
        FileSystem::Destroy();
        if (previousHome.empty())
            unsetenv("XDG_CACHE_HOME");
        else
            setenv("XDG_CACHE_HOME", previousHome.c_str(), 1);
        std::filesystem::remove_all(home);
    }
    // A checker material of generation mode 4 whose outputs are all to be computed.
    FakeMaterial& CachedChecker(int32_t id)
    {
        FakeMaterial& material = AddCheckerMaterial(id);
        material.state.generationMode = 4;
        material.state.flags |= GeneratorStateFlags::RegenerateAll;
        for (uint8_t i = 0; i < 16; ++i)
            material.state.contentHash.bytes[i] = uint8_t(0xA0 + i);
        return material;
    }
    void Run(FakeMaterial& material)
    {
        Queue(material);
        manager->WaitForIdle(nullptr);
    }
    std::string Folder(FakeMaterial& material) { return material.state.CacheFolderPath(false).c_str(); }
    std::string OutputFile(FakeMaterial& material) { return Folder(material) + "/0000000a"; }
    uint64_t Runs() const { return generatorRuns.load(); }

    std::string home;
    std::string previousHome;
    std::atomic<uint64_t> generatorRuns{0};
};

// Nothing changed and nothing forced: nothing is sent and nothing computed; flag 0x1000
// computes every output again.
TEST_F(GenerationRunTest, ARunComputesOnlyWhatChangedOrWasForced)
{
    FakeMaterial& material = AddCheckerMaterial(1);
    material.state.flags |= GeneratorStateFlags::RegenerateAll;
    Run(material);
    ASSERT_EQ(host.uploads.size(), 1u);
    EXPECT_EQ(host.uploads[0].width, 8);
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(material.pending.load(), 0);
    EXPECT_EQ(material.state.flags & GeneratorStateFlags::RegenerateAll, 0u);

    const uint64_t setInputs = GeneratorCalls::Count("GeneratorPackage::SetInput");
    Run(material);
    EXPECT_EQ(Runs(), 1u) << "no change, no forcing";
    EXPECT_EQ(GeneratorCalls::Count("GeneratorPackage::SetInput"), setInputs);
    EXPECT_EQ(host.uploads.size(), 1u);
    EXPECT_EQ(material.pending.load(), 0);

    material.state.flags |= GeneratorStateFlags::ReadableOutputs;
    Run(material);
    EXPECT_EQ(Runs(), 2u);
    EXPECT_EQ(host.uploads.size(), 2u);

    material.state.flags &= ~GeneratorStateFlags::ReadableOutputs;
    material.state.inputs[1].flags |= InputFlags::Changed;
    material.state.inputs[1].affectedOutputs = {10};
    Run(material);
    EXPECT_EQ(Runs(), 3u) << "a changed input computes the outputs it affects";
}

// Mode 4: the first run stores its image; a material of the same hash then takes it from the
// cache with no generator call, and its change flags are cleared.
TEST_F(GenerationRunTest, ACachedOutputIsStoredOnceAndLoadedWithoutAGeneratorCall)
{
    FakeMaterial& first = CachedChecker(1);
    Run(first);
    ASSERT_EQ(Runs(), 1u);
    ASSERT_TRUE(std::filesystem::exists(OutputFile(first)));
    EXPECT_NE(first.state.flags & GeneratorStateFlags::Cached, 0u);
    CacheNameList names;
    ASSERT_TRUE(ReadEntryInfo(Folder(first), nullptr, &names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "0000000a");
    EXPECT_TRUE(first.state.IsFullyCached());

    // A second store does nothing: the file removed behind its back is not written again.
    std::filesystem::remove(OutputFile(first));
    first.state.flags |= GeneratorStateFlags::ReadableOutputs;
    Run(first);
    EXPECT_EQ(Runs(), 2u);
    EXPECT_FALSE(std::filesystem::exists(OutputFile(first)));

    FakeMaterial& second = CachedChecker(2);
    FakeMaterial& writer = CachedChecker(3);
    Run(writer);
    const uint64_t runsBefore = Runs();
    const size_t uploadsBefore = host.uploads.size();
    Run(second);
    EXPECT_EQ(Runs(), runsBefore) << "every output came from the cache";
    ASSERT_EQ(host.uploads.size(), uploadsBefore + 1);
    EXPECT_EQ(host.uploads.back().textureId, 102u);
    EXPECT_EQ(host.uploads.back().width, 8);
    for (const GeneratorInput& input : second.state.inputs)
        EXPECT_EQ(input.flags & InputFlags::Changed, 0u);
    EXPECT_EQ(second.state.flags & GeneratorStateFlags::RegenerateAll, 0u);
}

// A file one byte off is invalid: the next load deletes it and the output is computed and
// stored again.
TEST_F(GenerationRunTest, ADamagedCacheFileIsDeletedAndTheOutputComputedAgain)
{
    FakeMaterial& writer = CachedChecker(1);
    Run(writer);
    const std::string file = OutputFile(writer);
    const uintmax_t size = std::filesystem::file_size(file);
    int32_t readerId = 10;
    for (const uintmax_t damaged : {size - 1, size + 1}) {
        std::filesystem::resize_file(file, damaged);
        FakeMaterial& reader = CachedChecker(readerId++);
        const uint64_t runsBefore = Runs();
        Run(reader);
        EXPECT_EQ(Runs(), runsBefore + 1) << damaged;
        ASSERT_TRUE(std::filesystem::exists(file)) << "stored again";
        EXPECT_EQ(std::filesystem::file_size(file), size) << damaged;
    }
}

// After a value change in mode 4 (flag 0x20000) the cache is neither read nor written.
TEST_F(GenerationRunTest, ABypassedCacheIsNeitherReadNorWritten)
{
    FakeMaterial& writer = CachedChecker(1);
    Run(writer);
    const std::string file = OutputFile(writer);
    const auto written = std::filesystem::last_write_time(file);

    FakeMaterial& changed = CachedChecker(2);
    changed.state.flags |= GeneratorStateFlags::CacheBypassed;
    const uint64_t runsBefore = Runs();
    Run(changed);
    EXPECT_EQ(Runs(), runsBefore + 1) << "not read";
    EXPECT_EQ(std::filesystem::last_write_time(file), written) << "not written";
    EXPECT_EQ(changed.state.flags & GeneratorStateFlags::Cached, 0u);

    std::filesystem::remove_all(Folder(writer));
    FakeMaterial& later = CachedChecker(3);
    later.state.flags |= GeneratorStateFlags::CacheBypassed;
    Run(later);
    EXPECT_FALSE(std::filesystem::exists(Folder(writer)));
}

// Names in the info file are never paths: one that leaves the folder is dropped from the list,
// and the file it names is neither read, deleted nor registered.
TEST_F(GenerationRunTest, InfoFileNamesThatAreNotTheFoldersOwnFilesAreDropped)
{
    FakeMaterial& writer = CachedChecker(1);
    Run(writer);
    const std::string folder = Folder(writer);
    const std::string outside = home + "/victim.bin";
    std::ofstream(outside) << "keep me";
    CacheNameList names;
    names.emplace_back("../../../../victim.bin");
    names.emplace_back(outside.c_str());
    names.emplace_back("0000000a");
    ASSERT_NE(WriteEntryInfo(folder, names, CacheNow()), 0u);
    std::filesystem::resize_file(OutputFile(writer), 3);

    FakeMaterial& reader = CachedChecker(2);
    Run(reader);
    EXPECT_TRUE(std::filesystem::exists(outside));
    CacheNameList after;
    ASSERT_TRUE(ReadEntryInfo(folder, nullptr, &after));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], "0000000a");

    // Only foreign names listed: the folder counts as empty and the run computes.
    CacheNameList foreign;
    foreign.emplace_back("../victim.bin");
    ASSERT_NE(WriteEntryInfo(folder, foreign, CacheNow()), 0u);
    EXPECT_FALSE(reader.state.IsFullyCached());
    EXPECT_TRUE(std::filesystem::exists(outside));
}

}  // namespace
