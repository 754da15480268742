#pragma once
// ShaderKeywordSet: a set of keyword indices of the ShaderNameTable, 256 bits in eight 32-bit
// words (bit i is bit i mod 32 of word i / 32). The eight words are the set's whole image:
// variant lookups hash and compare them as they are.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t ShaderKeywordWordCount = 8;

struct ShaderKeywordSet {
    uint32_t words[ShaderKeywordWordCount] = {};

    void Enable(uint32_t keyword) { words[(keyword >> 5) & 7] |= 1u << (keyword & 31); }
    void Disable(uint32_t keyword) { words[(keyword >> 5) & 7] &= ~(1u << (keyword & 31)); }
    bool IsEnabled(uint32_t keyword) const { return (words[(keyword >> 5) & 7] & (1u << (keyword & 31))) != 0; }
    void Clear()
    {
        for (uint32_t& word : words)
            word = 0;
    }
    int32_t Count() const;
    bool operator==(const ShaderKeywordSet&) const = default;

    // Clears the set, then enables the keyword of every non-empty space-separated piece of text
    // (registering names the table does not hold yet).
    void FromString(std::string_view text);
    // The names of the enabled keywords, sorted byte-wise (a prefix before the longer name).
    std::vector<std::string> GetNames() const;
    // GetNames joined by single spaces.
    std::string ToString() const;
};
static_assert(sizeof(ShaderKeywordSet) == 32, "a keyword set is eight 32-bit words");

// Bit 24 of the first keyword word: drawn with instancing.
constexpr uint32_t InstancingKeywordBit = 1u << 24;
// The keywords (bit numbers of the set) that stereo rendering keeps on while it draws both eyes
// in one pass, side by side or instanced.
constexpr uint32_t SinglePassStereoKeyword = 25;
constexpr uint32_t StereoInstancingKeyword = 27;

// The names in list order, separated by single spaces.
std::string JoinWithSpaces(const std::vector<std::string>& names);
// A copy of the names sorted byte-wise (stable), joined by single spaces.
std::string JoinKeywordNames(const std::vector<std::string>& names);
