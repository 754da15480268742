// The navigation data asset through the real transfer contexts: its stream form laid out by
// hand, both byte orders of its tile blobs, the field tree and the read by name, the
// reference remap and the destruction seam.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_data.h"
#include "serialize/remap_transfer.h"
#include "serialize/stored_type_conversion.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

namespace {

// Registers the asset's class and transfers alone, not the whole module as the manager fixture
// does. No manager listens to the asset here until a test sets a listener itself.
EngineTestLibrary NavigationTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] { NavMeshData::RegisterClass(); };
    library.registerTransfers = [] { NavMeshData::RegisterTransfers(); };
    return library;
}

// A tile of one square polygon: a complete blob of the fixture's parameters.
std::vector<uint8_t> NativeTile()
{
    return NavTileBuilder::Build(NavTileBuilder::Grid(0, 0, 10.0f, 1));
}

// The tile as a machine of the other byte order would store it. The arrays are swapped before the
// header, because finding them takes the header's counts in native order. Reading has to go the
// other way round, header first.
std::vector<uint8_t> ForeignTile()
{
    std::vector<uint8_t> blob = NativeTile();
    EXPECT_TRUE(NavMesh::SwapTileDataEndian(blob.data(), int32_t(blob.size())));
    EXPECT_TRUE(NavMesh::SwapTileHeaderEndian(blob.data()));
    return blob;
}

// Values appended in little-endian (this machine's order) or big-endian order.
class Image {
public:
    explicit Image(bool bigEndian) : bigEndian(bigEndian) {}
    Image& U8(uint8_t value) { return Wide(value, 1); }
    Image& U16(uint16_t value) { return Wide(value, 2); }
    Image& U32(uint32_t value) { return Wide(value, 4); }
    Image& U64(uint64_t value) { return Wide(value, 8); }
    // Goes through the bit pattern, so a float is ordered by the same code as an integer.
    Image& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    Image& V(float x, float y, float z) { return F(x).F(y).F(z); }
    // Writes the characters alone; the caller adds the length before them and the padding after.
    Image& Text(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            bytes.push_back(uint8_t(*c));
        return *this;
    }
    Image& Zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    // A byte count, the bytes, then zeros up to a multiple of 4. Ten bytes get (4 - 2) % 4 = 2
    // zeros; eight get (4 - 0) % 4 = 0, where the outer remainder prevents four needless ones. The
    // bytes themselves are copied as they are in both byte orders.
    Image& Blob(const std::vector<uint8_t>& blob)
    {
        U32(uint32_t(blob.size()));
        bytes.insert(bytes.end(), blob.begin(), blob.end());
        return Zeros((4 - blob.size() % 4) % 4);
    }

    std::vector<uint8_t> bytes;

private:
    // Appends the lowest `width` bytes of the value. For 0x1234 with width 2, big-endian shifts by
    // 8 and then 0, giving 12 34; little-endian shifts by 0 and then 8, giving 34 12. The cast to
    // a byte drops the higher bits.
    Image& Wide(uint64_t value, int width)
    {
        for (int index = 0; index < width; ++index)
            bytes.push_back(uint8_t(value >> (bigEndian ? 8 * (width - 1 - index) : 8 * index)));
        return *this;
    }
    bool bigEndian;
};

// The fixture asset's stream form outside file form (a reference is its instance id and a
// zero local id): name "nav", the given blobs, the parameters (10, 2, 0.5, 0.4, 0.2), one
// height source, one height mesh of 4 vertices, 6 indices and 1 node, and one link.
std::vector<uint8_t> FixtureImage(bool bigEndian, const std::vector<std::vector<uint8_t>>& blobs)
{
    Image image(bigEndian);
    // The length 3, three characters and one zero, so that the next field starts at a multiple of
    // 4.
    image.U32(3).Text("nav").Zeros(1);
    image.U32(uint32_t(blobs.size()));
    for (const std::vector<uint8_t>& blob : blobs)
        image.Blob(blob);
    image.F(10).F(2).F(0.5f).F(0.4f).F(0.2f);
    // After the count, one source takes 12 bytes of position, 4 of instance id and 8 of local id.
    // That makes the 24 bytes the field tree test expects, 12 of them for the reference.
    image.U32(1).V(1, 2, 3).U32(77).U64(0);
    image.U32(1);
    image.U32(4).V(0, 0, 0).V(4, 0, 0).V(4, 0, 4).V(0, 1, 4);
    // Six indices form two triangles over the four vertices, which is why the node below has start
    // 0 and count 2: it counts triangles, not indices.
    image.U32(6).U32(0).U32(1).U32(2).U32(0).U32(2).U32(3);
    // Centre and half extents: 2 - 2 to 2 + 2 in x and z, and 0 to 1 in y. This is the same box
    // that the node gives as minimum and maximum.
    image.V(2, 0.5f, 2).V(2, 0.5f, 2);
    image.U32(1).V(0, 0, 0).V(4, 1, 4).U32(0).U32(2);
    // One link takes 12 + 12 + 4 + 2 + 1 + 1 = 32 bytes, so no padding follows the two single
    // bytes.
    image.U32(1).V(1, 0, 1).V(5, 0, 5).F(0.75f).U16(0x1234).U8(31).U8(1);
    return image.bytes;
}

// Checks the members that FixtureImage writes, except the tiles. Those depend on the blob passed
// in and on its conversion, so each test compares them itself. A failed ASSERT here ends this
// helper but not the calling test.
void ExpectFixtureMembers(const NavMeshData& data)
{
    EXPECT_STREQ(data.GetName(), "nav");
    EXPECT_EQ(data.params.tileSize, 10.0f);
    EXPECT_EQ(data.params.agentHeight, 2.0f);
    EXPECT_EQ(data.params.agentRadius, 0.5f);
    EXPECT_EQ(data.params.agentClimb, 0.4f);
    EXPECT_EQ(data.params.cellSize, 0.2f);
    ASSERT_EQ(data.heightSources.Size(), 1u);
    EXPECT_EQ(data.heightSources[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(data.heightSources[0].terrainData.instanceId, 77);
    ASSERT_EQ(data.heightMeshes.size(), 1u);
    const NavHeightMesh& mesh = data.heightMeshes[0];
    ASSERT_EQ(mesh.vertices.Size(), 4u);
    EXPECT_EQ(mesh.vertices[3], Vector3f(0, 1, 4));
    ASSERT_EQ(mesh.indices.Size(), 6u);
    EXPECT_EQ(std::vector<int32_t>(mesh.indices.begin(), mesh.indices.end()), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh.bounds.center, Vector3f(2, 0.5f, 2));
    EXPECT_EQ(mesh.bounds.extents, Vector3f(2, 0.5f, 2));
    ASSERT_EQ(mesh.nodes.Size(), 1u);
    EXPECT_EQ(mesh.nodes[0].max, Vector3f(4, 1, 4));
    EXPECT_EQ(mesh.nodes[0].start, 0);
    EXPECT_EQ(mesh.nodes[0].count, 2);
    ASSERT_EQ(data.offMeshLinks.size(), 1u);
    const NavDataLink& link = data.offMeshLinks[0];
    EXPECT_EQ(link.start, Vector3f(1, 0, 1));
    EXPECT_EQ(link.end, Vector3f(5, 0, 5));
    EXPECT_EQ(link.width, 0.75f);
    EXPECT_EQ(link.linkType, 0x1234);
    EXPECT_EQ(link.area, 31);
    EXPECT_EQ(link.direction, 1);
}

std::vector<uint8_t> Bytes(const DynamicArray<uint8_t>& blob) { return std::vector<uint8_t>(blob.begin(), blob.end()); }

// Starts the engine up to the class transfers and gives each test one empty asset. Assets from
// Make belong to the test that made them and must be destroyed before tear-down stops the engine.
class NavMeshDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), NavigationTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        data = Make();
    }
    void TearDown() override
    {
        // The listener is removed before the asset is destroyed, so a test that set one does not
        // get a call from tear-down.
        SetNavMeshDataRemoval(nullptr);
        NativeObject::Destroy(data);
        startup.Stop();
    }
    static NavMeshData* Make()
    {
        return static_cast<NavMeshData*>(
            ProduceObject(&NavMeshData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    }
    // Reads an image through the stream transfer for its byte order. The end position must equal
    // the image's size: a field read with the wrong width or left out would show here even if the
    // members happened to match.
    void Read(NavMeshData& target, const std::vector<uint8_t>& image, bool swapped)
    {
        BoundReader reader(image);
        if (swapped)
            target.TransferReadSwapped(reader.transfer);
        else
            target.TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), image.size()) << "every byte read";
    }

    EngineTestStartup startup;
    NavMeshData* data = nullptr;
};

}  // namespace

TEST_F(NavMeshDataTest, TheStreamFormIsTheFixedFieldOrderAndReadsBackEveryMember)
{
    const std::vector<uint8_t> tile = NativeTile();
    const std::vector<uint8_t> image = FixtureImage(false, {tile});
    Read(*data, image, false);
    ExpectFixtureMembers(*data);
    ASSERT_EQ(data->tiles.size(), 1u);
    EXPECT_EQ(Bytes(data->tiles[0]), tile);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data->tiles[0].Data()) % 4, 0u) << "the tile store's views need it";

    // Writing must give back the very bytes that were read, padding included, so the hand-made
    // layout is checked in both directions.
    BoundWriter writer;
    data->TransferWrite(writer.transfer);
    EXPECT_EQ(writer.Complete(), image);
}

TEST_F(NavMeshDataTest, TheFieldTreeGivesEachArrayASizeAndOneElement)
{
    Read(*data, FixtureImage(false, {NativeTile()}), false);
    const std::vector<std::string> lines = TransferTestSupport::TreeLinesOf(*data);
    // Searching backwards from position 0 can match only at the start of a line, so this is a
    // prefix test. Whatever follows the prefix on a line is left unchecked.
    auto has = [&](const std::string& prefix) {
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    // The number after a type is its size in bytes, with -1 for an array, whose size depends on
    // its contents. A changed record size here means that the stored form has changed too.
    for (const char* prefix :
         {"root.tiles vector", "root.tiles.array array -1 meta 0x8000 array", "root.tiles.array.size int32 4",
          "root.tiles.array.data vector", "root.tiles.array.data.array array -1 meta 0x4000 array",
          "root.tiles.array.data.array.data uint8 1", "root.params NavMeshParams 20",
          "root.heightSources.array.data NavHeightSource 24",
          "root.heightSources.array.data.terrainData ObjectRef<TerrainData> 12",
          "root.heightMeshes.array.data.vertices.array.data Vector3f 12", "root.heightMeshes.array.data.bounds AABB 24",
          "root.heightMeshes.array.data.nodes.array.data NavHeightMeshNode 32",
          "root.offMeshLinks.array.data NavDataLink 32", "root.offMeshLinks.array.data.linkType uint16 2",
          "root.offMeshLinks.array.data.direction uint8 1"})
        EXPECT_TRUE(has(prefix)) << prefix << " in\n" << ::testing::PrintToString(lines);
}

TEST_F(NavMeshDataTest, TileBlobsReadIntoNativeOrderOrAreKeptAndReported)
{
    const std::vector<uint8_t> native = NativeTile();
    const std::vector<uint8_t> foreign = ForeignTile();
    // If both orders gave the same bytes, the conversion cases below would pass without any
    // conversion.
    ASSERT_NE(native, foreign);

    std::vector<uint8_t> shortArrays = native;  // the header says one byte more than there is
    shortArrays.pop_back();
    std::vector<uint8_t> shortForeign = foreign;
    shortForeign.pop_back();
    // What the reader leaves of a foreign blob one byte short: the header is already converted
    // when the size check of the arrays fails, so the header is native and the arrays are still
    // foreign.
    std::vector<uint8_t> shortAfterHeaderSwap = shortForeign;
    ASSERT_TRUE(NavMesh::SwapTileHeaderEndian(shortAfterHeaderSwap.data()));
    std::vector<uint8_t> badMagic = foreign;
    // Damage in the header is found before anything is converted, so the expected result of these
    // cases is the stored blob, unchanged.
    badMagic[0] ^= 0xFF;
    std::vector<uint8_t> badVersion = foreign;
    badVersion[4] ^= 0x01;

    enum class Form { Stream, ByName };
    // `stored` goes into the image as it is, and `expected` is what the asset must hold after the
    // read. With a `report`, exactly one report is due and it must contain that text.
    struct Case {
        const char* what;
        Form form;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> expected;
        const char* report;  // null: none
    };
    const Case cases[] = {
        {"foreign blob, swapped stream read", Form::Stream, foreign, native, nullptr},
        {"foreign blob, read by name from swapped data", Form::ByName, foreign, native, nullptr},
        {"empty blob", Form::Stream, {}, {}, nullptr},
        {"empty blob by name", Form::ByName, {}, {}, nullptr},
        {"arrays one byte short", Form::Stream, shortForeign, shortAfterHeaderSwap, "tile data"},
        {"bad magic", Form::Stream, badMagic, badMagic, "tile header"},
        {"bad version", Form::ByName, badVersion, badVersion, "tile header"},
        {"shorter than a header", Form::Stream, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, "tile header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshData* target = Make();
        const std::vector<uint8_t> swappedImage = FixtureImage(true, {c.stored});
        // Made anew for each case, so the counts start at zero. It also covers the plain read of
        // the source below. The bad version case still expects a single report, so a read without
        // swapping must not complain about a foreign blob.
        ReportCapture reports;
        if (c.form == Form::Stream) {
            Read(*target, swappedImage, true);
        } else {
            // The stored tree of the same asset, over the bytes in the other byte order.
            NavMeshData* source = Make();
            // Read in native order, the source keeps the blob's bytes as given. Storing it yields
            // the field tree, and its bytes are then replaced.
            Read(*source, FixtureImage(false, {c.stored}), false);
            StoredForm stored;
            StoreObject(stored, *source);
            NativeObject::Destroy(source);
            // Both images have the same fields at the same offsets and differ only in byte order.
            // The swapped bytes can therefore be laid over the stored ones, provided that the
            // sizes agree.
            ASSERT_EQ(stored.size, swappedImage.size());
            std::copy(swappedImage.begin(), swappedImage.end(), stored.bytes.begin());
            BoundByName reader(stored, FlagBits(TransferFlags::SwapStoredData));
            target->TransferByName(reader.transfer);
        }
        // The other members are checked in the failing cases as well: a bad blob must not shift or
        // stop the reading of the fields after it.
        ExpectFixtureMembers(*target);
        ASSERT_EQ(target->tiles.size(), 1u) << "a blob is kept whatever its conversion gave";
        EXPECT_EQ(Bytes(target->tiles[0]), c.expected);
        const size_t expectedReports = c.report == nullptr ? 0u : 1u;
        EXPECT_EQ(reports.Count(), expectedReports);
        if (c.report != nullptr) {
            EXPECT_EQ(reports.CountContaining({c.report}), 1u);
        }
        NativeObject::Destroy(target);
    }

    // A blob whose conversion failed is refused by the tile store.
    NavTileBuilder::InstallCountingHooks();
    // The mesh is created and destroyed while the counting hooks are installed, so its memory is
    // taken and freed through the same functions. The hooks are cleared after that.
    NavMesh* mesh = NavMesh::Create();
    ASSERT_EQ(mesh->Init(NavTileBuilder::Params()), NavSuccess);
    // The status is a set of bits, so the failure bit is tested and not the whole value.
    EXPECT_NE(mesh->AddTile(shortAfterHeaderSwap.data(), int32_t(shortAfterHeaderSwap.size()), 0, 1, nullptr) &
                  NavFailure,
              0u);
    EXPECT_NE(mesh->AddTile(badMagic.data(), int32_t(badMagic.size()), 0, 1, nullptr) & NavFailure, 0u);
    NavMesh::Destroy(mesh);
    NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(NavMeshDataTest, ArraysTakeTheStoredCountsAndEmptyTilesAreFine)
{
    Image five(false);
    // An empty name, no tiles, five zero parameters, no height sources, no height meshes, then the
    // number of links.
    five.U32(0).U32(0).F(0).F(0).F(0).F(0).F(0).U32(0).U32(0).U32(5);
    for (int index = 0; index < 5; ++index)
        five.V(0, 0, 0).V(1, 1, 1).F(1).U16(uint16_t(index)).U8(0).U8(0);
    Read(*data, five.bytes, false);
    ASSERT_EQ(data->offMeshLinks.size(), 5u);
    EXPECT_TRUE(data->tiles.empty());

    Image three(false);
    three.U32(0).U32(0).F(0).F(0).F(0).F(0).F(0).U32(0).U32(0).U32(3);
    // The link types run from 10 to 12, unlike the 0 to 4 of the first image, so a last link of
    // type 12 proves that the elements were read again and not just cut off.
    for (int index = 0; index < 3; ++index)
        three.V(0, 0, 0).V(1, 1, 1).F(1).U16(uint16_t(10 + index)).U8(0).U8(0);
    // Read into the same asset, which still holds five links: the stored count has to shrink the
    // array as well as grow it.
    Read(*data, three.bytes, false);
    ASSERT_EQ(data->offMeshLinks.size(), 3u);
    EXPECT_EQ(data->offMeshLinks[2].linkType, 12);

    BoundWriter writer;
    data->TransferWrite(writer.transfer);
    // Anything left over from the first read would show up as extra bytes here.
    EXPECT_EQ(writer.Complete(), three.bytes);
}

TEST_F(NavMeshDataTest, StoredCountsThatCannotFitAreReportedOnceAndLeaveTheArrayEmpty)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* report;
    };
    Image tiles(false);
    // The image ends right after the count. A reader that believed it would allocate room for a
    // million blobs before finding no data.
    tiles.U32(0).U32(1000000);
    Image blob(false);
    // One blob is announced, and its size is what cannot fit.
    blob.U32(0).U32(1).U32(1000000);
    Image links(false);
    links.U32(0).U32(0).F(0).F(0).F(0).F(0).F(0).U32(0).U32(0).U32(1000000);
    const Case cases[] = {
        {"blob count", tiles.bytes, "tile blobs"},
        {"blob size", blob.bytes, "tile blob"},
        {"link count", links.bytes, "off-mesh links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshData* target = Make();
        ReportCapture reports;
        // The reader is used directly, since the Read helper demands that every byte be consumed
        // and these images end in the middle of a field.
        BoundReader reader(c.image);
        target->TransferRead(reader.transfer);
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({c.report}), 1u);
        EXPECT_TRUE(target->offMeshLinks.empty());
        // In the blob size case the count of 1 is valid, so an entry may remain. It must then be
        // empty.
        for (const NavTileBlob& stored : target->tiles)
            EXPECT_TRUE(stored.Empty());
        NativeObject::Destroy(target);
    }
}

namespace {

// A link stored with a 4-byte link type and without its area and direction.
struct StoredLink {
    Vector3f start;
    Vector3f end;
    float width = 0.0f;
    int32_t linkType = 0;

    // The same type name and field names as the asset's own record, so the read by name can pair
    // the two even though their layouts differ.
    static constexpr const char* TypeName = "NavDataLink";
    static constexpr uint32_t MinimumStreamSize = 28;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("start", start);
        visitor.Record("end", end);
        visitor.Float("width", width);
        // The asset keeps this field in 2 bytes, so the read has to convert it and not copy it.
        visitor.Int32("linkType", linkType);
    }
};

// The asset stored with only some of its members: the name, `params` as a scalar of another
// type (which has no conversion into the record), and links of an older form.
struct StoredWithChanges {
    CoreString name{"named"};
    double width = 0.0;
    std::vector<StoredLink> offMeshLinks;

    static constexpr const char* TypeName = "NavMeshData";
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(NamedObject::NameFieldName, name, NamedObject::NameFieldMetaFlags);
        // A double stored under the name of the parameter record. The name is found but the type
        // does not fit, which is a different path from a missing name.
        visitor.Double("params", width);
        visitor.Sequence("offMeshLinks", offMeshLinks, 0, "links");
    }
};

}  // namespace

TEST_F(NavMeshDataTest, TheReadByNameFindsMembersByNameAndKeepsTheMissingOnes)
{
    Read(*data, FixtureImage(false, {NativeTile()}), false);
    StoredForm stored;
    StoreObject(stored, *data);
    NavMeshData* copy = Make();
    {
        BoundByName reader(stored);
        copy->TransferByName(reader.transfer);
    }
    ExpectFixtureMembers(*copy);
    ASSERT_EQ(copy->tiles.size(), 1u);
    EXPECT_EQ(Bytes(copy->tiles[0]), NativeTile());

    // Absent members keep their values; a member of another type keeps its value.
    StoredWithChanges changed;
    changed.offMeshLinks.resize(2);
    // The value needs both bytes of the 16-bit field and still fits it, so a conversion that kept
    // a single byte would be noticed.
    changed.offMeshLinks[1].linkType = 0x2345;
    changed.offMeshLinks[1].width = 3.0f;
    StoredForm partial;
    StoreListedRecord(partial, changed, StoredWithChanges::TypeName);
    // The conversions are registered for this read alone and cleared after it. The first read
    // above needed none, as its stored types were the asset's own.
    StoredTypeConversions::RegisterAll();
    {
        BoundByName reader(partial);
        // The copy still holds the fixture from the first read, and that is what makes kept values
        // visible: a tile size of 10 is no default of the stored record but what was there before.
        copy->TransferByName(reader.transfer);
    }
    StoredTypeConversions::Clear();
    EXPECT_STREQ(copy->GetName(), "named");
    EXPECT_EQ(copy->params.tileSize, 10.0f);
    EXPECT_EQ(copy->tiles.size(), 1u);
    EXPECT_EQ(copy->heightMeshes.size(), 1u);
    ASSERT_EQ(copy->offMeshLinks.size(), 2u);
    EXPECT_EQ(copy->offMeshLinks[1].width, 3.0f);
    EXPECT_EQ(copy->offMeshLinks[1].linkType, 0x2345) << "converted from the stored 4-byte integer";
    // Element 0 was already there with area 31 and direction 1. Element 1 is new in this read, so
    // only its stored fields are checked.
    EXPECT_EQ(copy->offMeshLinks[0].area, 31) << "an element's missing members keep their values";
    EXPECT_EQ(copy->offMeshLinks[0].direction, 1);
    NativeObject::Destroy(copy);
}

namespace {

// Notes the ids in the order of the calls and answers with id + 100, so a written-back answer
// cannot be mistaken for the old id.
class RecordingFunctor : public RemapFunctor {
public:
    int32_t Remap(int32_t instanceId, uint32_t) override
    {
        seen.push_back(instanceId);
        return instanceId + 100;
    }
    std::vector<int32_t> seen;
};

// A global because the listener is set as a plain function, which has no place for a test's own
// state. The test clears it before use.
std::vector<NavMeshData*> removed;

// The link count is read during the call. Had the asset freed its arrays before telling the
// listener, the count would no longer be 1.
void RecordRemoval(NavMeshData& data)
{
    removed.push_back(&data);
    EXPECT_EQ(data.offMeshLinks.size(), 1u) << "the asset is whole when the manager hears of it";
}

}  // namespace

TEST_F(NavMeshDataTest, TheRemapVisitsTheTerrainReferencesOnlyAndWritesBackWhenAsked)
{
    Read(*data, FixtureImage(false, {NativeTile()}), false);
    // A second source with another id shows that the remap walks the whole array and in which
    // order.
    NavHeightSource second;
    second.terrainData.instanceId = 5;
    ASSERT_TRUE(data->heightSources.PushBack(second));
    for (const bool writeBack : {false, true}) {
        RemapTransfer remap(0, writeBack);
        RecordingFunctor functor;
        remap.SetFunctor(&functor);
        data->TransferRemap(remap);
        // The exact list also proves that no other member is offered as a reference. The functor
        // is called in both passes; the flag decides only whether its answer is stored.
        EXPECT_EQ(functor.seen, (std::vector<int32_t>{77, 5}));
        EXPECT_EQ(data->heightSources[0].terrainData.instanceId, writeBack ? 177 : 77);
        EXPECT_EQ(data->heightSources[1].terrainData.instanceId, writeBack ? 105 : 5);
        // Puts the ids back, so the pass that writes starts from the same 77 and 5 as the one that
        // does not.
        data->heightSources[0].terrainData.instanceId = 77;
        data->heightSources[1].terrainData.instanceId = 5;
    }
}

TEST_F(NavMeshDataTest, DestructionTellsTheManagerFirstWhenItListens)
{
    Read(*data, FixtureImage(false, {NativeTile()}), false);
    removed.clear();
    NativeObject::Destroy(data);  // no manager: only the asset's own freeing
    EXPECT_TRUE(removed.empty());

    data = Make();
    Read(*data, FixtureImage(false, {NativeTile()}), false);
    SetNavMeshDataRemoval(&RecordRemoval);
    // Kept for comparing addresses only; the asset behind it is gone once Destroy returns.
    NavMeshData* destroyed = data;
    NativeObject::Destroy(data);
    // Tear-down destroys whatever `data` points to, so the pointer must not keep the freed asset.
    data = nullptr;
    EXPECT_EQ(removed, std::vector<NavMeshData*>{destroyed});
}

// The seeds of the asset's fuzz target: an options byte and the object's data each. Each seed
// must read back as the fixture through the context it names, by name against the tree of an
// empty asset as the target reads it; with ENGINE_WRITE_FUZZ_SEEDS set to a folder
// (fuzz/nav_mesh_data_corpus) they are also written there.
TEST_F(NavMeshDataTest, FuzzSeedsReadBackAsTheFixture)
{
    struct Seed {
        const char* name;
        uint8_t options;
        std::vector<uint8_t> image;
    };
    // The low seven bits modulo 3 choose the context: 0 the plain stream, 1 the swapped stream, 2
    // the read by name. Bit 0x80 adds swapping to the last: 2 | 0x80 is 130, its low seven bits
    // are 2, and 2 % 3 = 2.
    const Seed seeds[] = {
        {"native", 0, FixtureImage(false, {NativeTile()})},
        {"swapped", 1, FixtureImage(true, {ForeignTile()})},
        {"by_name", 2, FixtureImage(false, {NativeTile()})},
        {"by_name_swapped", 2 | 0x80, FixtureImage(true, {ForeignTile()})},
    };
    FieldTree tree(LabelTempThread);
    // Built from the fixture's empty asset. The tree describes an array by its size field and one
    // element, so it also fits stored data with filled arrays.
    FieldTree::BuildForObject(*data, tree, 0);
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            // The options byte comes first in the file, with the image directly after it.
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(seed.image.data()), std::streamsize(seed.image.size()));
        }
        NavMeshData* target = Make();
        if ((seed.options & 0x7F) % 3 == 2) {
            // The provider reads out of this array, so it is declared first and outlives both the
            // provider and the transfer.
            DynamicArray<uint8_t> stored(LabelTempThread);
            ASSERT_TRUE(stored.Resize(uint32_t(seed.image.size())));
            std::copy(seed.image.begin(), seed.image.end(), stored.begin());
            ByteArrayReadProvider provider(stored);
            TransferByName transfer((seed.options & 0x80) != 0 ? FlagBits(TransferFlags::SwapStoredData) : 0, 0,
                                    LabelCoreRecords);
            transfer.Init(tree, &provider, 0, stored.Size());
            target->TransferByName(transfer);
            transfer.End();
        } else {
            Read(*target, seed.image, (seed.options & 0x7F) % 3 == 1);
        }
        ExpectFixtureMembers(*target);
        ASSERT_EQ(target->tiles.size(), 1u);
        // The two swapped seeds carry the foreign tile, so for them this also checks that the blob
        // was converted on the way in.
        EXPECT_EQ(Bytes(target->tiles[0]), NativeTile());
        NativeObject::Destroy(target);
    }
}
