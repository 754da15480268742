#pragma once
// ProcessorFeatures: the SIMD extensions the processor offers, recorded once at start-up in
// process-wide flags, one byte each, all 0 before detection.
//
// Detection reads CPUID and XGETBV through ProcessorIdentification so that tests can feed
// it words. XGETBV faults when the operating system has not enabled it, so it is read only
// after CPUID leaf 1 reported OS save support (ECX bit 27).

#include <cstdint>

struct CpuidWords {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
};

// The two instructions detection needs. The default reads the real processor.
struct ProcessorIdentification {
    CpuidWords (*Cpuid)(uint32_t leaf, uint32_t subLeaf);
    uint64_t (*Xgetbv)(uint32_t extendedRegister);

    static ProcessorIdentification Native();
};

struct ProcessorFeatures {
    uint8_t detected;
    uint8_t hasSse2;
    uint8_t hasSse3;
    uint8_t hasSsse3;
    uint8_t hasSse41;
    uint8_t hasSse42;
    uint8_t hasAvx;
    uint8_t hasAvx2;
    uint8_t hasAvx512F;
    uint8_t hasFma;
    uint8_t hasF16c;

    // The process-wide flags.
    static ProcessorFeatures& Get();

    // Fills the flags from the processor's words and sets detected.
    void Detect(const ProcessorIdentification& identification = ProcessorIdentification::Native());
};
