// The seeds of the generator package and generated-cache fuzz targets, made by the writers:
// archives holding a checker package (whose ids collide when the target links it twice) in
// the three read contexts, an archive whose package repeats an input id, and cache files that
// are valid, one byte short, and whose u is not the image's size. The test checks what each
// seed holds as the targets read it; with ENGINE_WRITE_FUZZ_SEEDS set to the fuzz folder it
// also writes them into the two corpus folders.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "graphics/generated/cache_file.h"
#include "platform/generator/generator_package_format.h"
#include "tests/graphics/generated/generated_test_files.h"

namespace {

using GeneratedTestFiles::Bytes;

void WriteSeed(const std::string& path, const Bytes& bytes)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes WithOptions(uint8_t options, const Bytes& data)
{
    Bytes bytes = {options};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

TEST(GeneratedFuzzSeeds, PackageSeedsHoldWhatTheirNamesSay)
{
    const Bytes package = GeneratorFormat::Write(GeneratedTestFiles::CheckerPackage(8, 8));
    GeneratorFormat::Package parsed;
    ASSERT_EQ(GeneratorFormat::Parse(package.data(), package.size(), parsed), GeneratorFormat::ParseOk);
    GeneratorFormat::Package repeated = GeneratedTestFiles::CheckerPackage(8, 8);
    repeated.inputs[1].id = 1;
    const Bytes repeatedBytes = GeneratorFormat::Write(repeated);
    ASSERT_EQ(GeneratorFormat::Parse(repeatedBytes.data(), repeatedBytes.size(), parsed),
              GeneratorFormat::ParseDuplicateId);
    WriteSeed("generator_package_corpus/checker_native",
              WithOptions(0, GeneratedTestFiles::StoredArchive("Checker", package, false)));
    WriteSeed("generator_package_corpus/checker_swapped",
              WithOptions(1, GeneratedTestFiles::StoredArchive("Checker", package, true)));
    WriteSeed("generator_package_corpus/checker_by_name",
              WithOptions(2, GeneratedTestFiles::StoredArchive("Checker", package, false)));
    WriteSeed("generator_package_corpus/repeated_input_id",
              WithOptions(0, GeneratedTestFiles::StoredArchive("Repeated", repeatedBytes, false)));
    WriteSeed("generator_package_corpus/bare_package", WithOptions(0, package));
}

TEST(GeneratedFuzzSeeds, CacheSeedsHoldWhatTheirNamesSay)
{
    const Bytes valid = GeneratedTestFiles::CacheFileOf(4, 4, 9);
    ASSERT_FALSE(valid.empty());
    Bytes shortened = valid;
    shortened.pop_back();
    Bytes wrongSize = valid;
    wrongSize[16] = uint8_t(wrongSize[16] + 4);
    for (const auto& [bytes, readable] : {std::pair{valid, true}, {shortened, false}, {wrongSize, false}}) {
        Bytes copy = bytes;
        FileEntry entry;
        MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, copy.data(), copy.size(), false);
        File file;
        ASSERT_TRUE(file.OpenEntry(entry, FileOpenMode::Read, 0));
        CachedImage image;
        EXPECT_EQ(CacheFile::Read(file, image, 4), readable);
        image.FreePixels();
    }
    WriteSeed("generated_cache_corpus/valid", valid);
    WriteSeed("generated_cache_corpus/one_byte_short", shortened);
    WriteSeed("generated_cache_corpus/size_not_the_image", wrongSize);
}

}  // namespace
