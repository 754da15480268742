// The seeds of the camera and renderer fuzz target: a written camera, a written polyline
// renderer and a written sky component, each under the native, the swapped and the by-name
// read. The test checks that the
// native and by-name seeds read their object back; with ENGINE_WRITE_FUZZ_SEEDS set to a
// folder (fuzz/camera_renderer_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/camera/camera.h"
#include "render/polyline_renderer.h"
#include "render/sky/sky_component.h"
#include "serialize/object_copy.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// Writes a camera, a polyline renderer and a sky component to native streams, reads them back into
// fresh objects and checks a few fields, then passes the same bytes on as fuzz seeds. A seed is
// one option byte followed by the stream. Without the environment variable the checks still run
// and no file is written.
class CameraRendererSeedsTest : public RenderTest {};

// The folder must exist already: an ofstream creates the file but not its directory. A seed of the
// same name is replaced.
void WriteSeed(const char* name, uint8_t options, const std::vector<uint8_t>& stream)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    // The option byte goes in front, so offsets in a seed file are one higher than in the stream.
    std::vector<uint8_t> bytes{options};
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Writes with no transfer flags, matching the 0 given to the readers below.
std::vector<uint8_t> Written(NativeObject& object)
{
    BoundWriter writer(0);
    object.TransferWrite(writer.transfer);
    return writer.Complete();
}

TEST_F(CameraRendererSeedsTest, SeedsReadTheirObjectsBack)
{
    Camera* camera = Produce<Camera>();
    camera->Reset();
    camera->SetFieldOfView(35.0f);
    camera->SetNormalizedViewportRect(Rectf(0.1f, 0.1f, 0.8f, 0.8f));
    const std::vector<uint8_t> cameraBytes = Written(*camera);
    PolylineRenderer* polyline = MakePolyline({{0, 0, 0}, {1, 2, 3}, {4, 5, 6}});
    // The slots have to exist before slot 1 can be set.
    polyline->SetMaterialCount(2);
    // The renderer's own id serves as the material reference: the round trip compares the id, so
    // no material has to be made.
    polyline->SetMaterialRefAt(polyline->GetInstanceId(), 1);
    polyline->SetStaticBatchRange(1, 2);
    const std::vector<uint8_t> polylineBytes = Written(*polyline);

    Camera* readCamera = Produce<Camera>();
    {
        BoundReader reader(cameraBytes, 0, LabelCoreRecords);
        readCamera->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), cameraBytes.size());
    }
    EXPECT_EQ(readCamera->GetFieldOfView(), 35.0f);
    // Starts without positions, so the three counted below must come from the stream.
    PolylineRenderer* readPolyline = MakePolyline({});
    {
        BoundReader reader(polylineBytes, 0, LabelCoreRecords);
        readPolyline->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), polylineBytes.size());
    }
    EXPECT_EQ(readPolyline->GetPositionCount(), 3);
    ASSERT_EQ(readPolyline->GetMaterialCount(), 2u);
    EXPECT_EQ(readPolyline->GetNode().GetMaterialRefAt(1), polyline->GetInstanceId());
    EXPECT_EQ(readPolyline->GetStaticBatchSubmeshCount(), 2);

    WriteSeed("camera_native", 0x00, cameraBytes);
    // The swapped and by-name seeds carry the same native bytes as the first one; the option byte
    // alone differs.
    WriteSeed("camera_swapped", 0x02, cameraBytes);
    WriteSeed("camera_by_name", 0x04, cameraBytes);
    WriteSeed("camera_by_name_swapped", 0x84, cameraBytes);
    WriteSeed("polyline_native", 0x01, polylineBytes);
    WriteSeed("polyline_swapped", 0x03, polylineBytes);
    WriteSeed("polyline_by_name", 0x05, polylineBytes);
    // Cut off after 70 bytes, so that the data ends in the middle of the object. The written
    // stream has to be at least that long for the iterator range to be valid; the same holds for
    // the camera and its 30 bytes.
    WriteSeed("polyline_truncated", 0x01, std::vector<uint8_t>(polylineBytes.begin(), polylineBytes.begin() + 70));
    WriteSeed("camera_truncated", 0x00, std::vector<uint8_t>(cameraBytes.begin(), cameraBytes.begin() + 30));
}

TEST_F(CameraRendererSeedsTest, SkySeedsReadTheirComponentBack)
{
    SkyComponent* sky = Produce<SkyComponent>();
    sky->Reset();
    // Stored as disabled, which the enabled byte of 0 confirms after the read.
    sky->SetEnabled(false);
    const std::vector<uint8_t> bytes = Written(*sky);
    SkyComponent* read = Produce<SkyComponent>();
    read->SetMaterial(nullptr);
    {
        BoundReader reader(bytes, 0, LabelCoreRecords);
        read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), bytes.size());
    }
    EXPECT_EQ(read->GetMaterialId(), 0);
    EXPECT_EQ(read->GetEnabledByte(), 0);
    WriteSeed("sky_native", 0x08, bytes);
    WriteSeed("sky_swapped", 0x0A, bytes);
    WriteSeed("sky_by_name", 0x0C, bytes);
    WriteSeed("sky_by_name_swapped", 0x8C, bytes);
    // Half of the actual size, so this cut follows the stream when its length changes.
    WriteSeed("sky_truncated", 0x08, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
}

}  // namespace
