/*
 * Packs tree nodes into 2-bit codes with a three-level count of inner nodes, and reads both back
 * to find children without stored links. The node count alone fixes where each level starts, so
 * writing and lookup agree only when given the same count. A child lookup takes the directory's
 * count at a 16-node boundary and adds the rest from one code word.
 */
#include "modules/visibility/tile_tree_index.h"

#include <cstring>

#include "modules/visibility/visibility_block.h"

namespace Visibility {

namespace {

uint32_t CodeWord(const TreeDescription& tree, uint64_t word) { return ReadWord(tree.codes, word * 4); }

// Codes equal to 3 among the low `pairs` 2-bit codes of word.
uint32_t LeafCodesIn(uint32_t word, uint32_t pairs)
{
    if (pairs == 0)
        return 0;
    // Shifting a 32-bit value by 32 is undefined, so a full word gets its own mask.
    const uint32_t mask = pairs >= 16 ? 0xFFFFFFFFu : (1u << (2 * pairs)) - 1u;
    const uint32_t bits = word & mask;
    // A pair's low bit survives only when both its bits are set, which is code 3.
    return static_cast<uint32_t>(__builtin_popcount(bits & (bits >> 1) & 0x55555555u));
}

}  // namespace

RankDirectoryLayout RankDirectoryLayoutFor(uint32_t nodeCount)
{
    // For 600 nodes: 38 code words, no level 1, 2 half-words at word 38, 35 bytes from word 39, 48
    // words in total.
    RankDirectoryLayout layout;
    const uint64_t n = nodeCount;
    layout.codeWords = (2 * n + 31) / 32;
    layout.level1Count = n / 65536;
    layout.level2Count = n / 256 - n / 65536;
    layout.level3Count = n / 16 - n / 256;
    layout.level2Word = layout.codeWords + layout.level1Count;
    layout.level3Word = layout.level2Word + (layout.level2Count + 1) / 2;
    layout.totalWords = layout.level3Word + (layout.level3Count + 3) / 4;
    return layout;
}

uint32_t TreeCode(const TreeDescription& tree, uint32_t position)
{
    return (CodeWord(tree, position / 16) >> (2 * (position % 16))) & 3u;
}

uint32_t TileTreeIndex::RankBefore(const TreeDescription& tree, uint32_t position)
{
    const RankDirectoryLayout layout = RankDirectoryLayoutFor(tree.nodeCount);
    uint32_t rank = 0;
    const uint32_t block65536 = position / 65536;
    if (block65536 != 0)
        rank += CodeWord(tree, layout.codeWords + block65536 - 1);
    const uint32_t block256 = position / 256;
    if (block256 % 256 != 0) {
        // Skips the blocks that have no entry: position 66048 is block 258, so k = 258 - 1 - 1 =
        // 256.
        const uint32_t k = block256 - block256 / 256 - 1;
        rank += (CodeWord(tree, layout.level2Word + k / 2) >> (16 * (k % 2))) & 0xFFFFu;
    }
    const uint32_t block16 = position / 16;
    if (block16 % 16 != 0) {
        const uint32_t k = block16 - block16 / 16 - 1;
        rank += (CodeWord(tree, layout.level3Word + k / 4) >> (8 * (k % 4))) & 0xFFu;
    }
    return rank;
}

uint32_t TileTreeIndex::ChildBase(const TreeDescription& tree, uint32_t position)
{
    const uint32_t end = position + 1;
    const uint32_t groupStart = end & ~15u;
    const uint32_t partial = end % 16;
    uint32_t rank = RankBefore(tree, groupStart);
    // On a group boundary the directory has the whole count, and the code word at groupStart may
    // not exist.
    if (partial != 0)
        rank += partial - LeafCodesIn(CodeWord(tree, groupStart / 16), partial);
    return rank;
}

float TreeSplitValue(const TreeDescription& tree, uint32_t position, float boxMinimum, float boxMaximum)
{
    if (tree.splitValues != nullptr && position < tree.storedSplitCount)
        return ReadFloat(tree.splitValues, uint64_t{position} * 4);
    // Adding in double keeps two large floats from overflowing.
    return static_cast<float>((static_cast<double>(boxMinimum) + boxMaximum) * 0.5);
}

void WriteTreeCodes(const uint8_t* codes, uint32_t codeCount, uint32_t* words)
{
    const RankDirectoryLayout layout = RankDirectoryLayoutFor(codeCount);
    std::memset(words, 0, layout.totalWords * sizeof(uint32_t));
    for (uint32_t i = 0; i < codeCount; ++i)
        words[i / 16] |= (codes[i] & 3u) << (2 * (i % 16));
    uint32_t total = 0;
    uint32_t at65536 = 0;
    uint32_t at256 = 0;
    // Runs one past the last code so that a count ending on a boundary gets its entry: 16 codes
    // need one level 3 byte, written at i = 16.
    for (uint32_t i = 0; i <= codeCount; ++i) {
        if (i != 0 && i % 16 == 0) {
            const uint32_t block16 = i / 16;
            const uint32_t block256 = i / 256;
            if (i % 65536 == 0) {
                words[layout.codeWords + i / 65536 - 1] = total;
                at65536 = total;
                // Level 3 restarts here too, which keeps its counts at 240 or less.
                at256 = total;
            } else if (i % 256 == 0) {
                const uint32_t k = block256 - block256 / 256 - 1;
                words[layout.level2Word + k / 2] |= ((total - at65536) & 0xFFFFu) << (16 * (k % 2));
                at256 = total;
            } else {
                const uint32_t k = block16 - block16 / 16 - 1;
                words[layout.level3Word + k / 4] |= ((total - at256) & 0xFFu) << (8 * (k % 4));
            }
        }
        if (i < codeCount && (codes[i] & 3u) != TreeLeafCode)
            ++total;
    }
}

}  // namespace Visibility
