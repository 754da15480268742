#pragma once
// GlobalShaderProperties: the values every draw may read after the material's own (the global
// property sheet), the 256-bit set of enabled global keywords, and the flag bytes; the second
// flag byte is 1 while a command buffer executes. One object per process (memory label 20),
// made at start-up; rendering thread.
//
// ShaderKeywordScope ORs a keyword set into the global one for a scope and copies the saved
// words back when it ends.

#include <cstdint>

#include "graphics/property_sheet.h"

constexpr int32_t ShaderKeywordWordCount = 8;

// 256 keyword bits in eight 32-bit words.
struct ShaderKeywordSet {
    uint32_t words[ShaderKeywordWordCount] = {};
    void Enable(uint32_t keyword) { words[(keyword >> 5) & 7] |= 1u << (keyword & 31); }
    bool IsEnabled(uint32_t keyword) const { return (words[(keyword >> 5) & 7] & (1u << (keyword & 31))) != 0; }
    bool operator==(const ShaderKeywordSet&) const = default;
};

// Bit 24 of the first keyword word: drawn with instancing.
constexpr uint32_t InstancingKeywordBit = 1u << 24;

class GlobalShaderProperties {
public:
    // The process-wide object, null before Create and after Destroy.
    static GlobalShaderProperties* Get();
    static GlobalShaderProperties* Create();
    static void Destroy();

    PropertySheet sheet;
    ShaderKeywordSet keywords;
    uint8_t flags[2] = {};
};

class ShaderKeywordScope {
public:
    ShaderKeywordScope(const ShaderKeywordSet& added, GlobalShaderProperties& globals);
    ~ShaderKeywordScope() { globals.keywords = saved; }
    ShaderKeywordScope(const ShaderKeywordScope&) = delete;
    ShaderKeywordScope& operator=(const ShaderKeywordScope&) = delete;

private:
    GlobalShaderProperties& globals;
    ShaderKeywordSet saved;
};
