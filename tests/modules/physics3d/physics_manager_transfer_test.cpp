// The physics manager's stored form: its layout, both byte orders, the read by name with older
// names, and the setters' rules and the 32-row matrix on every read.

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Checks the physics manager's stored form against a byte image built by hand. Image turns a
// StoredSettings into bytes in either byte order, a reader feeds them to a new manager, and the
// getters, or the bytes the manager writes back, are compared with the settings. Reads by name go
// through a stored form instead, made either from a live manager or from VersionOneSettings, which
// stands for data with older field names.
class PhysicsManagerTransferTest : public Physics3DFixture {};

// The values of one stored manager, so that a test changes just the fields it is about. The layout
// is decided by the order of writes in Image, not by the order of members here.
struct StoredSettings {
    float gravity[3] = {0.0f, -9.81f, 0.0f};
    float bounce = 2.0f;
    float sleep = 0.005f;
    float contactOffset = 0.01f;
    int32_t iterations = 6;
    int32_t velocityIterations = 1;
    // In order: back faces, triggers, switch A, switch B.
    uint8_t bytes[4] = {0, 1, 0, 1};
    // All bits set is also what a read gives to rows that the data does not hold.
    std::vector<uint32_t> rows = std::vector<uint32_t>(32, 0xFFFFFFFFu);
};

// Builds the stream field by field: 12 bytes of gravity, 12 for the reference, 12 for three
// floats, 8 for two counts, 4 single bytes, 4 for the row count and 32 * 4 = 128 of rows, 180 in
// all.
std::vector<uint8_t> Image(bool bigEndian, const StoredSettings& s)
{
    ByteImage image(bigEndian);
    for (const float value : s.gravity)
        image.U32(std::bit_cast<uint32_t>(value));
    image.U32(0).U64(0);  // the default material: none
    image.U32(std::bit_cast<uint32_t>(s.bounce));
    image.U32(std::bit_cast<uint32_t>(s.sleep));
    image.U32(std::bit_cast<uint32_t>(s.contactOffset));
    image.U32(static_cast<uint32_t>(s.iterations));
    image.U32(static_cast<uint32_t>(s.velocityIterations));
    // Four single bytes fill one word, so the row count that follows starts at offset 48, a
    // multiple of 4, and no padding is needed.
    for (const uint8_t byte : s.bytes)
        image.U8(byte);
    // The count is taken from the vector, which lets a test store more or fewer than 32 rows.
    image.U32(static_cast<uint32_t>(s.rows.size()));
    for (const uint32_t row : s.rows)
        image.U32(row);
    return image.bytes;
}

// Data of version 1: the queries-hit-triggers byte under its older name, and the renamed
// fields under theirs.
struct VersionOneSettings {
    // Each value differs from its counterpart in StoredSettings, so a field that the read by name
    // failed to find would show.
    float bounceThresholdVelocity = 3.5f;
    int32_t solverIterations = 12;
    int32_t velocityIterations = 4;
    uint8_t raycastsHitTriggers = 0;

    // The visitor receives the names under which the values are stored; these strings, not the
    // member names, are what the read has to match.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float("bounceThresholdVelocity", bounceThresholdVelocity);
        visitor.Int32("solverIterations", solverIterations);
        visitor.Int32("velocityIterations", velocityIterations);
        visitor.Bool("raycastsHitTriggers", raycastsHitTriggers);
        // Pads after the single byte so that the record ends on an aligned offset.
        visitor.Align();
    }
};

}  // namespace

TEST_F(PhysicsManagerTransferTest, TheStreamIs180BytesAndReadsBackInBothByteOrders)
{
    StoredSettings settings;
    settings.gravity[1] = -3.0f;
    settings.bounce = 1.5f;
    settings.sleep = 0.25f;
    settings.contactOffset = 0.05f;
    settings.iterations = 9;
    settings.velocityIterations = 3;
    settings.bytes[0] = 1;  // back faces
    settings.bytes[1] = 0;  // triggers
    settings.bytes[2] = 1;  // switch A
    settings.rows[5] = 0x1234u;
    // Both passes expect the same values. Row 5 shows a missed swap clearly: 0x00001234 would read
    // as 0x34120000.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        // A new manager for each pass, so values left from the native pass cannot satisfy the
        // swapped one.
        PhysicsManager* read = MakeManager();
        BoundReader reader(Image(swapped, settings));
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        // The read must use up the whole image: a smaller number means a skipped field, a larger
        // one a field too many.
        EXPECT_EQ(reader.End(), 180u);
        EXPECT_EQ(read->GetGravity(), (Vector3f{0.0f, -3.0f, 0.0f}));
        EXPECT_EQ(read->GetBounceThreshold(), 1.5f);
        EXPECT_EQ(read->GetSleepThreshold(), 0.25f);
        EXPECT_EQ(read->GetDefaultContactOffset(), 0.05f);
        EXPECT_EQ(read->GetSolverIterationCount(), 9);
        EXPECT_EQ(read->GetSolverVelocityIterationCount(), 3);
        EXPECT_TRUE(read->GetQueriesHitBackFaces());
        EXPECT_FALSE(read->GetQueriesHitTriggers());
        EXPECT_TRUE(read->GetSceneSwitchA());
        // Not set above: the fourth byte keeps its 1 from StoredSettings.
        EXPECT_TRUE(read->GetSceneSwitchB());
        ASSERT_EQ(read->GetLayerMatrix().Size(), 32u);
        EXPECT_EQ(read->GetLayerMatrix()[5], 0x1234u);

        BoundWriter writer;
        read->TransferWrite(writer.transfer);
        // Writing uses the native order even after a swapped read, so both passes compare with the
        // same image.
        EXPECT_EQ(writer.Complete(), Image(false, settings));
        NativeObject::Destroy(read);
    }
}

TEST_F(PhysicsManagerTransferTest, StoredSettingsTakeTheSettersRules)
{
    struct Case {
        float contactOffset;
        int32_t iterations;
        float expectedOffset;
        int32_t expectedIterations;
        size_t reports;
    };
    // The first two cases hold three bad values each but expect one report: an offset of 0 or less
    // is refused and stays at 0.01 with a report, while iteration counts are brought into 1 to 255
    // silently, as 256 becoming 255 with no report shows.
    for (const Case& c : {Case{0.0f, 0, 0.01f, 1, 1}, Case{-2.0f, -5, 0.01f, 1, 1}, Case{0.5f, 256, 0.5f, 255, 0},
                          Case{0.02f, 1000, 0.02f, 255, 0}}) {
        StoredSettings settings;
        settings.contactOffset = c.contactOffset;
        settings.iterations = c.iterations;
        // One number feeds both iteration counts, so a single expected value covers both setters.
        settings.velocityIterations = c.iterations;
        PhysicsManager* read = MakeManager();
        // Created after the manager, so just the reports of the read are counted.
        ReportCapture reports;
        BoundReader reader(Image(false, settings));
        read->TransferRead(reader.transfer);
        EXPECT_EQ(reports.Count(), c.reports) << c.contactOffset;
        EXPECT_EQ(read->GetDefaultContactOffset(), c.expectedOffset);
        EXPECT_EQ(read->GetSolverIterationCount(), c.expectedIterations);
        EXPECT_EQ(read->GetSolverVelocityIterationCount(), c.expectedIterations);
        NativeObject::Destroy(read);
    }
}

TEST_F(PhysicsManagerTransferTest, AStoredMatrixOfAnyLengthEndsWithExactly32Rows)
{
    // No rows, too few, exactly enough and too many.
    for (const uint32_t count : {0u, 10u, 32u, 40u}) {
        StoredSettings settings;
        settings.rows.assign(count, 0);
        // Row n holds n + 1, so no stored row is 0 and a shifted or repeated row would show.
        for (uint32_t row = 0; row < count; ++row)
            settings.rows[row] = row + 1;
        PhysicsManager* read = MakeManager();
        BoundReader reader(Image(false, settings));
        read->TransferRead(reader.transfer);
        const DynamicArray<uint32_t>& matrix = read->GetLayerMatrix();
        ASSERT_EQ(matrix.Size(), 32u) << count;
        // With 10 stored, row 9 holds 10 and rows 10 to 31 have all bits set; with 40 stored, rows
        // 32 to 39 are dropped.
        for (uint32_t row = 0; row < 32; ++row)
            EXPECT_EQ(matrix[row], row < count ? row + 1 : 0xFFFFFFFFu) << count << " " << row;
        NativeObject::Destroy(read);
    }
}

TEST_F(PhysicsManagerTransferTest, AStoredCountBeyondTheDataSizesNothing)
{
    StoredSettings settings;
    std::vector<uint8_t> bytes = Image(false, settings);
    // Leaves 180 - 128 = 52 bytes, the last four of which are the count.
    bytes.resize(bytes.size() - 32 * 4);  // the count says 32, no row follows
    PhysicsManager* read = MakeManager();
    ReportCapture reports;
    BoundReader reader(std::move(bytes));
    read->TransferRead(reader.transfer);
    // A count taken at its word would size the matrix from data that is not there; the manager
    // still ends with its 32 rows.
    EXPECT_EQ(read->GetLayerMatrix().Size(), 32u);
    NativeObject::Destroy(read);
}

TEST_F(PhysicsManagerTransferTest, TheReadByNameRoundTripsAndFindsOlderNames)
{
    manager->SetGravity(Vector3f{1.0f, 2.0f, 3.0f});
    manager->SetSolverIterationCount(17);
    manager->SetQueriesHitTriggers(false);
    // Set as (2, 9) and read back below as (9, 2): the matrix is symmetric, and both halves must
    // survive storing.
    manager->IgnoreLayerCollision(2, 9, true);
    StoredForm stored;
    StoreObject(stored, *manager);
    // The same 180 bytes as the hand-built image in the stream test.
    EXPECT_EQ(stored.size, 180u);
    PhysicsManager* read = MakeManager();
    {
        BoundByName reader(stored);
        read->TransferByName(reader.transfer);
    }
    EXPECT_EQ(read->GetGravity(), (Vector3f{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(read->GetSolverIterationCount(), 17);
    EXPECT_FALSE(read->GetQueriesHitTriggers());
    EXPECT_TRUE(read->GetIgnoreLayerCollision(9, 2));
    NativeObject::Destroy(read);

    VersionOneSettings older;
    StoredForm oldStored;
    // Stored under the manager's class name with version 1, so the read by name takes it for an
    // older physics manager.
    StoreListedRecord(oldStored, older, PhysicsManager::ClassName, 1);
    PhysicsManager* upgraded = MakeManager();
    {
        BoundByName reader(oldStored);
        upgraded->TransferByName(reader.transfer);
    }
    // From here on each value was stored under an older name, and none of them equals the default
    // that a new manager would show.
    EXPECT_EQ(upgraded->GetBounceThreshold(), 3.5f);
    EXPECT_EQ(upgraded->GetSolverIterationCount(), 12);
    EXPECT_EQ(upgraded->GetSolverVelocityIterationCount(), 4);
    EXPECT_FALSE(upgraded->GetQueriesHitTriggers());
    // Fields the old data did not hold keep their values.
    EXPECT_EQ(upgraded->GetDefaultContactOffset(), 0.01f);
    EXPECT_EQ(upgraded->GetLayerMatrix().Size(), 32u);
    NativeObject::Destroy(upgraded);
}
