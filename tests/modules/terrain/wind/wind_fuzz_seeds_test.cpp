// The seeds of the wind classes' fuzz target (fuzz/terrain_classes_fuzz.cpp): an options byte
// ((class << 4) | context: class 0 the asset, 1 the zone, 2 the tree component; context 0
// native, 1 swapped, 2 by name) and the object's stored data. Each is read here as the target
// reads it; with ENGINE_WRITE_FUZZ_SEEDS set to a folder (fuzz/terrain_classes_corpus) they are
// written there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "objects/object_destruction.h"
#include "objects/object_store_slots.h"
#include "serialize/field_tree.h"
#include "tests/modules/terrain/wind/wind_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

// Zones and trees are written and read back under this one flag, because the flag changes which
// fields are stored. A zone's data under it has no entity reference, so reading with other flags
// would look for fields that are not in the bytes.
constexpr uint32_t Copying = FieldList::CopyingBetweenObjects;

class WindFuzzSeedsTest : public WindTest {
protected:
    void SetUp() override
    {
        WindTest::SetUp();
        // Saved after the base has started the engine, so that what comes back later is the set
        // the running engine installed.
        savedSlots = GetObjectStoreSlots();
    }
    void TearDown() override
    {
        // Put back before the base stops the engine, since the test's own functions know just one
        // asset and must not serve the shutdown.
        GetObjectStoreSlots() = savedSlots;
        WindTest::TearDown();
    }
    ObjectStoreSlots savedSlots;
};

// The stream bytes with each unit of the given widths reversed, in stream order.
std::vector<uint8_t> Swapped(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& units)
{
    // A unit that would run past the end stops the loop. A list that is too long or too short then
    // leaves at different from the byte count, and the check at the end fails. Units of one byte
    // go in the list as well: reversing them changes nothing, but they move at forward.
    std::vector<uint8_t> out = bytes;
    size_t at = 0;
    for (const uint32_t unit : units) {
        if (at + unit > out.size())
            break;
        std::reverse(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + unit));
        at += unit;
    }
    EXPECT_EQ(at, bytes.size()) << "every stored unit listed";
    return out;
}

template <class T>
std::vector<uint8_t> Write(T& object, uint32_t flags)
{
    BoundWriter writer(flags);
    object.TransferWrite(writer.transfer);
    return writer.Complete();
}

// Reads the data into object as the target does for context (0 native, 1 swapped, 2 by name
// against the tree of a fresh object of the class).
void ReadAsTheTarget(NativeObject& object, NativeObject& fresh, uint8_t context, const std::vector<uint8_t>& bytes,
                     uint32_t flags)
{
    // Data read by name needs a field tree beside its bytes. The tree is built from an object of
    // the current class, so the bytes are laid out as native ones and can be copied in unchanged.
    // The tree has to be built with the flags the bytes were written with.
    if (context == 2) {
        StoredForm stored;
        FieldTree::BuildForObject(fresh, stored.tree, flags);
        ASSERT_TRUE(stored.bytes.Resize(uint32_t(bytes.size())));
        std::memcpy(stored.bytes.Data(), bytes.data(), bytes.size());
        stored.EndObject();
        BoundByName reader(stored, flags);
        object.TransferByName(reader.transfer);
        return;
    }
    BoundReader reader(bytes, flags);
    if (context == 1)
        object.TransferReadSwapped(reader.transfer);
    else
        object.TransferRead(reader.transfer);
    // A read that stops early or runs on means the field list and the stored bytes disagree, even
    // if the values happen to match. The by-name path returns before this check.
    EXPECT_EQ(reader.End(), bytes.size());
}

// One file of the corpus: name is the file name, and options goes in front of the bytes as the
// first byte of the file.
struct Seed {
    std::string name;
    uint8_t options;
    std::vector<uint8_t> bytes;
};

void WriteSeeds(const std::vector<Seed>& seeds)
{
    // Without the variable the test only checks the seeds. The folder has to exist already,
    // because opening an ofstream creates no folders. Binary mode keeps a byte of value 10 from
    // being widened on platforms that translate line ends.
    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds) {
        std::ofstream out(std::string(folder) + "/" + seed.name, std::ios::binary);
        out.put(char(seed.options));
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
    }
}

TEST_F(WindFuzzSeedsTest, TheWindClassSeedsReadAsTheTargetReadsThem)
{
    // Static, so that the two lambdas below can use it without a capture; they are handed over as
    // plain functions.
    static int32_t assetId = 0;
    WindData* asset = MakeAsset();
    assetId = asset->GetInstanceId();
    // The asset gets the fixed local id 1 and any other object 0. The instance id differs from run
    // to run, so this keeps the tree's seed bytes the same each time. The resolver below is the
    // inverse, and gives 0 for a reference it does not know.
    GetObjectStoreSlots().ToFileReference = [](const NativeObject* object, FileReference& out) {
        out.fileIndex = 0;
        out.localId = NativeObject::InstanceIdOrZero(object) == assetId ? 1 : 0;
    };
    GetObjectStoreSlots().ResolveFileReference = [](const FileReference& reference, int32_t& outInstanceId) {
        outInstanceId = reference.fileIndex == 0 && reference.localId == 1 ? assetId : 0;
    };

    // The asset: curves that move, gusts' ranges, flags set.
    for (int32_t index = 0; index < 100; ++index)
        asset->GetParameters().p[WindParameters::OscillatorRateCurves + index] = 0.5f + float(index % 10) * 0.1f;
    asset->GetParameters().p[WindParameters::GustChance] = 0.5f;
    asset->GetParameters().f[3] = 1;
    asset->GetParameters().f[9] = 1;
    asset->GetParameters().p[WindParameters::BendLengthScale] = 2.0f;
    const std::vector<uint8_t> assetBytes = Write(*asset, 0);
    // One 4-byte unit stands before the parameters, followed by 4 bytes for each float and a
    // single byte for each flag. A parameter added to the asset changes the counts, and with them
    // this list.
    std::vector<uint32_t> assetUnits = {4};
    assetUnits.insert(assetUnits.end(), WindParameters::FloatCount, 4);
    assetUnits.insert(assetUnits.end(), WindParameters::FlagCount, 1);

    WindZone* zone = PlaceZone(Vector3f(), WindZoneRecord::Spherical, 3.0f, 12.0f);
    zone->SetWindPulseMagnitude(0.25f);
    const std::vector<uint8_t> zoneBytes = Write(*zone, Copying);
    // The first four bytes stay as they are, then come the mode and five floats: 4 + 6 * 4 = 28
    // bytes.
    const std::vector<uint32_t> zoneUnits = {1, 1, 1, 1, 4, 4, 4, 4, 4, 4};

    Entity* treeEntity = Entity::CreateWithComponents("tree", {"Transform", "Tree"});
    auto* tree = static_cast<TreeComponent*>(treeEntity->QueryComponentByTypeRange(TreeComponent::typeRecord));
    ASSERT_NE(tree, nullptr);
    tree->windData = ObjectRef{assetId};
    const std::vector<uint8_t> treeBytes = Write(*tree, Copying);
    const std::vector<uint32_t> treeUnits = {4, 8};

    // Native and by-name seeds of a class share their bytes and differ in the options byte alone,
    // since the by-name tree describes the native layout.
    const std::vector<Seed> seeds = {
        {"asset_native", 0x00, assetBytes},
        {"asset_swapped", 0x01, Swapped(assetBytes, assetUnits)},
        {"asset_by_name", 0x02, assetBytes},
        {"zone_native", 0x10, zoneBytes},
        {"zone_swapped", 0x11, Swapped(zoneBytes, zoneUnits)},
        {"zone_by_name", 0x12, zoneBytes},
        {"tree_native", 0x20, treeBytes},
        {"tree_swapped", 0x21, Swapped(treeBytes, treeUnits)},
        {"tree_by_name", 0x22, treeBytes},
    };
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        // For 0x12 the low two bits give context 2 and the high half gives kind 1: a zone read by
        // name.
        const uint8_t context = seed.options & 3;
        const uint32_t kind = seed.options >> 4;
        if (kind == 0) {
            WindData* read = MakeAsset();
            WindData* fresh = MakeAsset();
            ReadAsTheTarget(*read, *fresh, context, seed.bytes, 0);
            // Compared bit for bit, so a float that is only nearly right fails.
            EXPECT_EQ(std::memcmp(&read->GetParameters(), &asset->GetParameters(), sizeof(WindParameters)), 0);
            NativeObject::Destroy(read);
            NativeObject::Destroy(fresh);
        } else if (kind == 1) {
            // Made with a mode, radius and strength other than the seed's, so the checks below can
            // pass only if the read really set them.
            WindZone* read = PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
            WindZone* fresh = PlaceZone(Vector3f(), WindZoneRecord::Directional, 1.0f);
            ReadAsTheTarget(*read, *fresh, context, seed.bytes, Copying);
            EXPECT_EQ(read->GetMode(), WindZoneRecord::Spherical);
            EXPECT_EQ(read->GetRadius(), 12.0f);
            EXPECT_EQ(read->GetWindMain(), 3.0f);
            EXPECT_EQ(read->GetWindPulseMagnitude(), 0.25f);
            DestroyEntityHierarchy(read->GetEntity());
            DestroyEntityHierarchy(fresh->GetEntity());
        } else {
            Entity* entity = Entity::CreateWithComponents("read", {"Transform", "Tree"});
            auto* read = static_cast<TreeComponent*>(entity->QueryComponentByTypeRange(TreeComponent::typeRecord));
            // The same object can serve as the fresh one here: its tree is finished before the
            // read changes any of its fields.
            ReadAsTheTarget(*read, *read, context, seed.bytes, Copying);
            EXPECT_EQ(read->windData.instanceId, assetId);
            DestroyEntityHierarchy(entity);
        }
    }
    WriteSeeds(seeds);
}

}  // namespace
