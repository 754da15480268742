// The seeds of the skinned mesh renderer's fuzz target: a written renderer with bones, weights
// and stored bounds under the native, the swapped and the by-name read, and a truncated one. The
// test checks that the native seed reads its renderer back; with ENGINE_WRITE_FUZZ_SEEDS set to
// a folder (fuzz/skinned_mesh_renderer_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/renderers/skinned_mesh_renderer.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

class SkinnedMeshRendererSeedsTest : public RenderTest {};

void WriteSeed(const char* name, uint8_t options, const std::vector<uint8_t>& stream)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::vector<uint8_t> bytes{options};
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(SkinnedMeshRendererSeedsTest, TheNativeSeedReadsItsRendererBack)
{
    auto* renderer = Produce<SkinnedMeshRenderer>();
    renderer->Reset();
    const ObjectRef bones[3] = {{2}, {0}, {-4}};
    renderer->SetBones(bones, 3);
    renderer->blendShapeWeights.PushBack(50.0f);
    renderer->blendShapeWeights.PushBack(150.0f);
    renderer->SetQuality(4);
    renderer->SetLocalBounds(AABB(Vector3f(0, 1, 0), Vector3f(2, 2, 2)));
    BoundWriter writer(0);
    renderer->TransferWrite(writer.transfer);
    const std::vector<uint8_t> bytes = writer.Complete();

    auto* read = Produce<SkinnedMeshRenderer>();
    {
        BoundReader reader(bytes, 0, LabelCoreRecords);
        read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), bytes.size());
    }
    EXPECT_EQ(read->GetBones().Size(), 3u);
    EXPECT_EQ(read->GetBlendShapeWeights().Size(), 2u);
    EXPECT_EQ(read->GetQuality(), 4);

    WriteSeed("renderer_native", 0x00, bytes);
    WriteSeed("renderer_swapped", 0x01, bytes);
    WriteSeed("renderer_by_name", 0x02, bytes);
    WriteSeed("renderer_by_name_swapped", 0x82, bytes);
    WriteSeed("renderer_truncated", 0x00, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
}

}  // namespace
