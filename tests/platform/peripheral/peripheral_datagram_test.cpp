// The peripheral datagrams: each kind written and parsed back, and every malformed form refused.

#include "platform/peripheral/peripheral_datagram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace PeripheralDatagram;

// WriteTracker returns the number of bytes written, which marks the end of the range. The
// arguments are evaluated before the vector copies anything, so the buffer is already filled by
// then.
std::vector<uint8_t> Tracker()
{
    uint8_t bytes[MaxDatagramBytes];
    const TrackerReport report{1.5, 4, {1.0, 2.0, 3.0}, {0.0, 0.0, 0.6, 0.8}};
    return std::vector<uint8_t>(bytes, bytes + WriteTracker("Head", report, bytes));
}

// The count must not exceed MaxAnalogChannels, because the loop fills values without a check.
// Channel 3, for example, holds 1.5; halves are exact in binary, so tests can compare with
// equality.
std::vector<uint8_t> Analog(uint32_t count)
{
    AnalogReport report{};
    report.channelCount = count;
    for (uint32_t index = 0; index < count; ++index)
        report.values[index] = index * 0.5;
    uint8_t bytes[MaxDatagramBytes];
    return std::vector<uint8_t>(bytes, bytes + WriteAnalog("Dials", report, bytes));
}

TEST(PeripheralDatagramTest, EveryKindReadsBackAsWritten)
{
    Parsed parsed;
    const std::vector<uint8_t> tracker = Tracker();
    ASSERT_TRUE(Parse(tracker.data(), tracker.size(), parsed));
    EXPECT_EQ(parsed.type, Type::Report);
    EXPECT_EQ(parsed.kind, Kind::Tracker);
    // The name is read together with its length instead of relying on a terminator.
    EXPECT_EQ(std::string(parsed.name, parsed.nameLength), "Head");
    EXPECT_EQ(parsed.tracker.sensor, 4);
    EXPECT_EQ(parsed.tracker.position[2], 3.0);
    EXPECT_EQ(parsed.tracker.rotation[3], 0.8);

    // The largest permitted count shows that a full report still fits into MaxDatagramBytes, and
    // its last channel that nothing was cut off.
    const std::vector<uint8_t> analog = Analog(MaxAnalogChannels);
    ASSERT_TRUE(Parse(analog.data(), analog.size(), parsed));
    EXPECT_EQ(parsed.analog.channelCount, MaxAnalogChannels);
    EXPECT_EQ(parsed.analog.values[MaxAnalogChannels - 1], (MaxAnalogChannels - 1) * 0.5);

    uint8_t bytes[MaxDatagramBytes];
    // The buffer is reused for the remaining kinds, so Parse must be given the returned length;
    // bytes from an earlier, longer datagram may still follow it.
    uint32_t length = WriteButton("Pad", ButtonReport{0.0, 31, 1}, bytes);
    ASSERT_TRUE(Parse(bytes, length, parsed));
    EXPECT_EQ(parsed.kind, Kind::Button);
    EXPECT_EQ(parsed.button.button, 31);
    length = WriteSubscribe(Kind::Analog, "Dials", bytes);
    ASSERT_TRUE(Parse(bytes, length, parsed));
    EXPECT_EQ(parsed.type, Type::Subscribe);
    length = WriteKeepAlive(Kind::Button, "Pad", bytes);
    ASSERT_TRUE(Parse(bytes, length, parsed));
    EXPECT_EQ(parsed.type, Type::KeepAlive);
}

// Apart from the empty one, the cases start from a datagram that parses and spoil one thing, so a
// refusal points to that check.
TEST(PeripheralDatagramTest, MalformedDatagramsAreRefused)
{
    const std::vector<uint8_t> tracker = Tracker();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header only", std::vector<uint8_t>(tracker.begin(), tracker.begin() + HeaderBytes)});
    cases.push_back({"truncated payload", std::vector<uint8_t>(tracker.begin(), tracker.end() - 1)});
    std::vector<uint8_t> longer = tracker;
    longer.push_back(0);
    cases.push_back({"a byte too many", longer});
    std::vector<uint8_t> magic = tracker;
    magic[0] = 'X';
    cases.push_back({"wrong magic", magic});
    std::vector<uint8_t> version = tracker;
    // The header offsets used from here on are 4 for the version, 5 for the type, 6 for the kind
    // and 7 for the name length.
    version[4] = 2;
    cases.push_back({"wrong version", version});
    std::vector<uint8_t> type = tracker;
    type[5] = 4;
    cases.push_back({"unknown type", type});
    std::vector<uint8_t> kind = tracker;
    kind[6] = 3;
    cases.push_back({"unknown kind", kind});
    std::vector<uint8_t> noName = tracker;
    noName[7] = 0;
    cases.push_back({"empty name", noName});
    std::vector<uint8_t> longName = tracker;
    // The name "Head" has 4 bytes, so a length of 200 reaches past the end of the datagram.
    longName[7] = 200;
    cases.push_back({"name past the bytes", longName});
    std::vector<uint8_t> analog = Analog(2);
    std::vector<uint8_t> overCount = analog;
    const uint32_t tooMany = MaxAnalogChannels + 1;
    // The count lies behind the header, the 5 bytes of "Dials" and 8 more bytes of payload.
    // Renaming the device in Analog would move it.
    std::memcpy(overCount.data() + HeaderBytes + 5 + 8, &tooMany, 4);
    cases.push_back({"channel count above the cap", overCount});
    std::vector<uint8_t> countPastBytes = analog;
    // Only two values were written, so a count of three claims 8 bytes more than the datagram
    // holds.
    const uint32_t three = 3;
    std::memcpy(countPastBytes.data() + HeaderBytes + 5 + 8, &three, 4);
    cases.push_back({"channel count past the bytes", countPastBytes});
    for (const Case& item : cases) {
        Parsed parsed;
        // For the empty case data() may be null, with a size of 0.
        EXPECT_FALSE(Parse(item.bytes.data(), item.bytes.size(), parsed)) << item.what;
    }
}

TEST(PeripheralDatagramTest, WritersRefuseNamesThatDoNotFitAndCountsAboveTheCap)
{
    uint8_t bytes[MaxDatagramBytes];
    // One byte over the limit. Dropping the first character below leaves exactly MaxNameBytes,
    // which must still be accepted, so both sides of the limit are tested.
    const std::string tooLong(MaxNameBytes + 1, 'n');
    EXPECT_EQ(WriteSubscribe(Kind::Button, "", bytes), 0u);
    EXPECT_EQ(WriteSubscribe(Kind::Button, tooLong.c_str(), bytes), 0u);
    EXPECT_NE(WriteSubscribe(Kind::Button, tooLong.substr(1).c_str(), bytes), 0u);
    AnalogReport report{};
    report.channelCount = MaxAnalogChannels + 1;
    // A writer signals refusal by returning 0, which no written datagram can have as its length.
    EXPECT_EQ(WriteAnalog("Dials", report, bytes), 0u);
}

}  // namespace
