/*
 * Compares the shuffling byte reversal of a vertex stream with a plain loop that moves one byte at
 * a time. Both are driven by the same table, which gives for each byte of a vertex the byte it is
 * taken from. The shuffle may stop early and return how many vertices it finished, so the tests
 * check the finished part against the loop and the remainder against the input.
 */
#include "graphics/mesh/vertex_byte_swap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The same reversal one byte at a time: byte b of each vertex takes byte sourceOf[b].
std::vector<uint8_t> Reversed(const std::vector<uint8_t>& bytes, uint32_t stride, const std::vector<uint8_t>& sourceOf)
{
    // Reads from the input and writes to a separate buffer, so no byte is overwritten before it
    // has been used.
    std::vector<uint8_t> out(bytes.size());
    for (size_t vertex = 0; vertex < bytes.size() / stride; ++vertex)
        for (uint32_t byte = 0; byte < stride; ++byte)
            out[vertex * stride + byte] = bytes[vertex * stride + sourceOf[byte]];
    return out;
}

// sourceOf for a vertex of 4-byte components at the given offsets, the other bytes kept.
std::vector<uint8_t> WordsAt(uint32_t stride, std::initializer_list<uint32_t> offsets)
{
    std::vector<uint8_t> sourceOf(stride);
    // Begins as the identity, so bytes outside the listed words stay in place. A word at offset 4
    // then gets the entries 7, 6, 5, 4.
    for (uint32_t byte = 0; byte < stride; ++byte)
        sourceOf[byte] = uint8_t(byte);
    for (uint32_t offset : offsets)
        for (uint32_t byte = 0; byte < 4; ++byte)
            sourceOf[offset + byte] = uint8_t(offset + 3 - byte);
    return sourceOf;
}

TEST(VertexByteSwapTest, ShuffledVerticesMatchTheByteByByteReversalAndTheRestIsLeftToTheCaller)
{
    struct Case {
        const char* what;
        uint32_t stride;
        std::vector<uint8_t> sourceOf;
        uint32_t vertexCount;
    };
    // The 60-byte offsets skip 24, where the colour bytes are. Sixteen-byte blocks line up with
    // such vertices again after 240 bytes, or four vertices, so three are less than one repeat.
    const std::vector<Case> cases = {
        {"16-bit indices", 2, {1, 0}, 37},
        {"Float x3 positions", 12, WordsAt(12, {0, 4, 8}), 9},
        {"positions, normals, colour bytes, two texture sets, tangents", 60,
         WordsAt(60, {0, 4, 8, 12, 16, 20, 28, 32, 36, 40, 44, 48, 52, 56}), 11},
        {"fewer vertices than one repeat of the pattern", 60, WordsAt(60, {0}), 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(size_t(c.stride) * c.vertexCount);
        // As 13 is odd, values repeat only after 256 bytes, so a byte taken from the wrong place
        // nearby is noticed.
        for (size_t index = 0; index < bytes.size(); ++index)
            bytes[index] = uint8_t(index * 13 + 5);
        const std::vector<uint8_t> expected = Reversed(bytes, c.stride, c.sourceOf);
        std::vector<uint8_t> actual = bytes;
        const uint32_t done = ReverseStreamWithShuffle(actual.data(), c.stride, c.vertexCount, c.sourceOf.data());
        ASSERT_LE(done, c.vertexCount) << c.what;
        const size_t doneBytes = size_t(done) * c.stride;
        EXPECT_TRUE(std::equal(actual.begin(), actual.begin() + doneBytes, expected.begin())) << c.what;
        // The caller finishes the remaining vertices itself, so one that was already reversed here
        // would be turned back.
        EXPECT_TRUE(std::equal(actual.begin() + doneBytes, actual.end(), bytes.begin() + doneBytes))
            << c.what << ": the vertices it leaves are untouched";
    }
}

TEST(VertexByteSwapTest, AComponentAcrossASixteenByteBoundaryLeavesEverythingToTheCaller)
{
    // A 4-byte component at byte 14 of a 20-byte vertex crosses the first 16-byte boundary.
    std::vector<uint8_t> sourceOf = WordsAt(20, {14});
    // The word covers bytes 14 to 17, so no single 16-byte shuffle holds it whole. The return
    // value 0 leaves all eight vertices to the caller.
    std::vector<uint8_t> bytes(20 * 8, 7);
    EXPECT_EQ(ReverseStreamWithShuffle(bytes.data(), 20, 8, sourceOf.data()), 0u);
}

}  // namespace
