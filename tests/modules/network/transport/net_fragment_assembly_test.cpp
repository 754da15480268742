/*
 * Tests the joining of message fragments: they are added in various orders, and Add answers
 * whether one was stored, completed the message or was dropped. The Fragments helper builds the
 * records and lists those handed back through the release callback, so the tests can check both
 * the joined text and which records were given up. A finished message has to be copied out before
 * Clear, which releases its fragments.
 */
#include "modules/network/transport/net_fragment_assembly.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Fragment records over texts the test keeps; released records are listed.
class Fragments {
public:
    NetMessage* Make(uint8_t id, uint8_t index, uint8_t count, const std::string& text)
    {
        // A deque does not move its elements when it grows at the end, so the data pointer into a
        // text and the returned record pointer stay valid. In a vector, short strings could move
        // along with their characters.
        texts.push_back(text);
        NetMessage& message = records.emplace_back();
        message = NetMessage{};
        message.fragmentId = id;
        message.fragmentIndex = index;
        message.fragmentCount = count;
        message.data = reinterpret_cast<uint8_t*>(texts.back().data());
        message.length = static_cast<uint16_t>(texts.back().size());
        return &message;
    }
    auto Release()
    {
        return [this](NetMessage* message) { released.push_back(message); };
    }
    std::string Assembled(const NetFragmentAssembly& assembly) const
    {
        std::string out(assembly.Length(), '\0');
        assembly.CopyTo(reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }

    std::deque<std::string> texts;
    std::deque<NetMessage> records;
    std::vector<NetMessage*> released;
};

}  // namespace

TEST(NetFragmentAssembly, FragmentsInAnyOrderJoinInIndexOrder)
{
    Fragments f;
    NetFragmentAssembly assembly;
    EXPECT_EQ(assembly.Add(f.Make(1, 2, 3, "!"), f.Release()), NetFragmentResult::Stored);
    EXPECT_EQ(assembly.Add(f.Make(1, 0, 3, "hel"), f.Release()), NetFragmentResult::Stored);
    NetMessage* duplicate = f.Make(1, 0, 3, "xxx");
    EXPECT_EQ(assembly.Add(duplicate, f.Release()), NetFragmentResult::Dropped);
    EXPECT_EQ(f.released, std::vector<NetMessage*>{duplicate});
    EXPECT_EQ(assembly.Add(f.Make(1, 1, 3, "lo"), f.Release()), NetFragmentResult::Complete);
    EXPECT_EQ(f.Assembled(assembly), "hello!");
    assembly.Clear(f.Release());
    // The duplicate was released as soon as it was dropped, and Clear releases the three stored
    // fragments: 1 + 3 = 4.
    EXPECT_EQ(f.released.size(), 4u);
    // A late copy of the finished message is stale.
    EXPECT_EQ(assembly.Add(f.Make(1, 1, 3, "lo"), f.Release()), NetFragmentResult::Dropped);
}

TEST(NetFragmentAssembly, ANewerIdAbandonsTheUnfinishedMessageAndOlderIdsAreStale)
{
    Fragments f;
    NetFragmentAssembly assembly;
    NetMessage* first = f.Make(7, 0, 2, "a");
    assembly.Add(first, f.Release());
    EXPECT_EQ(assembly.Add(f.Make(8, 1, 2, "d"), f.Release()), NetFragmentResult::Stored);
    EXPECT_EQ(f.released, std::vector<NetMessage*>{first});
    EXPECT_EQ(assembly.CurrentId(), 8u);
    EXPECT_EQ(assembly.Add(f.Make(7, 1, 2, "b"), f.Release()), NetFragmentResult::Dropped);
    EXPECT_EQ(assembly.Add(f.Make(8, 0, 2, "c"), f.Release()), NetFragmentResult::Complete);
    EXPECT_EQ(f.Assembled(assembly), "cd");
}

TEST(NetFragmentAssembly, IdsWrapFrom255To1)
{
    Fragments f;
    NetFragmentAssembly assembly;
    // Message 0 uses id 1, message 254 uses id 255 and message 255 wraps to 1, so id 0 never
    // occurs. After 255, id 1 has to count as newer and not as stale.
    for (uint32_t message = 0; message < 256; ++message) {
        const uint8_t id = static_cast<uint8_t>(message % 255 + 1);
        SCOPED_TRACE(id);
        ASSERT_EQ(assembly.Add(f.Make(id, 1, 2, "y"), f.Release()), NetFragmentResult::Stored);
        ASSERT_EQ(assembly.Add(f.Make(id, 0, 2, "x"), f.Release()), NetFragmentResult::Complete);
        ASSERT_EQ(f.Assembled(assembly), "xy");
        assembly.Clear(f.Release());
    }
    EXPECT_EQ(assembly.CurrentId(), 1u) << "the 256th message used id 1 again";
}

TEST(NetFragmentAssembly, TriplesThatFitNoMessageAreDropped)
{
    struct Case {
        const char* name;
        uint8_t index, count;
    };
    // Each triple meets message 3, already begun with a count of 4 and one fragment stored. The
    // bad record must come back without disturbing that fragment.
    const Case cases[] = {
        {"count 0", 0, 0}, {"count above 128", 0, 129}, {"index at the count", 3, 3}, {"count differs", 1, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Fragments f;
        NetFragmentAssembly assembly;
        assembly.Add(f.Make(3, 0, 4, "a"), f.Release());
        NetMessage* bad = f.Make(3, test.index, test.count, "b");
        EXPECT_EQ(assembly.Add(bad, f.Release()), NetFragmentResult::Dropped);
        EXPECT_EQ(f.released, std::vector<NetMessage*>{bad});
        EXPECT_EQ(assembly.Received(), 1u);
    }
}

TEST(NetFragmentAssembly, OneHundredAndTwentyEightFragments)
{
    Fragments f;
    NetFragmentAssembly assembly;
    std::string expected;
    for (uint32_t i = 0; i < 128; ++i) {
        // Neighbouring chunks hold different letters, so swapping two of them would show in the
        // comparison. 128 chunks of 500 bytes give the 64000 expected below.
        const std::string chunk(500, static_cast<char>('a' + i % 26));
        expected += chunk;
        const NetFragmentResult result = assembly.Add(f.Make(1, static_cast<uint8_t>(i), 128, chunk), f.Release());
        ASSERT_EQ(result, i == 127 ? NetFragmentResult::Complete : NetFragmentResult::Stored);
    }
    EXPECT_EQ(assembly.Length(), 64000u);
    EXPECT_EQ(f.Assembled(assembly), expected);
}
