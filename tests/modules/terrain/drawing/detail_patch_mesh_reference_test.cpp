// The generator's meshes against the instance-by-instance reference build, byte for byte, over
// random terrains, detail grids, prototypes, densities, factors and colour orders.

#include "modules/terrain/drawing/detail_patch_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "modules/terrain/data/heightmap.h"
#include "objects/load_mode.h"
#include "tests/modules/terrain/drawing/detail_drawing_fixture.h"
#include "tests/modules/terrain/drawing/detail_patch_mesh_reference.h"
#include "tests/support/report_capture.h"

namespace {

// Runs the generator and the reference build over the same random scene and compares the two
// meshes bit by bit. For each seed the test makes the terrain, the detail grid, the prototypes and
// then the densities, in that order, since each step reads sizes set by an earlier one. Both
// builds then see the same database, heightmap, factor and colour order, so a difference can only
// come from the mesh building. Meshes go through Keep, which leaves them in built until the seed
// ends, or until TearDown when an assertion cuts the test short.
class DetailPatchMeshReferenceTest : public DetailDrawingTest {
protected:
    void TearDown() override
    {
        // Holds what the last seed left behind when the test returned early; after a full run the
        // list is already empty.
        for (Mesh* mesh : built)
            NativeObject::Destroy(mesh);
        DetailDrawingTest::TearDown();
    }

    // Takes over the mesh before it is filled or checked, so an assertion that returns early does
    // not lose it. A null from CreatePatchMesh is stored as well.
    Mesh* Keep(Mesh* mesh)
    {
        built.push_back(mesh);
        return mesh;
    }

    // A heightmap of random resolution and size: a slope, a bump and noise, with some samples
    // at the ends of the range.
    void RandomTerrain(std::mt19937& random)
    {
        const int32_t resolutions[] = {17, 33, 65};
        const int32_t samples = resolutions[random() % 3];
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        data->heightmap.SetResolution(samples);
        data->heightmap.SetSize(Vector3f(8.0f + 200.0f * unit(random), 0.5f + 60.0f * unit(random),
                                         8.0f + 200.0f * unit(random)));
        std::vector<float> heights(size_t(samples) * size_t(samples));
        const float slope = unit(random);
        for (int32_t z = 0; z < samples; ++z)
            for (int32_t x = 0; x < samples; ++x) {
                // The slope term stays below 1, but the noise can lift the sum past it: with 65
                // samples and a slope near 1 the far corner gives 128 / 130 + 0.3, about 1.28.
                const float h = slope * float(x + z) / float(2 * samples) + 0.3f * unit(random);
                // About one sample in 17 becomes exactly 0 or 1, which makes cliffs between
                // neighbouring samples.
                heights[size_t(z) * size_t(samples) + size_t(x)] = random() % 17 == 0 ? float(random() % 2) : h;
            }
        data->heightmap.SetHeights(0, 0, samples, samples, heights.data(), false);
    }

    // A mesh of 3 to 40 vertices, with normals or without, whose triangles may leave a vertex
    // out.
    static Mesh* RandomMesh(std::mt19937& random)
    {
        std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
        const uint32_t count = 3 + random() % 38;
        std::vector<Vector3f> positions(count), normals(count);
        std::vector<float> uvs(2 * size_t(count));
        for (uint32_t v = 0; v < count; ++v) {
            positions[v] = Vector3f(coordinate(random), coordinate(random), coordinate(random));
            // The shift by 2.5 keeps y between 0.5 and 4.5, so the vector never has zero length
            // and can always be normalised.
            normals[v] = Normalize(Vector3f(coordinate(random), coordinate(random) + 2.5f, coordinate(random)));
            uvs[2 * v] = coordinate(random);
            uvs[2 * v + 1] = coordinate(random);
        }
        Mesh* mesh = Produce<Mesh>();
        EXPECT_TRUE(mesh->SetVertices(positions.data(), count));
        // Half of the meshes carry no normals, so the builds also meet a prototype that lacks
        // them.
        if (random() % 2 == 0) {
            EXPECT_TRUE(mesh->SetNormals(normals.data(), count));
        }
        EXPECT_TRUE(mesh->SetUVs(0, uvs.data(), 2, count));
        const bool leaveOneOut = random() % 4 == 0;
        std::vector<uint16_t> indices;
        // The bound is drawn again on each pass, so there are 1 to 20 triangles, with short lists
        // the likelier ones. When a vertex is to be left out, the indices stop at count - 2 and
        // the last vertex stays unused.
        for (uint32_t t = 0; t < 1 + random() % 20; ++t)
            for (int corner = 0; corner < 3; ++corner)
                indices.push_back(uint16_t(random() % (leaveOneOut ? count - 1 : count)));
        // Names each vertex once more, so that none is unused in this case.
        if (!leaveOneOut)
            for (uint32_t v = 0; v < count; ++v)
                indices.push_back(uint16_t(v));
        // The list above can end inside a triangle: 2 triangles and 5 vertices give 11 indices,
        // and one 0 makes it 12.
        while (indices.size() % 3 != 0)
            indices.push_back(0);
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, MeshTopology::Triangles,
                                     Mesh::SetIndicesOptions::Indices16));
        return mesh;
    }

    // A camera-facing prototype is always a quad, while the two other modes take a quad texture
    // one time in three and a mesh otherwise. Minimum and maximum sizes are drawn independently,
    // so a maximum may lie below its minimum, and both builds must treat that alike.
    DetailPrototype RandomPrototype(std::mt19937& random)
    {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const DetailRenderMode mode = DetailRenderMode(random() % 3);
        DetailPrototype prototype =
            mode == DetailRenderMode::CameraFacingQuad || random() % 3 == 0 ? QuadPrototype(mode)
                                                                              : MeshPrototype(RandomMesh(random), mode);
        prototype.minWidth = 0.1f + 3.0f * unit(random);
        prototype.maxWidth = random() % 5 == 0 ? prototype.minWidth : 0.1f + 3.0f * unit(random);
        prototype.minHeight = 0.1f + 3.0f * unit(random);
        prototype.maxHeight = 0.1f + 3.0f * unit(random);
        // Includes a negative spread and zero; the factor of 0.5 to 1.5 varies the others but
        // leaves zero as it is.
        const float spreads[] = {0.1f, 0.013f, 1.7f, 37.0f, -0.4f, 0.0f};
        prototype.noiseSpread = spreads[random() % 6] * (0.5f + unit(random));
        prototype.noiseHighColor = ColorRGBAf(unit(random), unit(random), unit(random), unit(random));
        // Alpha can reach 1.5, past the range a colour byte can hold.
        prototype.noiseLowColor = ColorRGBAf(unit(random), unit(random), unit(random), 1.5f * unit(random));
        return prototype;
    }

    // Rectangles of random densities for each prototype; now and then a block of the largest
    // density, which reaches the vertex limit.
    void RandomDensities(std::mt19937& random, int32_t prototypes)
    {
        const int32_t cells = details().PatchCount() * details().PatchResolution();
        for (int32_t fill = 0; fill < 6; ++fill) {
            const int32_t prototype = int32_t(random() % uint32_t(prototypes));
            const int32_t x = int32_t(random() % uint32_t(cells)), y = int32_t(random() % uint32_t(cells));
            // The width is at most cells - x, and the height likewise, so a rectangle never leaves
            // the grid: with 72 cells and x = 70 it is 1 or 2 wide.
            const int32_t width = 1 + int32_t(random() % uint32_t(cells - x));
            const int32_t height = 1 + int32_t(random() % uint32_t(cells - y));
            std::vector<int32_t> values(size_t(width) * size_t(height));
            for (int32_t& value : values)
                value = random() % 9 == 0 ? 0 : int32_t(random() % 40);
            if (random() % 6 == 0)
                std::fill(values.begin(), values.end(), 255);
            details().SetDensities(x, y, width, height, prototype, values.data());
        }
    }

    // A mesh made as CreatePatchMesh makes one, filled by the reference build.
    Mesh* ReferenceMesh(int32_t px, int32_t pz, DetailRenderMode mode, float factor)
    {
        // The counted geometry is the capacity the reference may fill. An empty count returns
        // null, which the test expects CreatePatchMesh to match.
        const DetailPatchGeometry geometry = DetailPatchMesh::CountPatchGeometry(details(), px, pz, mode, factor);
        if (geometry.vertices == 0 || geometry.indices == 0)
            return nullptr;
        Mesh* mesh = Keep(Produce<Mesh>());
        mesh->Reset();
        mesh->OnLoaded(LoadMode::MadeByCode);
        DetailPatchMeshReference::BuildMesh(*mesh, details(), data->heightmap, px, pz, data->heightmap.GetSize(), mode,
                                            factor, geometry);
        return mesh;
    }

    // Compares bits, not values: 0.0f and -0.0f count as different, which a float comparison would
    // let pass.
    static bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

    // Every vertex byte, every index, the submesh record, both bounds and the flags.
    static void ExpectSameMesh(const Mesh& built, const Mesh& reference, const std::string& where)
    {
        // The sizes are asserted before any bytes are compared, because memcmp reads the same
        // length from both meshes. A failed assertion leaves this function only; the test goes on
        // with the next mode.
        ASSERT_EQ(built.GetVertexCount(), reference.GetVertexCount()) << where;
        ASSERT_EQ(built.GetChannelMask(), reference.GetChannelMask()) << where;
        const VertexData& a = built.GetVertexData();
        const VertexData& b = reference.GetVertexData();
        ASSERT_EQ(a.dataSize, b.dataSize) << where;
        if (!SameBytes(a.data, b.data, a.dataSize)) {
            uint32_t first = 0;
            // Needs no end check, since the buffers are known to differ somewhere within dataSize.
            while (a.data[first] == b.data[first])
                ++first;
            ADD_FAILURE() << where << ": vertex bytes differ from byte " << first << " (vertex "
                          << first / a.bytesPerVertex << ", byte " << first % a.bytesPerVertex << ")";
        }
        const SubMesh& sa = built.GetSubMesh(0);
        const SubMesh& sb = reference.GetSubMesh(0);
        ASSERT_EQ(sa.indexCount, sb.indexCount) << where;
        // Two bytes an index, as the patch meshes use 16-bit indices.
        EXPECT_TRUE(SameBytes(built.GetSubMeshIndexData(0), reference.GetSubMeshIndexData(0), size_t(sa.indexCount) * 2))
            << where << ": indices differ";
        EXPECT_EQ(sa.firstVertex, sb.firstVertex) << where;
        EXPECT_EQ(sa.vertexCount, sb.vertexCount) << where;
        EXPECT_EQ(sa.topology, sb.topology) << where;
        EXPECT_TRUE(SameBytes(&sa.localAABB, &sb.localAABB, sizeof(AABB))) << where << ": submesh bounds differ";
        EXPECT_TRUE(SameBytes(&built.GetBounds(), &reference.GetBounds(), sizeof(AABB))) << where << ": bounds differ";
        EXPECT_EQ(built.GetFlags(), reference.GetFlags()) << where;
    }

    std::vector<Mesh*> built;
};

TEST_F(DetailPatchMeshReferenceTest, EveryVertexIndexAndBoundMatchesTheInstanceByInstanceBuild)
{
    ReportCapture reports;  // the vertex limit warns
    const float factors[] = {1.0f, 0.5f, 0.37f, 1.3f, 0.91f};
    const int32_t patchCounts[] = {1, 2, 3};
    const int32_t patchResolutions[] = {4, 8, 13, 16, 24};
    // Counts the pairs really compared. Without it the test would pass even if both builds
    // returned null everywhere.
    int32_t compared = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        // A fresh generator for each seed keeps its draws independent of the seeds before it, so a
        // seed named in a failure can be run alone.
        std::mt19937 random(seed);
        RandomTerrain(random);
        details().SetResolution(patchCounts[random() % 3], patchResolutions[random() % 5]);
        const int32_t prototypeCount = 1 + int32_t(random() % 4);
        std::vector<DetailPrototype> prototypes;
        for (int32_t p = 0; p < prototypeCount; ++p)
            prototypes.push_back(RandomPrototype(random));
        details().SetPrototypes(prototypes.data(), uint32_t(prototypes.size()));
        // Comes after SetResolution and SetPrototypes: the rectangles are drawn from the grid's
        // size and the layers from the prototype count.
        RandomDensities(random, prototypeCount);
        // Set before either build, so that both write their colours in the same byte order.
        GetGraphicsCaps().needsSwappedVertexColors = uint8_t(random() % 2);
        const float factor = factors[random() % 5];
        for (int32_t pz = 0; pz < details().PatchCount(); ++pz)
            for (int32_t px = 0; px < details().PatchCount(); ++px)
                for (int32_t mode = 0; mode < 3; ++mode) {
                    const std::string where = "seed " + std::to_string(seed) + ", patch (" + std::to_string(px) +
                                              ", " + std::to_string(pz) + "), mode " + std::to_string(mode);
                    Mesh* reference = ReferenceMesh(px, pz, DetailRenderMode(mode), factor);
                    Mesh* mesh = Keep(DetailPatchMesh::CreatePatchMesh(details(), data->heightmap, px, pz,
                                                                       data->heightmap.GetSize(),
                                                                       DetailRenderMode(mode), factor));
                    // Either both builds have something to draw or neither has.
                    ASSERT_EQ(mesh == nullptr, reference == nullptr) << where;
                    if (mesh == nullptr)
                        continue;
                    ExpectSameMesh(*mesh, *reference, where);
                    ++compared;
                }
        for (Mesh* mesh : built)
            NativeObject::Destroy(mesh);
        // Without this, the next seed or TearDown would destroy the same meshes a second time.
        built.clear();
    }
    // The set-ups reach every mode many times over.
    EXPECT_GT(compared, 60);
}

}  // namespace
