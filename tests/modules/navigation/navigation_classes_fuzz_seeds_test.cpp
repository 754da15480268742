// The seeds of the navigation classes' fuzz target: an options byte and a stored object each,
// laid out by hand in either byte order. The test reads each seed as the target does and
// checks a value; with ENGINE_WRITE_FUZZ_SEEDS set to a folder
// (fuzz/navigation_classes_corpus) it also writes them there, each native seed a second time
// for the read by name.

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/modules/navigation/nav_manager_test_support.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/off_mesh_link.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// Collects the bytes of one stored object in a chosen byte order. Calls chain in field order, and
// the caller writes the padding after single bytes itself.
class Image {
public:
    explicit Image(bool bigEndian) : bigEndian(bigEndian) {}
    Image& U8(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    Image& U32(uint32_t value)
    {
        // The shift picks which byte goes out first: 0x01020304 becomes 04 03 02 01 in
        // little-endian order and 01 02 03 04 in big-endian order.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * (bigEndian ? 3 - i : i))));
        return *this;
    }
    Image& U64(uint64_t value)
    {
        // A 64-bit value has to be written whole: two U32 calls, low half first, would leave the
        // halves in the wrong order in a big-endian image.
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(value >> (8 * (bigEndian ? 7 - i : i))));
        return *this;
    }
    Image& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    // The length excludes the padding, which is counted from the start of the image: "first" at
    // offset 0 takes 4 + 5 bytes and three zeros.
    Image& Text(const std::string& text)
    {
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;

private:
    bool bigEndian;
};

// Area i costs i + 1.5, which is where the checks get 2.5 for area 1 and 32.5 for area 31. Asking
// for 40 records adds eight behind area 31 without changing those values.
std::vector<uint8_t> AreaList(bool bigEndian, uint32_t count, const char* firstName)
{
    Image image(bigEndian);
    image.U32(count);
    for (uint32_t i = 0; i < count; ++i)
        image.Text(i == 0 ? std::string(firstName) : "area " + std::to_string(i)).F(float(i) + 1.5f);
    return image.bytes;
}

// All 12 bytes are zero, so the image is the same in either byte order; the two scene seeds differ
// in their options byte.
std::vector<uint8_t> SceneSettings(bool bigEndian)
{
    Image image(bigEndian);
    image.U32(0).U64(0);  // a null reference: file index 0, local id 0
    return image.bytes;
}

// The first flag is followed by three padding bytes, the second group of three by one. The zero in
// the middle of that group is the auto braking that the check expects to be off.
std::vector<uint8_t> Agent(bool bigEndian)
{
    Image image(bigEndian);
    image.U8(1).U8(0).U8(0).U8(0);
    image.F(0.75f).F(4.0f).F(6.0f).U32(20).F(90.0f).F(0.5f);
    image.U8(1).U8(0).U8(1).U8(0);
    image.F(1.5f).F(0.1f).U32(0xFFu).U32(2);
    return image.bytes;
}

// The shape is followed by the extents 0.75, 1.5, 0.75. In the second flag group, 1 turns carving
// on and the 0 after it clears the stationary-only flag; the last float is the time of 2 seconds.
std::vector<uint8_t> Obstacle(bool bigEndian)
{
    Image image(bigEndian);
    image.U8(1).U8(0).U8(0).U8(0);
    image.U32(NavObstacle::Capsule).F(0.75f).F(1.5f).F(0.75f).F(0.25f);
    image.U8(1).U8(0).U8(0).U8(0);
    image.F(0.0f).F(1.5f).F(0.0f).F(2.0f);
    return image.bytes;
}

// The object ends in three flag bytes without padding, 39 bytes in all. The test compares the
// reader's end with that exact size, so padding added here would fail it.
std::vector<uint8_t> Link(bool bigEndian)
{
    Image image(bigEndian);
    image.U8(1).U8(0).U8(0).U8(0);
    image.U32(4).U32(0).U64(0).U32(0).U64(0).F(2.5f);
    image.U8(0).U8(1).U8(1);
    return image.bytes;
}

// The older obstacle layouts the target reads by name with bit 0x40, stored as their writer
// did.
struct RadiusObstacleLayout {
    // The expected result halves the height: radius 0.5 and height 2 become the extents (0.5, 1,
    // 0.5), with the center raised by 1 so that the base stays at 0.
    float radius = 0.5f;
    float height = 2.0f;
    uint8_t enabled = 1;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The version tag is what marks these fields as the older form; radius and height have no
        // direct counterpart among the current extents.
        visitor.Version(NavObstacle::LastVersionWithRadius);
        visitor.UInt8(EnabledComponent::EnabledFieldName, enabled);
        visitor.Align();
        visitor.Float("radius", radius);
        visitor.Float("height", height);
    }
};
struct SizeObstacleLayout {
    int32_t shape = NavObstacle::Box;
    // Full sizes, where the current class holds half of them: (2, 4, 6) is read as the extents (1,
    // 2, 3). The center carries over unchanged.
    Vector3f size{2, 4, 6};
    Vector3f center{0.5f, 0.5f, 0.5f};
    uint8_t enabled = 1;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(NavObstacle::LastVersionWithSizes);
        visitor.UInt8(EnabledComponent::EnabledFieldName, enabled);
        visitor.Align();
        visitor.Int32("shape", shape);
        visitor.Record("size", size);
        visitor.Record("center", center);
    }
};

// Stores a layout under the current class name, so that the read by name takes it for that class.
// The caller's stored form is filled as well and is needed for the reading, since the returned
// bytes carry just the data, cut to the stored size.
template <class Layout>
std::vector<uint8_t> LegacyObstacle(StoredForm& stored)
{
    Layout layout;
    StoreListedRecord(stored, layout, "NavObstacle");
    return std::vector<uint8_t>(stored.bytes.begin(), stored.bytes.begin() + stored.size);
}

using NavigationClassesFuzzSeedsTest = NavManagerTest;

TEST_F(NavigationClassesFuzzSeedsTest, SeedsReadAsTheirNamesSay)
{
    struct Seed {
        const char* name;
        uint8_t options;  // class + 4 x context, as the target reads it
        std::vector<uint8_t> bytes;
        std::function<void(NativeObject&)> check;
    };
    // The returned check keeps the name as a bare pointer, so it must be given text that outlives
    // the seeds, such as a literal. Areas 0, 1 and 31 cover the first, the second and the last one
    // tested.
    const auto areasAre = [](float cost31, const char* name0) {
        return [cost31, name0](NativeObject& object) {
            auto& areas = static_cast<NavAreaSettings&>(object);
            EXPECT_EQ(areas.GetArea(0).name, name0);
            EXPECT_EQ(areas.GetAreaCost(1), 2.5f);
            EXPECT_EQ(areas.GetAreaCost(31), cost31);
        };
    };
    // The expected values repeat what Agent writes, so the two must be changed together.
    const auto agentIs = [](NativeObject& object) {
        auto& agent = static_cast<NavAgent&>(object);
        EXPECT_EQ(agent.GetRadius(), 0.75f);
        EXPECT_EQ(agent.GetAvoidancePriority(), 20);
        EXPECT_FALSE(agent.GetAutoBraking());
        EXPECT_EQ(agent.GetAreaMask(), 0xFFu);
        EXPECT_EQ(agent.GetObstacleAvoidanceType(), 2);
    };
    // A null reference must come out as instance id 0.
    const auto sceneIs = [](NativeObject& object) {
        EXPECT_EQ(static_cast<SceneNavSettings&>(object).navMeshData.instanceId, 0);
    };
    const auto obstacleIs = [](NativeObject& object) {
        auto& obstacle = static_cast<NavObstacle&>(object);
        EXPECT_EQ(obstacle.GetShape(), NavObstacle::Capsule);
        EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.75f, 1.5f, 0.75f));
        EXPECT_TRUE(obstacle.GetCarving());
        EXPECT_FALSE(obstacle.GetCarveOnlyStationary());
        EXPECT_EQ(obstacle.GetCarvingTimeToStationary(), 2.0f);
    };
    const auto linkIs = [](NativeObject& object) {
        auto& link = static_cast<OffMeshLink&>(object);
        EXPECT_EQ(link.GetArea(), 4);
        EXPECT_EQ(link.GetCostOverride(), 2.5f);
        EXPECT_FALSE(link.GetBiDirectional());
        EXPECT_TRUE(link.GetAutoUpdatePositions());
    };
    // Adding 4 to the options selects the swapped read, and the image beside it must then be
    // big-endian. In the legacy row the old name of area 0 goes in and the current default name is
    // expected back.
    const Seed seeds[] = {
        {"areas_native", 0, AreaList(false, 32, "first"), areasAre(32.5f, "first")},
        {"areas_swapped", 0 + 4, AreaList(true, 32, "first"), areasAre(32.5f, "first")},
        {"areas_40_records", 0, AreaList(false, 40, "first"), areasAre(32.5f, "first")},
        {"areas_legacy_area0", 0, AreaList(false, 32, NavAreaSettings::LegacyArea0Name),
         areasAre(32.5f, NavAreaSettings::DefaultArea0Name)},
        {"scene_native", 1, SceneSettings(false), sceneIs},
        {"scene_swapped", 1 + 4, SceneSettings(true), sceneIs},
        {"agent_native", 2, Agent(false), agentIs},
        {"agent_swapped", 2 + 4, Agent(true), agentIs},
        {"obstacle_native", 0x10, Obstacle(false), obstacleIs},
        {"obstacle_swapped", 0x10 + 4, Obstacle(true), obstacleIs},
        {"link_native", 0x20, Link(false), linkIs},
        {"link_swapped", 0x20 + 4, Link(true), linkIs},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // Bits 4 and 5 choose a component class and override the low two bits: 0x10 gives index 3,
        // the obstacle, and 0x20 gives 4, the link. Otherwise the low bits modulo 3 give 0 for
        // areas, 1 for scene settings and 2 for the agent.
        const uint32_t component = (seed.options >> 4) & 3u;
        const uint32_t index = component == 1 ? 3u : component == 2 ? 4u : (seed.options & 3u) % 3u;
        // Bits 2 and 3 hold the context: 0x14 >> 2 is 5, and 5 & 3 is 1, so that seed is swapped.
        // The value 8 written below sets context 2, the read by name.
        const bool swapped = ((seed.options >> 2) & 3u) % 3u == 1;
        if (folder != nullptr) {
            // A seed file is the options byte followed directly by the object's bytes. Binary mode
            // keeps a byte that looks like a line end from being translated.
            const auto write = [&](const std::string& name, uint8_t options) {
                std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
                out.put(char(options));
                out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
            };
            write(seed.name, seed.options);
            // The read by name takes the native layout against the class's own tree.
            if (!swapped)
                write(std::string(seed.name) + "_by_name", uint8_t(seed.options | 8));
        }
        NativeObject* object = nullptr;
        Entity* entity = nullptr;
        // Indices 2 to 4 are components and need an entity to live on. The two arrays run in
        // parallel and are offset by 2, so a new component class must be added to both at the same
        // place.
        if (index >= 2) {
            const TypeRecord* const records[] = {&NavAgent::typeRecord, &NavObstacle::typeRecord,
                                                 &OffMeshLink::typeRecord};
            const char* const names[] = {"NavAgent", "NavObstacle", "OffMeshLink"};
            entity = Entity::CreateWithComponents("read", {"Transform", names[index - 2]});
            object = entity->QueryComponentByTypeRange(*records[index - 2]);
        } else {
            // The other two classes stand alone: they are produced directly and reset to their
            // defaults before the read.
            const TypeRecord* record = index == 0 ? &NavAreaSettings::typeRecord : &SceneNavSettings::typeRecord;
            object = ProduceObject(record, 0, Label68, CreateMode::Normal);
            object->Reset();
        }
        BoundReader reader(seed.bytes, FieldList::CopyingBetweenObjects);
        // Big-endian bytes go through the swapped read and little-endian ones through the plain
        // read, which presumes a little-endian host.
        if (swapped)
            object->TransferReadSwapped(reader.transfer);
        else
            object->TransferRead(reader.transfer);
        // Requiring the whole seed to be consumed catches a missing or extra field even where the
        // checked values agree. For the 40-record seed it means the eight surplus areas are read
        // too.
        EXPECT_EQ(reader.End(), seed.bytes.size());
        seed.check(*object);
        // The component goes with its entity and must not be destroyed on its own; an object
        // without an entity is destroyed directly.
        if (entity != nullptr)
            DestroyObjectChecked(entity, false);
        else
            NativeObject::Destroy(object);
    }
}

TEST_F(NavigationClassesFuzzSeedsTest, OlderObstacleSeedsReadByNameAsTheirVersionsSay)
{
    struct Seed {
        const char* name;
        uint8_t options;  // obstacle, by name, older tree (+1: version 2)
        // Each row names one instance of the template, which lets a single loop store two
        // unrelated layout types.
        std::vector<uint8_t> (*store)(StoredForm&);
        Vector3f extents;
        Vector3f center;
        int32_t shape;
    };
    // The expected values are converted ones, not the stored ones. The older version has no shape
    // field and must come out as a capsule, while the newer one stores a box and keeps it.
    const Seed seeds[] = {
        {"obstacle_version1_by_name", 0x10 + 8 + 0x40, &LegacyObstacle<RadiusObstacleLayout>, {0.5f, 1, 0.5f},
         {0, 1, 0}, NavObstacle::Capsule},
        {"obstacle_version2_by_name", 0x10 + 8 + 0x40 + 1, &LegacyObstacle<SizeObstacleLayout>, {1, 2, 3},
         {0.5f, 0.5f, 0.5f}, NavObstacle::Box},
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // Each round gets a fresh stored form, which has to outlive the reader bound to it below.
        StoredForm stored;
        const std::vector<uint8_t> bytes = seed.store(stored);
        if (folder != nullptr) {
            std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
            out.put(char(seed.options));
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        Entity* entity = Entity::CreateWithComponents("read", {"Transform", "NavObstacle"});
        auto* obstacle = static_cast<NavObstacle*>(entity->QueryComponentByTypeRange(NavObstacle::typeRecord));
        {
            // The inner block ends the reader before the values are checked and the entity is
            // destroyed.
            BoundByName reader(stored);
            obstacle->TransferByName(reader.transfer);
        }
        EXPECT_EQ(obstacle->GetShape(), seed.shape);
        EXPECT_EQ(obstacle->GetExtents(), seed.extents);
        EXPECT_EQ(obstacle->GetCenter(), seed.center);
        // Neither older layout stores this flag, so false has to come from the read of an older
        // version.
        EXPECT_FALSE(obstacle->GetCarveOnlyStationary());
        DestroyObjectChecked(entity, false);
    }
}

}  // namespace
