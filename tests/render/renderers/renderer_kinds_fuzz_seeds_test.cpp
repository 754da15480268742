// The seeds of the renderer kinds fuzz target: an options byte (class x 4 + read) and a stored
// object made by the class's own write, in this machine's byte order and swapped, plus the
// version-1 forms. The test reads each seed as the target does and checks the read kept what
// was written; with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/renderer_kinds_corpus) it
// also writes them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/billboard_asset_version1_tree.h"
#include "fuzz/lod_group_version1_tree.h"
#include "fuzz/object_read_fuzz.h"
#include "objects/entity.h"
#include "render/pipeline/projector.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "render/renderers/lod_group.h"
#include "render/renderers/trail_renderer.h"
#include "serialize/field_tree.h"
#include "serialize/object_copy.h"
#include "tests/render/render_test_support.h"
#include "tests/serialize/transfers/stored_form_walk.h"

namespace {

// The class slots of the target.
constexpr int32_t LodGroupSlot = 0;
// The slot numbers and the read numbers are part of the stored seeds: the options byte is slot x 4
// + read. Changing one gives existing seeds another class or another read.
constexpr int32_t BillboardAssetSlot = 1;
constexpr int32_t BillboardRendererSlot = 2;
constexpr int32_t ProjectorSlot = 3;
constexpr int32_t TrailRendererSlot = 4;
// Four reads for each class: 0 native, 1 swapped, 2 by name and 3 by name through the version-1
// tree. The swapped trail seed, for example, has options 4 x 4 + 1 = 17.
constexpr int32_t ReadsPerClass = 4;
constexpr int32_t Version1Read = 3;

// Does nothing unless the environment variable names a folder, so an ordinary run leaves no files.
// The folder has to exist already, because opening a stream creates a file but no directory.
void WriteSeed(const std::string& name, uint8_t options, const std::vector<uint8_t>& bytes)
{
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    // Binary mode keeps a byte equal to a newline from being translated on platforms that do so,
    // which would shift everything after it.
    std::ofstream file(std::string(folder) + "/" + name, std::ios::binary);
    // The options byte comes first and the object's bytes follow directly, with no length between
    // them.
    file.put(char(options));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class RendererKindsFuzzSeedsTest : public RenderTest {
protected:
    // Writes the object into a temporary buffer and returns a copy, so the bytes outlive that
    // buffer. Every seed, and the comparison in Seeds, starts from this form.
    static std::vector<uint8_t> Write(NativeObject& object)
    {
        DynamicArray<uint8_t> buffer(LabelTempThread);
        EXPECT_TRUE(WriteObjectToBuffer(buffer, object, 0));
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    // Any read other than 0 and 1 is by name, which includes read 3: the version-1 form differs in
    // the tree it is given, not in the context.
    static FuzzReadContext ContextOf(int32_t read)
    {
        return read == 0 ? FuzzReadContext::Native : read == 1 ? FuzzReadContext::Swapped : FuzzReadContext::ByName;
    }
    // The native, swapped and by-name seeds of the object, class slot c of the target; each
    // read back must write the same native bytes.
    void Seeds(const char* name, int32_t c, NativeObject& object)
    {
        const std::vector<uint8_t> native = Write(object);
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(object, tree, 0);
        // The swap walks the field tree to find where each value starts and how wide it is, so the
        // tree must be built from the same object that gave the native bytes.
        const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, native);
        struct Form {
            const char* suffix;
            int32_t read;
            const std::vector<uint8_t>* bytes;
        };
        // The by-name form uses the native bytes again; only the way they are read differs. The
        // entries point at the two local vectors, which live past the loop.
        for (const Form& form : {Form{"native", 0, &native}, Form{"swapped", 1, &swapped}, Form{"by_name", 2, &native}}) {
            SCOPED_TRACE(form.suffix);
            NativeObject* read = ProduceResetObject(*object.GetTypeRecord());
            ReadObjectFromFuzzInput(*read, ContextOf(form.read), &tree, false, form.bytes->data(), form.bytes->size());
            // Comparing rewritten bytes checks every stored field at once, with no list of getters
            // to keep up to date. The swapped form must also come back to native order here.
            EXPECT_EQ(Write(*read), native);
            NativeObject::Destroy(read);
            WriteSeed(std::string(name) + "_" + form.suffix, uint8_t(c * ReadsPerClass + form.read), *form.bytes);
        }
    }
};

TEST_F(RendererKindsFuzzSeedsTest, EveryClassReadsBackInEachContext)
{
    auto* group = Produce<LodGroup>();
    group->Reset();
    LodEntry levels[2];
    levels[0].screenRelativeHeight = 0.5f;
    levels[0].fadeTransitionWidth = 0.25f;
    levels[0].renderers.push_back(LodRendererRef{ObjectRef{7}});
    // A reference to id 0 sits beside a set one, and the second level has no renderers, so the
    // seed covers an empty reference and an empty inner list.
    levels[0].renderers.push_back(LodRendererRef{ObjectRef{0}});
    levels[1].screenRelativeHeight = 0.125f;
    group->SetLods(levels, 2);
    group->SetFadeMode(LodFadeMode::CrossFade);
    group->SetLocalReferencePoint(Vector3f(1, 2, 3));
    group->SetSize(4.5f);
    Seeds("lod_group", LodGroupSlot, *group);

    auto* projector = Produce<Projector>();
    projector->Reset();
    // The settings are taken as a copy, changed and set back whole, so the fields not named here
    // keep their reset values.
    ProjectorSettings settings = projector->GetSettings();
    settings.orthographic = 1;
    settings.orthographicSize = 3.0f;
    settings.farClip = 40.0f;
    projector->SetSettings(settings);
    projector->SetIgnoreLayers(0x30);
    Seeds("projector", ProjectorSlot, *projector);
}

TEST_F(RendererKindsFuzzSeedsTest, AVersion1LodGroupReadsThroughItsOwnTree)
{
    auto* group = Produce<LodGroup>();
    group->Reset();
    LodEntry level;
    level.screenRelativeHeight = 0.4f;
    level.renderers.push_back(LodRendererRef{ObjectRef{9}});
    group->SetLods(&level, 1);
    const std::vector<uint8_t> current = Write(*group);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*group, tree, 0);
    FieldTree version1(LabelTempThread);
    LodGroupVersion1Tree::Build(tree, version1);
    uint32_t heightEnd = 0;
    // The group has one level, so one leaf ends in this name. With more levels the callback would
    // keep the last match, and the splice below would land in the last level only.
    ASSERT_TRUE(StoredFormWalk::ForEachLeaf(tree, current, [&](const StoredFormWalk::Leaf& leaf) {
        if (leaf.path.ends_with("screenRelativeHeight"))
            heightEnd = leaf.offset + leaf.size;
    }));
    ASSERT_NE(heightEnd, 0u);
    // The version-1 bytes are the current ones with a four-byte fade mode spliced in directly
    // after the level's height. The renderer list and the rest of the group follow unchanged.
    std::vector<uint8_t> stored(current.begin(), current.begin() + heightEnd);
    const int32_t mode = LodFadeMode::CrossFade;
    const auto* modeBytes = reinterpret_cast<const uint8_t*>(&mode);
    stored.insert(stored.end(), modeBytes, modeBytes + sizeof(mode));
    stored.insert(stored.end(), current.begin() + heightEnd, current.end());

    auto* read = Produce<LodGroup>();
    read->Reset();
    ReadObjectFromFuzzInput(*read, FuzzReadContext::ByName, &version1, false, stored.data(), stored.size());
    ASSERT_EQ(read->GetLodCount(), 1u);
    EXPECT_EQ(read->GetLod(0).screenRelativeHeight, 0.4f);
    ASSERT_EQ(read->GetLod(0).renderers.size(), 1u);
    EXPECT_EQ(read->GetLod(0).renderers[0].renderer.instanceId, 9);
    // The mode spliced into the level was CrossFade, yet the group is expected to read as
    // Continuous: the old per-level value does not become the group's mode.
    EXPECT_EQ(read->GetFadeMode(), LodFadeMode::Continuous);
    WriteSeed("lod_group_version1_by_name", uint8_t(LodGroupSlot * ReadsPerClass + Version1Read), stored);
}

// A stored level count larger than the bytes left leaves the group without levels.
TEST_F(RendererKindsFuzzSeedsTest, ALevelCountBeyondTheDataLeavesNoLevels)
{
    auto* group = Produce<LodGroup>();
    group->Reset();
    group->AddDefaultLods();
    std::vector<uint8_t> bytes = Write(*group);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*group, tree, 0);
    uint32_t countOffset = 0;
    ASSERT_TRUE(StoredFormWalk::ForEachLeaf(tree, bytes, [&](const StoredFormWalk::Leaf& leaf) {
        // The renderer lists inside the levels have counts whose paths also contain lods. The
        // check for 0 keeps the first match, which is the count of the levels themselves.
        if (leaf.isCount && leaf.path.find("lods") != std::string::npos && countOffset == 0)
            countOffset = leaf.offset;
    }));
    ASSERT_NE(countOffset, 0u);
    // 0x40000000 is 1,073,741,824 levels, far more than the buffer could hold, so the read must
    // give up on the list and not trust the count.
    const uint32_t huge = 0x40000000u;
    // Copied with memcpy because the count sits at a byte offset that need not suit a direct
    // uint32_t write.
    std::memcpy(bytes.data() + countOffset, &huge, sizeof(huge));
    auto* read = Produce<LodGroup>();
    read->Reset();
    ReadObjectFromFuzzInput(*read, FuzzReadContext::Native, nullptr, false, bytes.data(), bytes.size());
    EXPECT_EQ(read->GetLodCount(), 0u);
    WriteSeed("lod_group_count_beyond_data_native", uint8_t(LodGroupSlot * ReadsPerClass), bytes);
}

TEST_F(RendererKindsFuzzSeedsTest, BillboardsAndTrailsReadBackInEachContext)
{
    auto* asset = Produce<BillboardAsset>();
    asset->SetName("Seed tree");
    asset->SetWidth(2.0f);
    asset->SetHeight(3.0f);
    const Vector4f images[2] = {{0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 1}};
    asset->SetImageTexCoords(images, 2);
    const Vector2f vertices[4] = {{-0.5f, 0}, {0.5f, 0}, {-0.5f, 1}, {0.5f, 1}};
    asset->SetVertices(vertices, 4);
    // Two triangles, 0-1-2 and 2-1-3, share the edge between vertices 1 and 2 and together cover
    // the quad.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    asset->SetIndices(indices, 6);
    Seeds("billboard_asset", BillboardAssetSlot, *asset);

    auto* renderer = Produce<BillboardRenderer>();
    // The billboard renderer stores its asset as an instance id, so the asset is produced first.
    renderer->SetAsset(asset->GetInstanceId());
    Seeds("billboard_renderer", BillboardRendererSlot, *renderer);

    auto* trail = Produce<TrailRenderer>();
    trail->Reset();
    trail->SetTime(2.0f);
    trail->SetAutodestruct(true);
    trail->EditParameters().numCornerVertices = 3;
    Seeds("trail_renderer", TrailRendererSlot, *trail);
}

// An asset whose index 9 lies past its 4 vertices reads back with the index and is refused for
// drawing.
TEST_F(RendererKindsFuzzSeedsTest, AnAssetIndexPastItsVerticesIsReadAndNotDrawable)
{
    auto* asset = Produce<BillboardAsset>();
    const Vector2f vertices[4] = {{-0.5f, 0}, {0.5f, 0}, {-0.5f, 1}, {0.5f, 1}};
    asset->SetVertices(vertices, 4);
    const uint16_t indices[3] = {0, 1, 9};
    asset->SetIndices(indices, 3);
    const std::vector<uint8_t> bytes = Write(*asset);
    auto* read = Produce<BillboardAsset>();
    ReadObjectFromFuzzInput(*read, FuzzReadContext::Native, nullptr, false, bytes.data(), bytes.size());
    // The count and the bad index both survive the read. The limit is applied by IsDrawable, so
    // code that draws has to ask it before using the indices.
    ASSERT_EQ(read->GetIndexCount(), 3);
    EXPECT_EQ(read->GetData()->indices[2], 9);
    EXPECT_FALSE(read->GetData()->IsDrawable());
    WriteSeed("billboard_asset_index_past_vertices_native", uint8_t(BillboardAssetSlot * ReadsPerClass), bytes);
}

// A version-1 asset read by name through its own tree: the rotated flags (1, 0) negate the z and
// w of the first image only.
TEST_F(RendererKindsFuzzSeedsTest, AVersion1BillboardAssetReadsThroughItsOwnTree)
{
    auto* asset = Produce<BillboardAsset>();
    const Vector4f images[2] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}};
    asset->SetImageTexCoords(images, 2);
    const Vector2f vertices[3] = {{-0.5f, 0}, {0.5f, 0}, {0, 1}};
    asset->SetVertices(vertices, 3);
    const uint16_t indices[3] = {0, 1, 2};
    asset->SetIndices(indices, 3);
    const std::vector<uint8_t> current = Write(*asset);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*asset, tree, 0);
    FieldTree version1(LabelTempThread);
    BillboardAssetVersion1Tree::Build(tree, version1);
    uint32_t verticesStart = 0;
    ASSERT_TRUE(StoredFormWalk::ForEachLeaf(tree, current, [&](const StoredFormWalk::Leaf& leaf) {
        // The flags belong just before the vertices, so the insertion point is the offset of the
        // vertex list's own count. Keeping the first match guards against a later leaf with the
        // same text in its path.
        if (leaf.isCount && leaf.path.find(BillboardAsset::VerticesFieldName) != std::string::npos &&
            verticesStart == 0)
            verticesStart = leaf.offset;
    }));
    ASSERT_NE(verticesStart, 0u);
    // The flags' count, one byte per image and the alignment to four bytes.
    const uint8_t rotated[8] = {2, 0, 0, 0, 1, 0, 0, 0};
    std::vector<uint8_t> stored(current.begin(), current.begin() + verticesStart);
    stored.insert(stored.end(), rotated, rotated + sizeof(rotated));
    stored.insert(stored.end(), current.begin() + verticesStart, current.end());

    auto* read = Produce<BillboardAsset>();
    ReadObjectFromFuzzInput(*read, FuzzReadContext::ByName, &version1, false, stored.data(), stored.size());
    ASSERT_EQ(read->GetImageCount(), 2);
    // Image 0 goes from (0.1, 0.2, 0.3, 0.4) to (0.1, 0.2, -0.3, -0.4). Image 1 has flag 0 and
    // keeps its signs.
    EXPECT_EQ(read->GetData()->imageTexCoords[0], Vector4f(0.1f, 0.2f, -0.3f, -0.4f));
    EXPECT_EQ(read->GetData()->imageTexCoords[1], Vector4f(0.5f, 0.6f, 0.7f, 0.8f));
    // Right counts for the lists after the flags show that the reader stepped over the flags and
    // their padding by the correct length.
    EXPECT_EQ(read->GetVertexCount(), 3);
    EXPECT_EQ(read->GetIndexCount(), 3);
    WriteSeed("billboard_asset_version1_by_name", uint8_t(BillboardAssetSlot * ReadsPerClass + Version1Read), stored);
}

}  // namespace
