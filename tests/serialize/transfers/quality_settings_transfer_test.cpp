// The quality settings and their levels through the real transfer contexts: the stream form
// in both byte orders, a level count that cannot fit, the field tree read back by name, and
// the by-name upgrades of older layouts (version-1 levels, versions 4, 3 and 2).

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <vector>

#include "runtime/quality_settings.h"
#include "tests/runtime/settings_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/support/report_capture.h"

namespace {

class QualitySettingsTransferTest : public SettingsObjectTest {
protected:
    void SetUp() override
    {
        SettingsObjectTest::SetUp();
        quality = Produce<QualitySettings>();
    }

    QualitySettings* quality = nullptr;
};

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// currentLevel 1, one level "ab" with distinct values, lodLevelFloor 3: the stream form.
std::vector<uint8_t> SettingsImage(bool bigEndian)
{
    ByteImage bytes(bigEndian);
    bytes.U32(1).U32(1);
    bytes.U32(2).Text("ab").Zeros(2);
    bytes.U32(5).U32(2).U32(3).U32(0).U32(4);                    // countOption .. shadowCascades
    bytes.U32(Bits(50.0f)).U32(Bits(0.5f)).U32(Bits(0.25f));      // distances, split
    bytes.U32(Bits(0.1f)).U32(Bits(0.2f)).U32(Bits(0.3f));        // the four-split fractions
    bytes.U32(4).U32(2).U32(1).U32(8);                            // skinWeights .. msaaSamples
    bytes.U8(1).U8(0).U8(1).U8(0);                                // render options, aligned
    bytes.U32(2).U32(Bits(1.5f)).U32(6).U32(99).U32(33).U32(512); // vSyncCount .. uploadBufferLimit
    bytes.U32(3);
    return bytes.bytes;
}

void ExpectImageValues(const QualitySettings& quality)
{
    ASSERT_EQ(quality.levels.size(), 1u);
    const QualityLevel& level = quality.levels[0];
    EXPECT_EQ(quality.currentLevel, 1);
    EXPECT_EQ(quality.lodLevelFloor, 3);
    EXPECT_EQ(level.name, "ab");
    EXPECT_EQ(level.countOption, 5);
    EXPECT_EQ(level.shadowProjection, 0);
    EXPECT_EQ(level.shadowCascades, 4);
    EXPECT_EQ(level.shadowDistance, 50.0f);
    EXPECT_EQ(level.shadowCascadeSplits4.z, 0.3f);
    EXPECT_EQ(level.msaaSamples, 8);
    EXPECT_EQ(level.renderOptionA, 1);
    EXPECT_EQ(level.renderOptionB, 0);
    EXPECT_EQ(level.renderOptionC, 1);
    EXPECT_EQ(level.vSyncCount, 2);
    EXPECT_EQ(level.lodBias, 1.5f);
    EXPECT_EQ(level.maximumLodLevel, 6);
    EXPECT_EQ(level.particleBudget, 99);
    EXPECT_EQ(level.uploadBufferLimit, 512);
}

}  // namespace

// The read takes the index as stored (1, with one level): the repair is the object store's
// AfterRead, after the whole load.
TEST_F(QualitySettingsTransferTest, BothByteOrdersReadTheStreamFormAndTheWriteGivesItBack)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        const std::vector<uint8_t> image = SettingsImage(swapped);
        BoundReader reader(image);
        if (swapped)
            quality->TransferReadSwapped(reader.transfer);
        else
            quality->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), image.size());
        ExpectImageValues(*quality);
    }
    BoundWriter writer;
    quality->TransferWrite(writer.transfer);
    EXPECT_EQ(writer.Complete(), SettingsImage(false));
}

TEST_F(QualitySettingsTransferTest, ALevelCountBeyondTheDataIsReportedAndKeepsTheLevels)
{
    quality->Reset();
    ByteImage bytes(false);
    bytes.U32(0).U32(1000000).U32(0);
    ReportCapture reports;
    BoundReader reader(bytes.bytes);
    quality->TransferRead(reader.transfer);
    EXPECT_EQ(reports.CountContaining({"quality levels"}), 1u);
    EXPECT_EQ(quality->levels.size(), 6u);
}

TEST_F(QualitySettingsTransferTest, TheFieldTreeFormReadsBackByName)
{
    {
        BoundReader reader(SettingsImage(false));
        quality->TransferRead(reader.transfer);
    }
    StoredForm stored;
    StoreObject(stored, *quality);
    auto* copy = Produce<QualitySettings>();
    copy->Reset();  // six levels that the stored one replaces
    {
        BoundByName reader(stored);
        copy->TransferByName(reader.transfer);
    }
    ExpectImageValues(*copy);
}

namespace {

// Stored data of older layouts, written through the same visitors under the class's name.
struct VersionOneLevel {
    static constexpr const char* TypeName = QualityLevel::TypeName;
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 4;
    CoreString name{"old"};
    int32_t msaaSamples = 2;
    uint8_t sync = 1;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.Align();
        visitor.Int32("msaaSamples", msaaSamples);
        visitor.Bool(QualityLevel::SyncFieldName, sync);
        visitor.Align();
    }
};

template <class Levels, int32_t StoredVersion>
struct OldSettings {
    static constexpr int32_t Version = StoredVersion;
    int32_t currentLevel = 0;
    Levels levels;
    int32_t former[4] = {1, 0, 0, 4};
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("currentLevel", currentLevel);
        if constexpr (StoredVersion <= 3) {
            for (size_t index = 0; index < levels.size(); ++index)
                visitor.Record(QualityLevel::DefaultLevelNames[index], levels[index]);
        } else {
            visitor.RecordArray("levels", levels, "levels");
        }
        if constexpr (StoredVersion <= 4) {
            for (int32_t index = 0; index < 4; ++index)
                visitor.Int32(QualitySettings::FormerLevelFields[index], former[index]);
        }
    }
};

}  // namespace

TEST_F(QualitySettingsTransferTest, VersionOneLevelsTakeVerticalSyncFromTheOldBool)
{
    OldSettings<std::vector<VersionOneLevel>, 5> old;
    old.levels.resize(3);
    old.levels[1].sync = 0;
    old.levels[2].sync = 2;  // any non-zero byte is set
    StoredForm stored;
    StoreListedRecord(stored, old, QualitySettings::ClassName, old.Version);
    {
        BoundByName reader(stored);
        reader.Read(*quality, QualitySettings::ClassName);
    }
    ASSERT_EQ(quality->levels.size(), 3u);
    EXPECT_EQ(quality->levels[0].vSyncCount, 1);
    EXPECT_EQ(quality->levels[1].vSyncCount, 0);
    EXPECT_EQ(quality->levels[2].vSyncCount, 1);
    EXPECT_EQ(quality->levels[0].msaaSamples, 2);
    EXPECT_EQ(quality->levels[0].particleBudget, 4);  // not stored: a new record's
}

TEST_F(QualitySettingsTransferTest, OlderLayoutsUpgradeTheirLevelsAndIndexByName)
{
    {
        // Version 4: a list of six takes the default names; the first older integer decides.
        OldSettings<std::vector<QualityLevel>, 4> old;
        old.levels.resize(6);
        old.levels[2].particleBudget = 7;
        StoredForm stored;
        StoreListedRecord(stored, old, QualitySettings::ClassName, old.Version);
        BoundByName reader(stored);
        reader.Read(*quality, QualitySettings::ClassName);
        ASSERT_EQ(quality->levels.size(), 6u);
        EXPECT_EQ(quality->levels[5].name, QualityLevel::DefaultLevelNames[5]);
        EXPECT_EQ(quality->levels[2].particleBudget, 7);
        EXPECT_EQ(quality->currentLevel, 1);
    }
    {
        // Version 2: six named fields over the default levels, projections cleared.
        OldSettings<std::array<VersionOneLevel, 6>, 2> old;
        StoredForm stored;
        StoreListedRecord(stored, old, QualitySettings::ClassName, old.Version);
        BoundByName reader(stored);
        reader.Read(*quality, QualitySettings::ClassName);
        ASSERT_EQ(quality->levels.size(), 6u);
        const auto defaults = QualityLevel::BuildDefaultLevels();
        for (size_t index = 0; index < 6; ++index) {
            EXPECT_EQ(quality->levels[index].name, defaults[index].name);  // renamed again
            EXPECT_EQ(quality->levels[index].msaaSamples, 2);              // stored
            EXPECT_EQ(quality->levels[index].particleBudget, defaults[index].particleBudget);
            EXPECT_EQ(quality->levels[index].shadowProjection, 0);
        }
    }
}
