// The seed corpus of fuzz/mesh_fuzz.cpp: each seed is read here the way the target reads it,
// so a seed that stops exercising its path fails. With ENGINE_WRITE_FUZZ_SEEDS set to a folder,
// the seeds are written there (options byte first).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/graphics/mesh/mesh_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class MeshFuzzSeedsTest : public MeshStoredTest {
protected:
    // Three vertices of Position, Normal and Color, one triangle.
    Mesh* Model(uint8_t compressionLevel)
    {
        Mesh* mesh = MakeMesh();
        mesh->SetName("seed");
        SetLayout(*mesh,
                  {{VertexChannel::Position, VertexChannelFormat::Float32, 3},
                   {VertexChannel::Normal, VertexChannelFormat::Float32, 3},
                   {VertexChannel::Color, VertexChannelFormat::UNorm8, 4}},
                  3);
        FillFloats(*mesh, VertexChannel::Position, 0.0f);
        const uint16_t indices[] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
        mesh->compressionLevel = compressionLevel;
        return mesh;
    }
    // The stream of the mesh with the word or byte of the leaf at path replaced.
    static std::vector<uint8_t> Patched(Mesh& mesh, const std::string& path, uint32_t value)
    {
        std::vector<uint8_t> bytes = Write(mesh);
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(mesh, tree, 0);
        bool found = false;
        StoredFormWalk::ForEachLeaf(tree, bytes, [&](const StoredFormWalk::Leaf& leaf) {
            if (leaf.path != path || found)
                return;
            found = true;
            std::memcpy(bytes.data() + leaf.offset, &value, leaf.size);
        });
        EXPECT_TRUE(found) << path;
        return bytes;
    }
    // The stream with a vertex byte count of 20 and only those 20 bytes, where the layout needs
    // more.
    static std::vector<uint8_t> ShortDataBlock(Mesh& mesh)
    {
        std::vector<uint8_t> bytes = Write(mesh);
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(mesh, tree, 0);
        uint32_t at = 0;
        StoredFormWalk::ForEachLeaf(tree, bytes, [&](const StoredFormWalk::Leaf& leaf) {
            if (leaf.path == "vertexData.count")
                at = leaf.offset;
        });
        EXPECT_NE(at, 0u);
        uint32_t count = 0;
        std::memcpy(&count, bytes.data() + at, 4);
        const uint32_t kept = 20;
        std::memcpy(bytes.data() + at, &kept, 4);
        const uint32_t aligned = (count + 3) / 4 * 4;
        bytes.erase(bytes.begin() + at + 4 + kept, bytes.begin() + at + 4 + aligned);
        return bytes;
    }
    std::vector<uint8_t> Swapped(Mesh& mesh)
    {
        if (mesh.compressionLevel == 0)
            return WriteOtherByteOrder(mesh);
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(mesh, tree, 0);
        return StoredFormWalk::Swapped(tree, Write(mesh));
    }
};

}  // namespace

TEST_F(MeshFuzzSeedsTest, SeedsReadAsTheirPathsExpect)
{
    struct SeedCase {
        const char* name;
        uint8_t options;
        std::vector<uint8_t> image;
        uint32_t vertexCount;  // after the read
        const char* report;    // a report the read gives, or null for none
        uint32_t reportCount;  // every report: a refused vertex block also refuses the indices
    };
    Mesh* raw = Model(0);
    Mesh* packed = Model(2);
    Mesh* beyond = Model(0);
    beyond->sharedData->subMeshes[0].indexCount = 4;
    Mesh* blendShape = Model(0);
    BlendShapeVertex vertex;
    vertex.vertexIndex = 3;
    blendShape->blendShapes.deltaVertices.PushBack(vertex);
    blendShape->blendShapes.frames.PushBack(BlendShapeFrame{0, 1, 0, 0});
    blendShape->blendShapes.frameWeights.PushBack(100.0f);

    // The version-5 layout of the fuzz target's second tree: name, compression level, align,
    // four positions and three normals.
    StoredFormWriter version5("Mesh", 5, LabelTempThread);
    version5.Text("name", "old");
    version5.Scalar("compressionLevel", CommonString::UInt8, "\0", 1);
    version5.Align();
    for (const auto& [array, count] : {std::pair{"positions", 4u}, std::pair{"normals", 3u}}) {
        version5.Sequence(array, CommonString::Vector, count, [](StoredFormWriter& writer, uint32_t index) {
            writer.Begin(CommonString::Data, "Vector3f");
            writer.Float("x", float(index));
            writer.Float("y", 1.0f);
            writer.Float("z", 0.0f);
            writer.End();
        });
    }
    version5.Finish();
    std::vector<uint8_t> version5Bytes(version5.bytes.begin(), version5.bytes.begin() + version5.size);

    const std::vector<SeedCase> seeds = {
        {"raw_native", 0, Write(*raw), 3, nullptr, 0},
        {"raw_swapped", 1, Swapped(*raw), 3, nullptr, 0},
        {"packed_native", 0, Write(*packed), 3, nullptr, 0},
        {"packed_swapped", 1, Swapped(*packed), 3, nullptr, 0},
        {"version5_by_name", 3, version5Bytes, 4, nullptr, 0},
        {"stream_byte_4", 0, Patched(*raw, "vertexData.channels[1].stream", 4), 0, "channel stream", 2},
        {"short_data_block", 0, ShortDataBlock(*raw), 0, "byte count below", 2},
        {"submesh_beyond_index_bytes", 0, Write(*beyond), 3, "index range", 1},
        {"blend_shape_vertex_index_at_count", 0, Write(*blendShape), 3, "blend-shape vertex", 1},
        {"normal_signs_short", 0, Patched(*packed, "packedMesh.normalSigns.itemCount", 2), 0, "inconsistent", 2},
    };

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const SeedCase& seed : seeds) {
        SCOPED_TRACE(seed.name);
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(seed.image.data()), std::streamsize(seed.image.size()));
        }
        Mesh* mesh = MakeMesh();
        ReportCapture reports;
        if ((seed.options & 0x7F) % 4 == 3) {
            TransferTestSupport::StoredByName context(version5.tree, seed.image, uint32_t(seed.image.size()), 0,
                                                      Label51);
            context.Read(*mesh);
        } else {
            Read(*mesh, seed.image, (seed.options & 0x7F) % 4 == 1);
        }
        EXPECT_EQ(mesh->GetVertexCount(), seed.vertexCount);
        if (seed.report != nullptr) {
            EXPECT_EQ(reports.CountContaining({seed.report}), 1u);
            EXPECT_EQ(reports.Count(), seed.reportCount);
        } else {
            EXPECT_EQ(reports.Count(), 0u);
        }
    }
}
