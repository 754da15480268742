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
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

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
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * (bigEndian ? 3 - i : i))));
        return *this;
    }
    Image& U64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(value >> (8 * (bigEndian ? 7 - i : i))));
        return *this;
    }
    Image& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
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

std::vector<uint8_t> AreaList(bool bigEndian, uint32_t count, const char* firstName)
{
    Image image(bigEndian);
    image.U32(count);
    for (uint32_t i = 0; i < count; ++i)
        image.Text(i == 0 ? std::string(firstName) : "area " + std::to_string(i)).F(float(i) + 1.5f);
    return image.bytes;
}

std::vector<uint8_t> SceneSettings(bool bigEndian)
{
    Image image(bigEndian);
    image.U32(0).U64(0);  // a null reference: file index 0, local id 0
    return image.bytes;
}

std::vector<uint8_t> Agent(bool bigEndian)
{
    Image image(bigEndian);
    image.U8(1).U8(0).U8(0).U8(0);
    image.F(0.75f).F(4.0f).F(6.0f).U32(20).F(90.0f).F(0.5f);
    image.U8(1).U8(0).U8(1).U8(0);
    image.F(1.5f).F(0.1f).U32(0xFFu).U32(2);
    return image.bytes;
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
    const auto areasAre = [](float cost31, const char* name0) {
        return [cost31, name0](NativeObject& object) {
            auto& areas = static_cast<NavAreaSettings&>(object);
            EXPECT_EQ(areas.GetArea(0).name, name0);
            EXPECT_EQ(areas.GetAreaCost(1), 2.5f);
            EXPECT_EQ(areas.GetAreaCost(31), cost31);
        };
    };
    const auto agentIs = [](NativeObject& object) {
        auto& agent = static_cast<NavAgent&>(object);
        EXPECT_EQ(agent.GetRadius(), 0.75f);
        EXPECT_EQ(agent.GetAvoidancePriority(), 20);
        EXPECT_FALSE(agent.GetAutoBraking());
        EXPECT_EQ(agent.GetAreaMask(), 0xFFu);
        EXPECT_EQ(agent.GetObstacleAvoidanceType(), 2);
    };
    const auto sceneIs = [](NativeObject& object) {
        EXPECT_EQ(static_cast<SceneNavSettings&>(object).navMeshData.instanceId, 0);
    };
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
    };
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const uint32_t index = (seed.options & 3u) % 3u;
        const bool swapped = ((seed.options >> 2) & 3u) % 3u == 1;
        if (folder != nullptr) {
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
        if (index == 2) {
            entity = Entity::CreateWithComponents("read", {"Transform", "NavAgent"});
            object = entity->QueryComponentByTypeRange(NavAgent::typeRecord);
        } else {
            const TypeRecord* record = index == 0 ? &NavAreaSettings::typeRecord : &SceneNavSettings::typeRecord;
            object = ProduceObject(record, 0, Label68, CreateMode::Normal);
            object->Reset();
        }
        BoundReader reader(seed.bytes, FieldList::CopyingBetweenObjects);
        if (swapped)
            object->TransferReadSwapped(reader.transfer);
        else
            object->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), seed.bytes.size());
        seed.check(*object);
        if (entity != nullptr)
            DestroyObjectChecked(entity, false);
        else
            NativeObject::Destroy(object);
    }
}

}  // namespace
