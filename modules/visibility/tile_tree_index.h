#pragma once
// Index arithmetic of the block's trees (the tile tree and each tile's cell tree). A tree of N
// nodes is stored breadth first, the root at position 0, as 2-bit codes: 0, 1, 2 an inner node
// split on x, y or z, 3 a leaf. With k the number of inner nodes among positions 0 .. i, the
// children of inner node i are at 2k - 1 (lower) and 2k (upper); a leaf's index among the
// leaves is its position minus the inner nodes before it.
//
// The codes fill ceil(2N / 32) words, 16 per word, node i in bits 2 (i mod 16) of word i / 16;
// the rank directory follows in three levels that count inner nodes:
// - level 1, N / 65536 words: element k counts codes 0 .. 65536 (k + 1) - 1;
// - level 2, N / 256 - N / 65536 half-words: counts from the enclosing 65536-block's start up
//   to each 256-block that does not start a 65536-block;
// - level 3, N / 16 - N / 256 bytes: the same from the enclosing 256-block's start to each
//   16-block that does not start a 256-block.
// Level 2 starts after level 1; level 3 starts ceil(level 2 count / 2) words after level 2.

#include <cstdint>

namespace Visibility {

constexpr uint32_t TreeLeafCode = 3;

struct TreeDescription {
    const uint8_t* codes = nullptr;      // the code words, then the rank directory
    uint32_t nodeCount = 0;
    const uint8_t* splitValues = nullptr;  // one float per stored node, or null
    uint32_t storedSplitCount = 0;
};

struct RankDirectoryLayout {
    uint64_t codeWords = 0;
    uint64_t level1Count = 0;
    uint64_t level2Count = 0;
    uint64_t level3Count = 0;
    uint64_t level2Word = 0;  // first word of each level, counted from the codes' start
    uint64_t level3Word = 0;
    uint64_t totalWords = 0;
};

RankDirectoryLayout RankDirectoryLayoutFor(uint32_t nodeCount);

// The node's 2-bit code.
uint32_t TreeCode(const TreeDescription& tree, uint32_t position);

namespace TileTreeIndex {
// Inner nodes among positions 0 .. position - 1, from the rank directory alone; position is a
// multiple of 16 and at most the node count rounded down to 16.
uint32_t RankBefore(const TreeDescription& tree, uint32_t position);
// Inner nodes among positions 0 .. position (inclusive).
uint32_t ChildBase(const TreeDescription& tree, uint32_t position);
}  // namespace TileTreeIndex

// The split value of an inner node: the stored value when there is one, else the midpoint of
// the node's box on its axis.
float TreeSplitValue(const TreeDescription& tree, uint32_t position, float boxMinimum, float boxMaximum);

// Fills the codes and rank directory words for the given codes (the builder's and the load
// check's recount); words must hold RankDirectoryLayoutFor(codeCount).totalWords words.
void WriteTreeCodes(const uint8_t* codes, uint32_t codeCount, uint32_t* words);

}  // namespace Visibility
