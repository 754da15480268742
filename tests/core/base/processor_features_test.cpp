/*
 * Tests the detection of processor features by feeding it made-up CPUID and XCR0 words in place of
 * the real instructions. Each fake test resets one shared record, sets the bits it needs, runs
 * Detect and checks the flags; the record also notes which leaves were read and whether XGETBV
 * ran. The last test runs detection on the real processor.
 */
#include "core/base/processor_features.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The processor words a test feeds in, and what detection asked for.
struct FakeProcessor {
    uint32_t highestLeaf = 7;
    CpuidWords leaf1{};
    CpuidWords leaf7{};
    uint64_t xcr0 = 0;
    std::vector<uint32_t> leavesRead;
    int xgetbvCalls = 0;
};
// Lives at namespace scope because the lambdas below capture nothing. Its contents outlast a test,
// so each user assigns a fresh value first.
FakeProcessor fake;

ProcessorIdentification FakeIdentification()
{
    return {[](uint32_t leaf, uint32_t) {
                fake.leavesRead.push_back(leaf);
                if (leaf == 0)
                    return CpuidWords{fake.highestLeaf, 0, 0, 0};
                // Leaves other than 0, 1 and 7 read as all zeros.
                return leaf == 1 ? fake.leaf1 : leaf == 7 ? fake.leaf7 : CpuidWords{};
            },
            [](uint32_t) {
                ++fake.xgetbvCalls;
                return fake.xcr0;
            }};
}

constexpr uint32_t Bit(uint32_t n) { return 1u << n; }

TEST(ProcessorFeaturesTest, FeatureBitsMapToTheirFlags)
{
    fake = FakeProcessor{};
    fake.leaf1.edx = Bit(26);
    // By the CPUID layout, bit 27 is OSXSAVE and bit 28 is AVX; the others stand for SSE3, SSSE3,
    // SSE4.1, SSE4.2, FMA and F16C.
    fake.leaf1.ecx = Bit(0) | Bit(9) | Bit(19) | Bit(20) | Bit(12) | Bit(29) | Bit(27) | Bit(28);
    fake.leaf7.ebx = Bit(5) | Bit(16);
    fake.xcr0 = 0x7;
    ProcessorFeatures features{};
    features.Detect(FakeIdentification());
    const uint8_t flags[] = {features.detected, features.hasSse2, features.hasSse3,   features.hasSsse3,
                             features.hasSse41, features.hasSse42, features.hasAvx,    features.hasAvx2,
                             features.hasAvx512F, features.hasFma, features.hasF16c};
    // Compares with exactly 1, so a flag that kept some other nonzero value would fail.
    for (uint8_t flag : flags)
        EXPECT_EQ(flag, 1);
}

TEST(ProcessorFeaturesTest, AvxWithoutOsRegisterSupportIsOff)
{
    fake = FakeProcessor{};
    fake.leaf1.ecx = Bit(27) | Bit(28);
    // AVX2 is claimed by the processor too, to show that it falls together with AVX.
    fake.leaf7.ebx = Bit(5);
    fake.xcr0 = 0x2;  // SSE state saved, AVX state not
    ProcessorFeatures features{};
    features.Detect(FakeIdentification());
    EXPECT_EQ(features.hasAvx, 0);
    EXPECT_EQ(features.hasAvx2, 0);
    EXPECT_EQ(features.detected, 1);
}

TEST(ProcessorFeaturesTest, XgetbvIsNotRunWithoutOsSaveSupport)
{
    fake = FakeProcessor{};
    fake.leaf1.ecx = Bit(28);  // AVX claimed, OSXSAVE clear: XGETBV would fault
    // The register state would permit AVX, so only the clear OSXSAVE bit can turn it off here.
    fake.xcr0 = 0x6;
    ProcessorFeatures features{};
    features.Detect(FakeIdentification());
    EXPECT_EQ(fake.xgetbvCalls, 0);
    EXPECT_EQ(features.hasAvx, 0);
}

TEST(ProcessorFeaturesTest, LowHighestLeafReadsNoFurtherLeaves)
{
    fake = FakeProcessor{};
    fake.highestLeaf = 0;
    fake.leaf1.edx = Bit(26);
    ProcessorFeatures features{};
    features.Detect(FakeIdentification());
    // Leaf 0 reports the highest leaf; with 0 there, the SSE2 bit set in leaf 1 must never be
    // looked at.
    EXPECT_EQ(fake.leavesRead, std::vector<uint32_t>{0});
    EXPECT_EQ(features.hasSse2, 0);
    EXPECT_EQ(features.detected, 1);

    // AVX enabled but leaf 7 beyond the highest leaf: AVX2 stays as it was.
    fake = FakeProcessor{};
    fake.highestLeaf = 6;
    fake.leaf1.ecx = Bit(27) | Bit(28);
    fake.leaf7.ebx = Bit(5);
    fake.xcr0 = 0x6;
    features = ProcessorFeatures{};
    features.Detect(FakeIdentification());
    EXPECT_EQ(features.hasAvx, 1);
    EXPECT_EQ(features.hasAvx2, 0);
}

TEST(ProcessorFeaturesTest, TheRealProcessorHasSse2)
{
    ProcessorFeatures& features = ProcessorFeatures::Get();
    features.Detect();
    EXPECT_EQ(features.detected, 1);
    EXPECT_EQ(features.hasSse2, 1);  // every x86-64 processor
}

}  // namespace
