/*
 * Reads CPUID words through a pair of function pointers and turns single feature bits into
 * process-wide one-byte flags. A registration object runs the detection at start-up on the same
 * instance that Get returns, so code that reads the flags earlier sees zeros.
 */
#include "core/base/processor_features.h"

#include <cpuid.h>

#include "core/startup/priority_init_table.h"

namespace {

// Constant initialisation puts the zeros in place before any dynamic initialiser runs, so no
// start-up order can wipe flags already detected.
constinit ProcessorFeatures processorFeatures{};

CpuidWords NativeCpuid(uint32_t leaf, uint32_t subLeaf)
{
    CpuidWords words{};
    __cpuid_count(leaf, subLeaf, words.eax, words.ebx, words.ecx, words.edx);
    return words;
}

uint64_t NativeXgetbv(uint32_t extendedRegister)
{
    uint32_t low;
    uint32_t high;
    // XGETBV returns its 64-bit result split, the high half in EDX and the low half in EAX.
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(extendedRegister));
    return (uint64_t(high) << 32) | low;
}

uint8_t Bit(uint32_t word, uint32_t bit) { return uint8_t((word >> bit) & 1u); }

// XCR0 bits 1 and 2: the operating system saves the SSE and AVX register state.
constexpr uint64_t XmmAndYmmState = 0x6;

// Detection runs once among the start-up initialisers; nothing to undo at shut-down.
const PriorityInitRegistration detectAtStartUp([](void*) { ProcessorFeatures::Get().Detect(); }, nullptr, 0,
                                               nullptr);

}  // namespace

ProcessorIdentification ProcessorIdentification::Native() { return {NativeCpuid, NativeXgetbv}; }

ProcessorFeatures& ProcessorFeatures::Get() { return processorFeatures; }

void ProcessorFeatures::Detect(const ProcessorIdentification& identification)
{
    // Leaf 0 reports the highest supported leaf in EAX. Without leaf 1 its words stay zero and
    // every flag taken from them becomes 0.
    const uint32_t highestLeaf = identification.Cpuid(0, 0).eax;
    CpuidWords leaf1{};
    if (highestLeaf >= 1)
        leaf1 = identification.Cpuid(1, 0);
    const uint32_t ecx = leaf1.ecx;
    const uint32_t edx = leaf1.edx;

    hasSse2 = Bit(edx, 26);
    hasSse3 = Bit(ecx, 0);
    hasSsse3 = Bit(ecx, 9);
    hasSse41 = Bit(ecx, 19);
    hasSse42 = Bit(ecx, 20);

    const bool osSavesRegisters = Bit(ecx, 27) != 0;
    // The order of the tests matters: Xgetbv is reached only once bit 27 is known to be set. Both
    // state bits must be present: an XCR0 of 0x7 masks to 0x6 and passes, while 0x3 masks to 0x2
    // and fails.
    if (Bit(ecx, 28) != 0 && osSavesRegisters &&
        (identification.Xgetbv(0) & XmmAndYmmState) == XmmAndYmmState) {
        hasAvx = 1;
        if (highestLeaf > 6) {
            const uint32_t ebx = identification.Cpuid(7, 0).ebx;
            hasAvx2 = Bit(ebx, 5);
            hasAvx512F = Bit(ebx, 16);
        }
    } else {
        hasAvx = 0;
    }

    hasFma = Bit(ecx, 12);
    hasF16c = Bit(ecx, 29);
    detected = 1;
}
