// The seeds of the lighting assets' fuzz target: an options byte and a stored asset made by the
// class's own write (in this machine's byte order, and swapped for the byte-swapped reads). The
// test reads each seed as the target does and checks what it must give; with
// ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/lighting_assets_corpus) it also writes them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/object_read_fuzz.h"
#include "render/lighting/light_probe_data.h"
#include "render/lighting/light_probe_volume.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/visibility_data.h"
#include "render/lighting/visibility_settings.h"
#include "serialize/object_copy.h"
#include "tests/render/lighting/probe_mesh_builder.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/support/report_capture.h"

namespace {

struct Seed {
    std::string name;
    // The low values select the class and the kind of read, in groups of three: native, swapped,
    // by name. Bit 0x80 marks the data of a by-name read as swapped, so 0x82 is option 2 with
    // swapped bytes.
    uint8_t options;
    std::vector<uint8_t> bytes;
    // The visibility seeds put a renderer count here, and the probe volume seeds the refresh mode.
    // A 0 marks a seed whose read must fail or fall short.
    int32_t probeCount;  // what the read holds: the probe count, or the settings' processor share
};

void WriteSeed(const Seed& seed)
{
    // Without the variable the tests only read the seeds back and leave the disk alone. The folder
    // must already exist, since opening a file does not create one.
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
    // The options byte goes first and the stored object follows with nothing in between, which is
    // the layout the file comment gives for the fuzz target's input.
    file.put(char(seed.options));
    file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
}

class LightingAssetsFuzzSeedsTest : public RenderTest {
protected:
    template <class T>
    static std::vector<uint8_t> Write(T& object)
    {
        // The bytes are copied out of the temporary buffer into a vector, so that the tests can
        // keep them, cut them short or damage them.
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
};

TEST_F(LightingAssetsFuzzSeedsTest, ProbeDataSeedsReadBackInTheirContexts)
{
    LightProbeData* grid = Produce<LightProbeData>();
    LightProbeMesh mesh = ProbeMeshBuilder::JitteredGrid(3, 0.2f, 5);
    Hash128 hash;
    hash.bytes[0] = 9;
    // A single set covers the whole mesh, from probe 0 to the probe count, and the map below leads
    // its hash to index 0.
    mesh.probeSets.PushBack({hash, 0, mesh.ProbeCount()});
    mesh.setIndexMap.PushBack({hash, 0});
    DynamicArray<SphericalHarmonicsL2> coefficients(LabelTempThread);
    coefficients.ResizeZeroFilled(uint32_t(mesh.ProbeCount()), LabelTempThread);
    DynamicArray<ProbeOcclusionRecord> occlusion(LabelTempThread);
    for (int32_t probe = 0; probe < mesh.ProbeCount(); ++probe)
        occlusion.PushBack({probe % 3, 0.5f});
    // The count is saved here because the mesh is moved into the asset on the next line and can no
    // longer be asked.
    const int32_t probes = mesh.ProbeCount();
    grid->SetMesh(std::move(mesh), std::move(coefficients), std::move(occlusion));
    // Stops the test if the asset did not take the mesh. Seeds written from an empty asset would
    // no longer exercise the probe reads.
    ASSERT_EQ(grid->GetProbeCount(), probes);

    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*grid, tree, 0);
    const std::vector<uint8_t> bytes = Write(*grid);
    // Swapping needs the field tree, because the bytes have to be reversed value by value and only
    // the tree knows how wide each stored value is.
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, bytes);
    LightProbeData* empty = Produce<LightProbeData>();
    const std::vector<uint8_t> emptyBytes = Write(*empty);
    std::vector<uint8_t> broken = bytes;
    broken[8] = 0xFF;  // the first cell's first probe far past the probes
    // Cuts the last 40 bytes, so the read runs out of data. Like the bad index, this must leave an
    // asset with no probes and not a partly filled one.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 40);

    std::vector<Seed> seeds = {
        {"probes_grid_native", 0, bytes, probes},
        {"probes_grid_swapped", 1, swapped, probes},
        {"probes_grid_by_name", 2, bytes, probes},
        {"probes_grid_by_name_swapped", 0x82, swapped, probes},
        {"probes_empty_native", 0, emptyBytes, 0},
        {"probes_bad_index_native", 0, broken, 0},
        {"probes_truncated_native", 0, truncated, 0},
    };
    // Holds the reports raised by the damaged seeds for as long as the loop runs.
    ReportCapture quiet;
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        WriteSeed(seed);
        // A new object for each seed, so that nothing from an earlier good read can hide a failed
        // one.
        LightProbeData* read = Produce<LightProbeData>();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(seed.options), &tree, FuzzByNameDataSwapped(seed.options),
                                seed.bytes.data(), seed.bytes.size());
        EXPECT_EQ(read->GetProbeCount(), seed.probeCount);
    }
}

TEST_F(LightingAssetsFuzzSeedsTest, LightingSettingsSeedsReadBackInTheirContexts)
{
    LightingSettings* source = Produce<LightingSettings>();
    source->Reset();
    // The pairs hold null references, so the seed stores two lightmap entries without needing any
    // texture to exist.
    LightmapPair pairs[2] = {{ObjectRef{0}, ObjectRef{0}}, {ObjectRef{0}, ObjectRef{0}}};
    source->SetLightmaps(pairs, 2);
    source->SetLightmapsMode(2);
    LightmapAtlasData& atlas = source->GetAtlasData();
    AtlasObjectRecord object;
    object.object.instanceId = 0;
    object.objectHash.bytes[3] = 7;
    atlas.objects.PushBack(object);
    AtlasTileRecord tile;
    tile.objectCount = 1;
    tile.systemId.bytes[0] = 5;
    atlas.tiles.PushBack(tile);
    // The same tile goes in twice, so that the read has to step over a whole record to find the
    // second one, whose system id is checked below.
    atlas.tiles.PushBack(tile);
    atlas.systems.PushBack({0, Hash128{}, 0});
    atlas.grids.PushBack({0, 2, 1});
    atlas.probeSetHashes.PushBack(Hash128{});
    // The index is built from the object records, so it has to be rebuilt after they are pushed
    // directly into the array.
    atlas.RebuildObjectIndex();
    source->SetProcessorShare(40);

    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    const std::vector<uint8_t> bytes = Write(*source);
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, bytes);
    // The processor share is stored last and lies within these 12 bytes, which is why the
    // truncated seed expects 0 instead of 40.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 12);
    // Options 3, 4 and 5 pick the settings in the native, swapped and by-name reads.
    const std::vector<Seed> seeds = {
        {"settings_native", 3, bytes, 40},
        {"settings_swapped", 4, swapped, 40},
        {"settings_by_name", 5, bytes, 40},
        {"settings_by_name_swapped", 0x85, swapped, 40},
        {"settings_truncated_native", 3, truncated, 0},
    };
    ReportCapture quiet;
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        WriteSeed(seed);
        LightingSettings* read = Produce<LightingSettings>();
        read->Reset();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(seed.options), &tree, FuzzByNameDataSwapped(seed.options),
                                seed.bytes.data(), seed.bytes.size());
        // The last stored value, which a truncated read finds past its end and reads as 0.
        EXPECT_EQ(read->GetProcessorShare(), seed.probeCount);
        // The remaining fields are checked for the complete seeds only; for the truncated one the
        // share alone is settled.
        if (seed.probeCount == 40) {
            EXPECT_EQ(read->GetLightmapsMode(), 2);
            EXPECT_EQ(read->GetLightmaps().Size(), 2u);
            EXPECT_EQ(read->GetAtlasData().tiles.Size(), 2u);
            EXPECT_EQ(read->GetAtlasData().tiles[1].systemId.bytes[0], 5);
            // The lookup goes by instance id, here 0, so it also shows that the object index is
            // usable after a read without a call to rebuild it.
            EXPECT_NE(read->GetAtlasData().FindObject(0), nullptr);
        }
    }
}

TEST_F(LightingAssetsFuzzSeedsTest, VisibilitySeedsReadBackInTheirContexts)
{
    VisibilityData* data = Produce<VisibilityData>();
    data->SetName("Shared");
    data->EditScenes().PushBack({0, 3, 0, 1, Guid{{1, 2, 3, 4}}});
    // The second scene starts at renderer 3, right behind the three of the first. The total
    // expected below is 3 + 2 = 5.
    data->EditScenes().PushBack({3, 2, 1, 0, Guid{{5, 6, 7, 8}}});
    VisibilitySettings* settings = Produce<VisibilitySettings>();
    // The settings name the second scene's guid and hold two static renderers, 11 and 12, which
    // gives the 2 in their seeds. The same guid is looked up in the data after its read.
    settings->SetBakedContents(Guid{{5, 6, 7, 8}}, data->GetInstanceId(), {11, 12});

    // The data and the settings have different stored fields, so each needs its own tree both for
    // swapping and for the by-name read.
    FieldTree dataTree(LabelTempThread);
    FieldTree::BuildForObject(*data, dataTree, 0);
    FieldTree settingsTree(LabelTempThread);
    FieldTree::BuildForObject(*settings, settingsTree, 0);
    const std::vector<uint8_t> dataBytes = Write(*data);
    const std::vector<uint8_t> settingsBytes = Write(*settings);
    // Options 6 to 8 pick the data, 9 to 11 the settings, in the native, swapped and by-name reads.
    const std::vector<Seed> dataSeeds = {
        {"visibility_data_native", 6, dataBytes, 5},
        {"visibility_data_swapped", 7, StoredFormWalk::Swapped(dataTree, dataBytes), 5},
        {"visibility_data_by_name", 8, dataBytes, 5},
    };
    const std::vector<Seed> settingsSeeds = {
        {"visibility_settings_native", 9, settingsBytes, 2},
        {"visibility_settings_swapped", 10, StoredFormWalk::Swapped(settingsTree, settingsBytes), 2},
        {"visibility_settings_by_name", 11, settingsBytes, 2},
    };
    ReportCapture quiet;
    for (const Seed& seed : dataSeeds) {
        SCOPED_TRACE(seed.name);
        WriteSeed(seed);
        VisibilityData* read = Produce<VisibilityData>();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(seed.options), &dataTree, FuzzByNameDataSwapped(seed.options),
                                seed.bytes.data(), seed.bytes.size());
        EXPECT_EQ(read->GetTotalRendererCount(), seed.probeCount);
        // Searching for the second scene rather than the first shows that the read got past the
        // first record with its guid intact.
        EXPECT_NE(read->FindScene(Guid{{5, 6, 7, 8}}), nullptr);
    }
    for (const Seed& seed : settingsSeeds) {
        SCOPED_TRACE(seed.name);
        WriteSeed(seed);
        VisibilitySettings* read = Produce<VisibilitySettings>();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(seed.options), &settingsTree,
                                FuzzByNameDataSwapped(seed.options), seed.bytes.data(), seed.bytes.size());
        EXPECT_EQ(int32_t(read->GetStaticRenderers().Size()), seed.probeCount);
        EXPECT_EQ(read->GetSceneGuid(), (Guid{{5, 6, 7, 8}}));
    }
}

}  // namespace

// The fixture lives in the unnamed namespace closed above, whose names can still be used in the
// rest of this source file.
TEST_F(LightingAssetsFuzzSeedsTest, ProbeVolumeSeedsReadBackInTheirContexts)
{
    LightProbeVolume* source = Produce<LightProbeVolume>();
    source->Reset();
    source->boundingMode = ProbeVolumeMode::BoundsCustom;
    source->customGridResolution[0] = 4;
    source->customGridResolution[1] = 2;
    source->customGridResolution[2] = 8;
    source->probeDensity = 3.5f;
    source->boxSize = Vector3f(6, 5, 4);
    source->boxOrigin = Vector3f(1, 2, 3);
    source->resolutionMode = 1;
    source->probePositionMode = 1;
    // 2 differs from the reset value 0, so this one field tells a complete read from one that
    // stopped short.
    source->refreshMode = 2;

    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, 0);
    const std::vector<uint8_t> bytes = Write(*source);
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, bytes);
    // Four bytes cut off just the refresh mode at the end, which makes this the smallest loss that
    // the read has to notice.
    std::vector<uint8_t> truncated(bytes.begin(), bytes.end() - 4);
    // Options 12, 13 and 14 pick the probe volume in the native, swapped and by-name reads.
    const std::vector<Seed> seeds = {
        {"probe_volume_native", 12, bytes, 2},
        {"probe_volume_swapped", 13, swapped, 2},
        {"probe_volume_by_name", 14, bytes, 2},
        {"probe_volume_by_name_swapped", 0x8E, swapped, 2},
        {"probe_volume_truncated_native", 12, truncated, 0},
    };
    ReportCapture quiet;
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        WriteSeed(seed);
        LightProbeVolume* read = Produce<LightProbeVolume>();
        // The reset gives the fields known values before the read, and the truncated seed's
        // expected 0 depends on it.
        read->Reset();
        ReadObjectFromFuzzInput(*read, FuzzReadContextOf(seed.options), &tree, FuzzByNameDataSwapped(seed.options),
                                seed.bytes.data(), seed.bytes.size());
        // The refresh mode is stored last: a truncated read keeps the reset value 0.
        EXPECT_EQ(read->refreshMode, seed.probeCount);
        // The truncated seed is done here. Only its last field is settled by the expected value,
        // so the rest is compared for complete reads alone.
        if (seed.probeCount == 0)
            continue;
        EXPECT_EQ(read->boundingMode, ProbeVolumeMode::BoundsCustom);
        EXPECT_EQ(read->customGridResolution[2], 8u);
        EXPECT_EQ(read->probeDensity, 3.5f);
        EXPECT_EQ(read->boxSize, Vector3f(6, 5, 4));
        EXPECT_EQ(read->boxOrigin, Vector3f(1, 2, 3));
        EXPECT_EQ(read->probePositionMode, 1);
    }
}
