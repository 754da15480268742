// Sorted hash vectors: key order, lazy normalisation, the content hash and the difference that
// reconciliation runs on.

#include "render/lighting/realtime/sorted_hash_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/hash/spooky_hash.h"

namespace {

// Drives the sorted vector through appending, normalising, searching, hashing, comparing and
// removing, and then the simpler list that sorts on each insert. Appending only marks the vector
// as unsorted; order and uniqueness come with Normalise, so tests that look at positions go
// through it first. Key builds a hash from two 64-bit halves, which lets the expected order be
// read from the numbers, and KeysOf returns the normalised keys for comparison with a plain
// vector.
Hash128 Key(uint64_t first, uint64_t second)
{
    Hash128 key;
    std::memcpy(key.bytes, &first, 8);
    std::memcpy(key.bytes + 8, &second, 8);
    return key;
}

// The range is copied only after normalising, since appended elements are neither in order nor
// unique until then. The vector is changed by this, hence the non-const reference.
std::vector<Hash128> KeysOf(SortedHashVector<Hash128>& vector)
{
    vector.Normalise();
    return std::vector<Hash128>(vector.begin(), vector.end());
}

TEST(SortedHashVectorTest, KeysOrderAsTwoLittleEndianHalvesFirstHalfFirst)
{
    SortedHashVector<Hash128> vector(MemoryLabel::LabelTempThread);
    // Byte 7 is the top byte of the first half, byte 8 the low byte of the second: a key with a
    // larger second half but a smaller first half sorts first.
    const Hash128 a = Key(1, 0xFFFFFFFFFFFFFFFFull);
    const Hash128 b = Key(2, 0);
    const Hash128 c = Key(2, 1);
    // Only byte 7 of this key is set. Compared byte by byte from byte 0 it would sort before a,
    // but as a little-endian number its first half is the largest of the four.
    const Hash128 d = Key(0x0100000000000000ull, 0);
    for (const Hash128& key : {d, c, a, b})
        vector.Append(key);
    EXPECT_EQ(KeysOf(vector), (std::vector<Hash128>{a, b, c, d}));
    EXPECT_EQ(vector.Find(c), vector.begin() + 2);
    EXPECT_EQ(vector.Find(Key(3, 0)), vector.end());
}

TEST(SortedHashVectorTest, NormaliseIsLazyAndKeepsOneElementPerKey)
{
    SortedHashVector<HashKeyPayload> vector(MemoryLabel::LabelTempThread);
    EXPECT_EQ(vector.Normalise(), 0u);  // nothing to do
    vector.Append({Key(5, 5), 1});
    EXPECT_TRUE(vector.IsSortDirty());
    // The result is the number of elements left after sorting and merging, here the single one.
    EXPECT_EQ(vector.Normalise(), 1u);
    EXPECT_FALSE(vector.IsSortDirty());
    EXPECT_EQ(vector[0].payload, 1u);
    vector.Append({Key(5, 5), 2});
    vector.Append({Key(4, 0), 3});
    // Three elements go in, the old one and two new ones, and the two with key (5, 5) become one.
    EXPECT_EQ(vector.Normalise(), 2u);
    EXPECT_TRUE(vector[0].key == Key(4, 0));
    // Only the key is checked: the test leaves open which payload of the repeated key survives.
    EXPECT_TRUE(vector[1].key == Key(5, 5));
}

TEST(SortedHashVectorTest, ContentHashDependsOnTheKeysAloneAndChainsSpookyHash)
{
    SortedHashVector<Hash128> empty(MemoryLabel::LabelTempThread);
    EXPECT_TRUE(empty.ContentHash().IsZero());

    SortedHashVector<HashKeyPayload> first(MemoryLabel::LabelTempThread);
    SortedHashVector<HashKeyPayload> second(MemoryLabel::LabelTempThread);
    const std::vector<Hash128> keys = {Key(9, 1), Key(1, 2), Key(4, 4), Key(1, 1)};
    // Both vectors get the same keys in opposite order and with different payloads, so equal
    // hashes show that neither matters.
    for (size_t i = 0; i < keys.size(); ++i) {
        first.Append({keys[i], i});
        second.Append({keys[keys.size() - 1 - i], 100 + i});
    }
    second.Append({keys[2], 7});  // a repeat changes nothing
    // Neither vector was normalised by the test, so the hash has to sort and merge repeats itself
    // before it runs over the keys.
    EXPECT_TRUE(first.ContentHash() == second.ContentHash());

    // The chain by hand: each key in key order, seeded with the previous result.
    std::vector<Hash128> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    uint64_t h1 = 0;
    uint64_t h2 = 0;
    // The two halves are both seed and result: each call reads what the previous one left there.
    // Hashing the keys in another order would give another value.
    for (const Hash128& key : sorted)
        SpookyHash128(key.bytes, 16, &h1, &h2);
    EXPECT_TRUE(first.ContentHash() == Key(h1, h2));

    // Hash-dirty stays set: a later change is seen.
    first.Append({Key(100, 0), 0});
    // The first vector now has a fifth key. A hash kept from the earlier call would still compare
    // equal here.
    EXPECT_FALSE(first.ContentHash() == second.ContentHash());
}

TEST(SortedHashVectorTest, DifferenceListsAddedKeysAndRemovedElements)
{
    // The inputs may be in any order, while the two expected lists are in key order, as the
    // difference must return them.
    struct Case {
        const char* name;
        std::vector<Hash128> current;
        std::vector<Hash128> wanted;
        std::vector<Hash128> added;
        std::vector<Hash128> removed;
    };
    const Hash128 a = Key(1, 0), b = Key(2, 0), c = Key(3, 0), d = Key(4, 0);
    // In "mixed" the current keys are 1, 3, 4 and the wanted ones 2, 3. Key 3 is in both and drops
    // out, 2 is added, and 1 and 4 are removed.
    const std::vector<Case> cases = {
        {"empty current", {}, {c, a}, {a, c}, {}},
        {"empty wanted", {b, a}, {}, {}, {a, b}},
        {"equal sets", {a, b}, {b, a}, {}, {}},
        {"mixed", {a, c, d}, {b, c}, {b}, {a, d}},
        {"wanted beyond current", {a}, {a, b, c}, {b, c}, {}},
    };
    for (const Case& test : cases) {
        SortedHashVector<HashKeyPair> current(MemoryLabel::LabelTempThread);
        SortedHashVector<Hash128> wanted(MemoryLabel::LabelTempThread);
        for (const Hash128& key : test.current)
            current.Append({key, Key(77, 0)});
        for (const Hash128& key : test.wanted)
            wanted.Append(key);
        SortedHashDifference<HashKeyPair> result;
        // The result counts both lists together, so "mixed" gives 1 + 2 = 3 and equal sets give 0,
        // which means there is nothing to do.
        EXPECT_EQ(current.Difference(wanted, result), test.added.size() + test.removed.size()) << test.name;
        std::vector<Hash128> added(result.added.begin(), result.added.end());
        std::vector<Hash128> removed;
        // Added entries are bare keys, but removed ones carry their second hash too, so a caller
        // can still use what belonged to the key.
        for (const HashKeyPair& element : result.removed) {
            removed.push_back(element.key);
            EXPECT_TRUE(element.second == Key(77, 0)) << test.name << ": removed elements are whole";
        }
        EXPECT_EQ(added, test.added) << test.name;
        EXPECT_EQ(removed, test.removed) << test.name;
    }
}

TEST(SortedHashVectorTest, RemoveKeysRemovesThePresentOnesAndSkipsTheAbsent)
{
    SortedHashVector<HashKeyPayload> vector(MemoryLabel::LabelTempThread);
    for (uint64_t i = 0; i < 5; ++i)
        vector.Append({Key(i, 0), i});
    const Hash128 absent[] = {Key(99, 0)};
    vector.RemoveKeys(absent, 1);
    EXPECT_EQ(vector.Size(), 5u);
    // The list is unsorted and has one absent key and one repeat. Only 4 and 0 take something
    // away, so 5 elements become 3, and the second 0 must not remove a neighbour.
    const Hash128 some[] = {Key(4, 0), Key(0, 0), Key(99, 0), Key(0, 0)};
    vector.RemoveKeys(some, 4);
    EXPECT_EQ(vector.Size(), 3u);
    for (uint64_t i : {1, 2, 3})
        EXPECT_NE(vector.Find(Key(i, 0)), vector.end()) << i;
    const Hash128 rest[] = {Key(1, 0), Key(2, 0), Key(3, 0)};
    vector.RemoveKeys(rest, 3);
    EXPECT_EQ(vector.Size(), 0u);
    // Removing down to nothing must also mark the hash as stale, or the old content hash would
    // stand for an empty vector.
    EXPECT_TRUE(vector.IsHashDirty());
}

TEST(SortedHashVectorTest, RemoveKeysOfMoreThanTheStackHoldsEmptiesTheVector)
{
    SortedHashVector<HashKeyPayload> vector(MemoryLabel::LabelTempThread);
    std::vector<Hash128> keys;
    for (uint64_t i = 0; i < 1200; ++i) {
        // 7919 and 1200 have no common factor, so the first halves run through 0 to 1199 once each
        // in scrambled order: 0, 719, 238 and so on. No key repeats, and each has to be found.
        keys.push_back(Key(i * 7919 % 1200, i));
        vector.Append({keys.back(), i});
    }
    vector.RemoveKeys(keys.data(), uint32_t(keys.size()));
    EXPECT_EQ(vector.Size(), 0u);
}

TEST(SortedHashVectorTest, SwapRemoveOfTheLastElementMovesNoOther)
{
    SortedHashVector<Hash128> vector(MemoryLabel::LabelTempThread);
    for (uint64_t i = 0; i < 3; ++i)
        vector.Append(Key(i, 0));
    vector.Normalise();
    // The element to remove is itself the last one, so there is nothing to move into its place.
    vector.SwapRemove(vector.begin() + 2);
    ASSERT_EQ(vector.Size(), 2u);
    EXPECT_TRUE(vector[0] == Key(0, 0));
    EXPECT_TRUE(vector[1] == Key(1, 0));
    // Here the last element takes the freed first place.
    vector.SwapRemove(vector.begin());
    ASSERT_EQ(vector.Size(), 1u);
    EXPECT_TRUE(vector[0] == Key(1, 0));
}

TEST(SortedHashListTest, InsertUniqueKeepsTheListSortedAndReportsRepeats)
{
    SortedHashList list;
    // The order puts new keys at the front (1), at the back (9) and in the middle (3 and 7).
    for (uint64_t value : {5, 1, 9, 3, 7}) {
        const auto result = list.InsertUnique(Key(value, 0));
        EXPECT_TRUE(result.inserted);
        // The returned element is read at once, before the next insert can shift the list.
        EXPECT_TRUE(*result.element == Key(value, 0));
    }
    // A repeat gives back the element already stored, and the comparison below shows that the list
    // did not grow.
    const auto repeat = list.InsertUnique(Key(3, 0));
    EXPECT_FALSE(repeat.inserted);
    EXPECT_TRUE(*repeat.element == Key(3, 0));
    std::vector<Hash128> expected;
    for (uint64_t value : {1, 3, 5, 7, 9})
        expected.push_back(Key(value, 0));
    EXPECT_EQ(std::vector<Hash128>(list.Keys().begin(), list.Keys().end()), expected);
}

}  // namespace
