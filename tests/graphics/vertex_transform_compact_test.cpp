// The compact vertex transform: the packed order of the parts given, constant sources, the
// direction scale of the first column and the cursor left past the last vertex.

#include "graphics/vertex_transform_compact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Fills every byte that the kernel must leave alone, so a stray write shows as a changed value.
constexpr uint8_t Guard = 0xCD;

// The same output twice: as floats for comparing values, and as raw bytes for colour words and
// exact comparisons.
struct Written {
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
};

// Runs the kernel into a buffer of exactly count strides followed by guard bytes, checks the
// cursor and the guard, and answers what it wrote.
Written RunKernel(const Matrix4x4f& matrix, uint32_t count, const CompactVertexSources& sources)
{
    // With a count of 0 this is 0 and the buffer consists of guard bytes only, so the empty run is
    // checked for stray writes too.
    const uint32_t size = CompactVertexStride(sources) * count;
    std::vector<uint8_t> buffer(size + 16, Guard);
    uint8_t* cursor = buffer.data();
    // The kernel moves the cursor itself, which is why a separate variable is passed and not the
    // buffer's own pointer.
    TransformVerticesCompact(cursor, matrix, count, sources);
    EXPECT_EQ(cursor, buffer.data() + size) << "the cursor ends past the last vertex";
    for (size_t at = size; at < buffer.size(); ++at)
        EXPECT_EQ(buffer[at], Guard) << "written past the destination at " << at;
    Written written;
    written.bytes.assign(buffer.begin(), buffer.begin() + size);
    // Every part is a multiple of four bytes, so the division drops nothing.
    written.floats.resize(size / 4);
    // An empty vector may answer null from data(), and memcpy must not be given null even for zero
    // bytes.
    if (size != 0)
        std::memcpy(written.floats.data(), buffer.data(), size);
    return written;
}

// Directions lie along single axes and have length 1, and the other values are exact in binary, so
// the tests can compare floats with plain equality.
const float Positions[2][3] = {{1, 2, 3}, {-1, 0, 0.5f}};
const float Normals[2][3] = {{1, 0, 0}, {0, 0, 1}};
const uint32_t Color = 0xAABBCCDDu;
const float Uvs[2][2] = {{0.25f, 0.5f}, {0.75f, 1.0f}};
const float Tangents[2][4] = {{0, 1, 0, -1}, {1, 0, 0, 1}};

TEST(VertexTransformCompact, PartsArePackedInOrderEachFromItsOwnSource)
{
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 2, 2));
    // Row 0, column 3 is the move along x: position (1, 2, 3) becomes (2 + 10, 4, 6).
    matrix.Get(0, 3) = 10;
    CompactVertexSources sources;
    sources.positions = {Positions, 12};
    sources.normals = {Normals, 12};
    sources.colors = {&Color, 0};  // a stride of 0 repeats the word
    sources.texCoords0 = {Uvs, 8};
    sources.texCoords1 = {Uvs, 0};
    sources.tangents = {Tangents, 16};
    // 60 bytes, or 15 floats, per vertex; the offsets below all come from this number.
    ASSERT_EQ(CompactVertexStride(sources), 12u + 12 + 4 + 8 + 8 + 16);
    const Written w = RunKernel(matrix, 2, sources);
    uint32_t colors[2];
    // The colour follows position and normal, at byte 12 + 12 = 24 of each vertex. It is compared
    // as a word because its bits are not meant as a float.
    std::memcpy(&colors[0], w.bytes.data() + 24, 4);
    std::memcpy(&colors[1], w.bytes.data() + 60 + 24, 4);
    EXPECT_EQ(colors[0], Color);
    EXPECT_EQ(colors[1], Color);
    const std::vector<float>& f = w.floats;
    // Vertex 0: position through the matrix, unit normal and tangent under the uniform scale.
    EXPECT_EQ((std::vector<float>(f.begin(), f.begin() + 6)), (std::vector<float>{12, 4, 6, 1, 0, 0}));
    // Float 6 is the colour word, so the texture sets start at float 7 and the tangent at float
    // 11.
    EXPECT_EQ((std::vector<float>(f.begin() + 7, f.begin() + 11)), (std::vector<float>{0.25f, 0.5f, 0.25f, 0.5f}));
    EXPECT_EQ((std::vector<float>(f.begin() + 11, f.begin() + 15)), (std::vector<float>{0, 1, 0, -1}));
    // Vertex 1: its own position, normal, first set and tangent; the second set repeated.
    EXPECT_EQ((std::vector<float>(f.begin() + 15, f.begin() + 21)), (std::vector<float>{8, 0, 1, 0, 0, 1}));
    EXPECT_EQ((std::vector<float>(f.begin() + 22, f.begin() + 26)), (std::vector<float>{0.75f, 1.0f, 0.25f, 0.5f}));
    EXPECT_EQ((std::vector<float>(f.begin() + 26, f.begin() + 30)), (std::vector<float>{1, 0, 0, 1}));
}

TEST(VertexTransformCompact, EveryChoiceOfPartsPacksExactlyThoseParts)
{
    // Scale 2 and a move of (10, 0, 0): positions double and move, directions come back unit.
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(2, 2, 2));
    matrix.Get(0, 3) = 10;
    const float moved[2][3] = {{12, 4, 6}, {8, 0, 1}};
    // Five optional parts give 32 combinations. For example, 5 means normals and the first texture
    // set, a stride of 12 + 12 + 8 = 32 bytes.
    for (uint32_t parts = 0; parts < 32; ++parts) {
        SCOPED_TRACE(testing::Message() << "parts " << parts);
        CompactVertexSources sources;
        sources.positions = {Positions, 12};
        if ((parts & 1) != 0)
            sources.normals = {Normals, 12};
        if ((parts & 2) != 0)
            sources.colors = {&Color, 0};
        if ((parts & 4) != 0)
            sources.texCoords0 = {Uvs, 8};
        if ((parts & 8) != 0)
            sources.texCoords1 = {Uvs, 0};
        if ((parts & 16) != 0)
            sources.tangents = {Tangents, 16};
        // Built in the kernel's packing order: position, normal, colour, first set, second set,
        // tangent. Changing the order of the appends below would break each combination that holds
        // the swapped parts.
        std::vector<uint8_t> expected;
        const auto append = [&](const void* bytes, size_t size) {
            const auto* from = static_cast<const uint8_t*>(bytes);
            expected.insert(expected.end(), from, from + size);
        };
        for (int v = 0; v < 2; ++v) {
            append(moved[v], 12);
            if ((parts & 1) != 0)
                append(Normals[v], 12);
            if ((parts & 2) != 0)
                append(&Color, 4);
            if ((parts & 4) != 0)
                append(Uvs[v], 8);
            // The second set has a stride of 0, so vertex 1 repeats the first pair.
            if ((parts & 8) != 0)
                append(Uvs[0], 8);
            if ((parts & 16) != 0)
                append(Tangents[v], 16);
        }
        ASSERT_EQ(CompactVertexStride(sources) * 2, expected.size());
        EXPECT_EQ(RunKernel(matrix, 2, sources).bytes, expected);
    }
}

TEST(VertexTransformCompact, DirectionsAreDividedByTheFirstColumnsLengthUnlessItIsZero)
{
    struct Case {
        const char* what;
        Vector3f scale;
        std::vector<float> expected;  // position then normal of vertex 0
    };
    // Under scale (2, 4, 1) the first column has length 2, so normal (1, 0, 0) becomes (2, 0, 0)
    // and is divided back to (1, 0, 0). With a zero first column the division is skipped and the
    // normal ends as (0, 0, 0), not as NaN.
    const Case cases[] = {
        {"no scale", {1, 1, 1}, {1, 2, 3, 1, 0, 0}},
        {"non-uniform scale keeps the first column's length", {2, 4, 1}, {2, 8, 3, 1, 0, 0}},
        {"a zero first column divides by nothing", {0, 3, 1}, {0, 6, 3, 0, 0, 0}},
    };
    CompactVertexSources sources;
    sources.positions = {Positions, 12};
    sources.normals = {Normals, 12};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Matrix4x4f matrix;
        matrix.SetScale(c.scale);
        const Written w = RunKernel(matrix, 1, sources);
        EXPECT_EQ(w.floats, c.expected);
    }
    // y normal under scale (0, 3, 1): c = 1, so it is scaled by 3.
    Matrix4x4f flat;
    flat.SetScale(Vector3f(0, 3, 1));
    const float up[3] = {0, 1, 0};
    // Float 4 of the output is the normal's y, behind three position floats and the normal's x.
    sources.normals = {up, 0};
    EXPECT_EQ(RunKernel(flat, 1, sources).floats[4], 3.0f);
}

TEST(VertexTransformCompact, PositionsAloneAndNothingWithoutThem)
{
    CompactVertexSources sources;
    sources.positions = {Positions, 12};
    EXPECT_EQ(CompactVertexStride(sources), 12u);
    // A default matrix leaves the positions as they are.
    EXPECT_EQ(RunKernel(Matrix4x4f{}, 2, sources).floats, (std::vector<float>{1, 2, 3, -1, 0, 0.5f}));
    EXPECT_TRUE(RunKernel(Matrix4x4f{}, 0, sources).floats.empty());
    // Without positions nothing is packed, even with a colour source and a count of 3. One byte is
    // enough as the destination because neither it nor the cursor may change.
    CompactVertexSources none;
    none.colors = {&Color, 0};
    uint8_t byte = Guard;
    uint8_t* cursor = &byte;
    TransformVerticesCompact(cursor, Matrix4x4f{}, 3, none);
    EXPECT_EQ(cursor, &byte);
    EXPECT_EQ(byte, Guard);
}

}  // namespace
