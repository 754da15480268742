/*
 * Checks how a network manager's settings and prefab keys survive storage, in the binary stream
 * form of either byte order and in the by-name form. Expected bytes are built by hand in
 * StoredImage and compared with what TransferWrite gives, then similar images are fed through the
 * read calls. The pairs come back sorted with one pair to a key, while the lookup by instance id
 * stays empty until OnLoaded builds it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "modules/network/multiplayer/network_manager.h"
#include "objects/native_object.h"
#include "tests/modules/network/support/recording_packet_peer.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/engine_test_libraries.h"

namespace {

Hash128 KeyOf(uint8_t byte)
{
    Hash128 key;
    std::memset(key.bytes, byte, sizeof(key.bytes));
    return key;
}

class NetworkManagerStoredTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestLibrary library;
        library.registerClasses = &NetworkManager::RegisterClass;
        library.registerTransfers = &NetworkManager::RegisterTransfers;
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), library};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        NetworkManager::SetPeerMaker(&RecordingPacketPeer::Make, &RecordingPacketPeer::Destroy);
    }
    void TearDown() override
    {
        for (NetworkManager* manager : made)
            NativeObject::Destroy(manager);
        NetworkManager::SetPeerMaker(nullptr, nullptr);
        startup.Stop();
    }
    NetworkManager* Make()
    {
        made.push_back(static_cast<NetworkManager*>(
            ProduceObject(&NetworkManager::typeRecord, 0, Label50, CreateMode::Normal)));
        return made.back();
    }

    EngineTestStartup startup;
    std::vector<NetworkManager*> made;
};

// Keys made of one repeated byte read the same in either byte order; the references are null.
std::vector<uint8_t> StoredImage(bool bigEndian, int32_t level, float rate, std::initializer_list<uint8_t> keys)
{
    // The layout is log level, send rate bits and pair count, 4 bytes apiece, then 28 bytes per
    // pair: 16 of key and 12 of zero reference. Two keys thus give 12 + 2 * 28 = 68 bytes.
    ByteImage image(bigEndian);
    image.U32(static_cast<uint32_t>(level)).U32(std::bit_cast<uint32_t>(rate)).U32(static_cast<uint32_t>(keys.size()));
    for (uint8_t key : keys) {
        for (int i = 0; i < 16; ++i)
            image.U8(key);
        image.U32(0).U64(0);
    }
    return image.bytes;
}

TEST_F(NetworkManagerStoredTest, TheStreamFormReadsInBothByteOrdersAndWritesItsLayout)
{
    NetworkManager* source = Make();
    source->SetDebugLogLevel(2);
    source->SetSendRate(30.0f);
    source->AddPrefabKey(KeyOf(9), ObjectRef{});
    source->AddPrefabKey(KeyOf(3), ObjectRef{});
    BoundWriter writer;
    source->TransferWrite(writer.transfer);
    // The keys were added as 9, 3 and are written as 3, 9: the manager keeps its pairs in key
    // order.
    EXPECT_EQ(writer.Complete(), StoredImage(false, 2, 30.0f, {3, 9}));

    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        NetworkManager* read = Make();
        const std::vector<uint8_t> image = StoredImage(swapped, 1, 10.0f, {7, 2, 7});
        BoundReader reader(image);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // The repeated pair is still read through: 12 + 3 * 28 = 96 bytes are consumed, although
        // two pairs are kept.
        EXPECT_EQ(reader.End(), image.size());
        EXPECT_EQ(read->DebugLogLevel(), 1);
        EXPECT_EQ(read->SendRate(), 10.0f);
        ASSERT_EQ(read->PrefabKeys().size(), 2u) << "a key stored twice keeps one pair";
        EXPECT_EQ(read->PrefabKeys()[0].key, KeyOf(2));
        EXPECT_EQ(read->PrefabKeys()[1].key, KeyOf(7));
    }

    // A count the bytes cannot hold fails before anything is reserved.
    NetworkManager* truncated = Make();
    std::vector<uint8_t> image = StoredImage(false, 1, 10.0f, {});
    // The count sits at offset 8, low byte first in this image. Three bytes of 0xFF make it
    // 16777215 pairs, about 470 MB at 28 bytes each, with no byte following.
    image[8] = 0xFF;
    image[9] = 0xFF;
    image[10] = 0xFF;
    BoundReader reader(image);
    truncated->TransferRead(reader.transfer);
    EXPECT_TRUE(truncated->PrefabKeys().empty());
}

TEST_F(NetworkManagerStoredTest, ByNameRoundTripsAndLoadingFillsTheLookup)
{
    NetworkManager* source = Make();
    source->SetDebugLogLevel(1);
    source->SetSendRate(12.5f);
    EXPECT_TRUE(source->AddPrefabKey(KeyOf(4), ObjectRef{}));
    EXPECT_TRUE(source->AddPrefabKey(KeyOf(1), ObjectRef{}));
    StoredForm stored;
    StoreObject(stored, *source);
    NetworkManager* read = Make();
    {
        BoundByName reader(stored);
        read->TransferByName(reader.transfer);
    }
    EXPECT_EQ(read->DebugLogLevel(), 1);
    EXPECT_EQ(read->SendRate(), 12.5f);
    ASSERT_EQ(read->PrefabKeys().size(), 2u);
    EXPECT_EQ(read->PrefabKeys()[0].key, KeyOf(1));

    // The first pair of a key stays; loading maps each prefab's instance id to its key.
    NetworkManager* keys = Make();
    // The references are bare instance ids; the lookup needs the number and not an object behind
    // it.
    EXPECT_TRUE(keys->AddPrefabKey(KeyOf(5), ObjectRef{41}));
    EXPECT_FALSE(keys->AddPrefabKey(KeyOf(5), ObjectRef{42}));
    EXPECT_TRUE(keys->AddPrefabKey(KeyOf(6), ObjectRef{43}));
    // AddPrefabKey leaves the lookup alone, so nothing is found before OnLoaded.
    EXPECT_EQ(keys->FindPrefabKey(41), nullptr);
    keys->OnLoaded(LoadMode::AfterRead);
    ASSERT_NE(keys->FindPrefabKey(41), nullptr);
    EXPECT_EQ(*keys->FindPrefabKey(41), KeyOf(5));
    EXPECT_EQ(*keys->FindPrefabKey(43), KeyOf(6));
    // The refused pair left no trace: 42 lost to 41, which already held key 5.
    EXPECT_EQ(keys->FindPrefabKey(42), nullptr);

    keys->Reset();
    EXPECT_TRUE(keys->PrefabKeys().empty());
    EXPECT_EQ(keys->SendRate(), NetworkManager::DefaultSendRate);
    EXPECT_EQ(keys->DebugLogLevel(), 0);
}

}  // namespace
