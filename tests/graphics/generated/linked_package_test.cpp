// Linked packages: levels, releases that only count down, and bytes of the link cache that
// the package never frees.

#include "graphics/generated/linked_package.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/generator/generator_package_format.h"
#include "tests/graphics/generated/generated_test_files.h"

namespace {

TEST(LinkedPackageTest, LevelsMapToActiveLevels)
{
    struct Case {
        int32_t level, active;
    };
    // Levels 0 to 2 become level + 1, 3 stays 3, and anything outside 0 to 3 gives 0. The
    // background level takes the requested value unclamped, even -1.
    for (const Case& c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{3, 3}, Case{4, 0}, Case{-1, 0}}) {
        LinkedPackage* package = LinkedPackage::Create();
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->activeLevel, 0);
        EXPECT_EQ(package->backgroundLevel, 4);
        EXPECT_EQ(package->SetLevel(c.level), c.level);
        EXPECT_EQ(package->activeLevel, c.active) << c.level;
        EXPECT_EQ(package->backgroundLevel, c.level);
        package->AddRef();
        package->Release();
    }
}

// The hooks below are lambdas without captures, so their counts live at namespace scope and the
// test resets them before use.
int32_t forgotten = 0;
int32_t freedObjects = 0;

TEST(LinkedPackageTest, OnlyTheLastReleaseFreesAndCacheBytesStay)
{
    forgotten = freedObjects = 0;
    LinkedPackage::forgetResult = [](LinkedPackage*) { ++forgotten; };
    // The hook replaces the freeing, so it must free the object itself as well as count it.
    LinkedPackage::freeGeneratorObject = [](GeneratorHandle object) {
        ++freedObjects;
        GeneratorObject::Free(object);
    };
    GeneratorHandle context = nullptr;
    ASSERT_EQ(GeneratorContext::Create(&context, nullptr, GeneratorContextVersion, 0), GeneratorOk);
    const std::vector<uint8_t> cached = GeneratorFormat::Write(GeneratedTestFiles::CheckerPackage(4, 4));

    // A new package starts with no references: two AddRef calls and one Release leave 1. AddUser
    // does not add to that count.
    LinkedPackage* package = LinkedPackage::Create();
    package->bytes = cached.data();
    package->bytesNotOwned = 1;
    // The instance is opened on the vector's own bytes, so the vector has to outlive the package.
    ASSERT_EQ(GeneratorPackage::Open(&package->instance, context, cached.data(), cached.size(), 0), GeneratorOk);
    package->AddRef();
    package->AddRef();
    package->AddUser();
    package->Release();
    EXPECT_EQ(package->references.load(), 1) << "another holder keeps it";
    EXPECT_EQ(forgotten, 0);
    EXPECT_EQ(freedObjects, 0);
    uint32_t id = 0;
    // Asking the instance for an input proves that it is still usable, beyond the counters saying
    // that nothing was freed.
    EXPECT_EQ(GeneratorPackage::InputIdByIndex(package->instance, 0, &id), GeneratorOk) << "the instance stays";
    package->Release();
    EXPECT_EQ(forgotten, 1);
    EXPECT_EQ(freedObjects, 1);
    // The cache's bytes are the vector's, untouched (AddressSanitizer sees a wrong free).
    EXPECT_EQ(cached[0], 0x47);

    // A copy is the package's own and goes with it.
    LinkedPackage* owner = LinkedPackage::Create();
    owner->AddRef();
    ASSERT_TRUE(owner->TakeCopy(cached.data(), cached.size()));
    EXPECT_NE(owner->bytes, cached.data());
    EXPECT_EQ(owner->bytesNotOwned, 0);
    owner->Release();
    // The hooks are static and would go on counting in later tests, so they are cleared once the
    // last package is released.
    LinkedPackage::forgetResult = nullptr;
    LinkedPackage::freeGeneratorObject = nullptr;
    GeneratorContext::Destroy(context);
}

}  // namespace
