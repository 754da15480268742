// The input manager's live state for frame synchronisation: the field-by-field layout, the
// round trip, and the checks that refuse a peer's bad state whole, with one report and the
// live state unchanged.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "runtime/input_manager.h"
#include "tests/runtime/input_manager_fixture.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// A live state built by hand, field by field; cases break one field.
struct StateImage {
    struct KeySet {
        uint32_t bitCount = 570;
        uint32_t byteCount = 72;
        std::vector<uint32_t> words = std::vector<uint32_t>(18, 0);
    };
    uint32_t axisCount = 1;
    uint32_t axisNameLength = 1;
    float axisGravity = 1.0f;
    uint32_t rowCount = 2;
    uint32_t valuesPerRow = 3;
    float joystickValue = 0.5f;
    KeySet keySets[3];
    float pointer[6] = {1, 2, 3, 4, 5, 6};
    bool truncateLastWord = false;
    uint32_t extraBytes = 0;  // zeros after the last field

    std::vector<uint8_t> Bytes() const
    {
        ByteImage image;
        image.U32(axisCount);
        for (uint32_t axis = 0; axis < axisCount && axis < 4; ++axis) {
            image.U32(axisNameLength).Text("z").Zeros(3);
            for (int32_t text = 0; text < 6; ++text)
                image.U32(0);
            for (const float value : {axisGravity, 0.0f, 1.0f})
                image.U32(std::bit_cast<uint32_t>(value));
            image.U8(0).U8(0).Zeros(2).U32(0).U32(1).U32(0);
        }
        image.U32(rowCount);
        for (uint32_t row = 0; row < rowCount && row < 16; ++row) {
            image.U32(valuesPerRow);
            for (uint32_t value = 0; value < valuesPerRow && value < 32; ++value)
                image.U32(std::bit_cast<uint32_t>(joystickValue));
        }
        for (const KeySet& set : keySets) {
            image.U32(set.bitCount).U32(set.byteCount);
            for (const uint32_t word : set.words)
                image.U32(word);
        }
        for (const float value : pointer)
            image.U32(std::bit_cast<uint32_t>(value));
        image.U32(7);
        if (!truncateLastWord)
            image.U32(8);
        image.Zeros(extraBytes);
        return image.bytes;
    }
};

class InputStateSnapshotTest : public InputManagerTest {
protected:
    static std::vector<uint8_t> Write(const InputManager& input)
    {
        BoundWriter writer;
        input.WriteState(writer.transfer);
        return writer.Complete();
    }
    static bool Read(InputManager& input, const std::vector<uint8_t>& bytes)
    {
        BoundReader reader(bytes, 0, LabelCoreRecords);
        return input.ReadState(reader.transfer);
    }
};

}  // namespace

TEST_F(InputStateSnapshotTest, TheStateIsWrittenFieldByFieldAndReadsBackEqual)
{
    InputManager* source = Produce();
    source->axes.resize(2);
    source->axes[1].SetName("second");
    source->axes[1].positiveKey = 'k';
    source->SetJoystickAxis(11, 27, -0.25f);
    source->SetKeyState(569, true);
    source->SetKeyState('a', true);
    source->SetKeyState('a', false);
    source->mouseDelta = {1, 2};
    source->scrollDelta = {3, 4};
    source->mousePosition = {5, 6};
    source->platformSyncA = 41;
    source->platformSyncB = -42;
    const std::vector<uint8_t> bytes = Write(*source);

    // Behind the axes: 12 rows of 28 values, then three sets of 570 bits in 18 words.
    const size_t keysAt = bytes.size() - (3 * (8 + 72) + 6 * 4 + 8);
    const size_t rowsAt = keysAt - (4 + 12 * (4 + 28 * 4));
    ByteImage tail;
    tail.U32(12);
    for (int32_t row = 0; row < 12; ++row) {
        tail.U32(28);
        for (int32_t value = 0; value < 28; ++value)
            tail.U32(std::bit_cast<uint32_t>(row == 11 && value == 27 ? -0.25f : 0.0f));
    }
    // Held: 569; pressed: 569 and 'a'; released: 'a'.
    const std::vector<std::vector<uint32_t>> setBits = {{569}, {569, 'a'}, {'a'}};
    for (const std::vector<uint32_t>& bits : setBits) {
        tail.U32(570).U32(72);
        for (uint32_t word = 0; word < 18; ++word) {
            uint32_t value = 0;
            for (const uint32_t bit : bits)
                value |= bit / 32 == word ? 1u << (bit % 32) : 0u;
            tail.U32(value);
        }
    }
    for (const float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
        tail.U32(std::bit_cast<uint32_t>(value));
    tail.U32(41).U32(uint32_t(-42));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(rowsAt), bytes.end()), tail.bytes);
    EXPECT_EQ(bytes[0], 2);

    InputManager* read = Produce();
    ReportCapture reports;
    ASSERT_TRUE(Read(*read, bytes));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(Write(*read), bytes);
    ASSERT_EQ(read->axes.size(), 2u);
    EXPECT_EQ(read->axes[1].name, "second");
    EXPECT_EQ(read->axes[1].positiveKey, 'k');
    EXPECT_TRUE(read->IsKeyHeld(569));
    EXPECT_TRUE(read->IsKeyReleased('a'));
    EXPECT_EQ(read->GetJoystickAxis(11, 27), -0.25f);
    EXPECT_EQ(read->mousePosition, Vector2f(5, 6));
    EXPECT_EQ(read->platformSyncB, -42);
}

TEST_F(InputStateSnapshotTest, AStateThatFailsAnyCheckIsRefusedWholeWithOneReport)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(StateImage&)> breakIt;
    };
    const Case cases[] = {
        {"axis count above the cap", [](StateImage& s) {
             s.axisCount = InputManager::MaximumStateAxisCount + 1;
             s.extraBytes = (InputManager::MaximumStateAxisCount + 1) * InputAxis::MinimumStreamSize;
         }},
        {"axis count beyond the stream", [](StateImage& s) { s.axisCount = 1000; }},
        {"axis name beyond the stream", [](StateImage& s) { s.axisNameLength = 0x7FFFFFFF; }},
        {"axis float not finite", [nan](StateImage& s) { s.axisGravity = nan; }},
        {"13 joystick rows", [](StateImage& s) { s.rowCount = 13; }},
        {"29 values in a row", [](StateImage& s) { s.valuesPerRow = 29; }},
        {"row count beyond the stream", [](StateImage& s) { s.rowCount = 0xFFFFFFFF; }},
        {"joystick value not finite", [infinity](StateImage& s) { s.joystickValue = -infinity; }},
        {"571 key bits", [](StateImage& s) { s.keySets[1].bitCount = 571; }},
        {"byte count not a multiple of 4", [](StateImage& s) {
             s.keySets[2].byteCount = 71;
         }},
        {"key bytes beyond the stream", [](StateImage& s) { s.keySets[0].byteCount = 0x7FFFFFFC; }},
        {"pointer value not finite", [nan](StateImage& s) { s.pointer[5] = nan; }},
        {"truncated", [](StateImage& s) { s.truncateLastWord = true; }},
    };

    InputManager* input = Produce();
    input->SetKeyState('q', true);
    input->SetJoystickAxis(4, 4, 0.75f);
    input->mousePosition = {9, 9};
    const std::vector<uint8_t> before = Write(*input);
    ASSERT_TRUE(Read(*Produce(), StateImage().Bytes()));  // the unbroken image is accepted
    for (const Case& c : cases) {
        StateImage state;
        c.breakIt(state);
        ReportCapture reports;
        EXPECT_FALSE(Read(*input, state.Bytes())) << c.what;
        EXPECT_EQ(reports.Count(), 1u) << c.what;
        EXPECT_EQ(Write(*input), before) << c.what;
    }
}

// Stored bytes beyond a set's own words are skipped; the set takes the stored bits, keeps no
// bit above the stored count and still holds a bit for every key code.
TEST_F(InputStateSnapshotTest, KeyBytesBeyondTheSetsWordsAreSkipped)
{
    StateImage state;
    state.keySets[0].bitCount = 40;
    state.keySets[0].byteCount = 16;
    state.keySets[0].words = {0x1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    InputManager* input = Produce();
    input->SetKeyState(300, true);
    ReportCapture reports;
    ASSERT_TRUE(Read(*input, state.Bytes()));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(input->heldKeys.BitCount(), 570u);
    EXPECT_EQ(input->heldKeys.Words()[0], 1u);
    EXPECT_EQ(input->heldKeys.Words()[1], 0xFFu);
    EXPECT_FALSE(input->heldKeys[300]);
    EXPECT_EQ(input->mousePosition, Vector2f(5, 6));
    EXPECT_EQ(input->platformSyncB, 8);
    ASSERT_EQ(input->joystickAxes.size(), 2u);
    EXPECT_EQ(input->joystickAxes[1], InputManager::JoystickRow(3, 0.5f));
    // A shorter set from the peer never drops a later press.
    input->SetKeyState(100, true);
    EXPECT_TRUE(input->heldKeys[100]);
    input->SetKeyState(600, true);
    EXPECT_EQ(reports.Count(), 0u);
}
