/*
 * Checks TaggedPointer, a pointer and a 32-bit tag that are read and exchanged as one word. Each
 * test sets a known pair, applies one operation with matching or stale expectations, and then
 * checks both parts. The operations treat the tag differently: PushIfTag leaves it, TakeAllSetTag
 * stores the one it is given, and TakeIfMatches moves it on by one.
 */
#include "core/threads/tagged_pointer.h"

#include <gtest/gtest.h>

namespace {

struct Node {
    Node* next = nullptr;
    int value = 0;
};

// Reads the word both as a pair and part by part, so the accessors are checked against each other
// as well as against the expected values.
void ExpectWord(const TaggedPointer& word, const void* pointer, uint32_t tag)
{
    const TaggedValue value = word.Get();
    EXPECT_EQ(value.pointer, pointer);
    EXPECT_EQ(value.tag, tag);
    EXPECT_EQ(word.GetPointer(), pointer);
    EXPECT_EQ(word.GetTag(), tag);
}

}  // namespace

TEST(TaggedPointer, TheMachineExchangesSixteenBytesWithOneLockedInstruction)
{
    // The build refuses to compile the word without an inline 16-byte exchange; the
    // processor must also have it.
    EXPECT_TRUE(__builtin_cpu_supports("cmpxchg16b"));
}

TEST(TaggedPointer, SetClearAndReadBackBothParts)
{
    Node node;
    TaggedPointer word;
    ExpectWord(word, nullptr, 0);
    word.Set(&node, 0xFFFFFFFFu);
    ExpectWord(word, &node, 0xFFFFFFFFu);
    word.Clear();
    ExpectWord(word, nullptr, 0);
}

TEST(TaggedPointer, CompareExchangeFailsOnEitherPartAndHandsBackTheWord)
{
    Node a, b;
    TaggedPointer word;
    word.Set(&a, 7);

    // The pointer matches and just the tag is behind, 6 against 7. The failed exchange overwrites
    // the expected value with the word's content, so a caller can retry without reading again.
    TaggedValue staleTag{&a, 6};
    EXPECT_FALSE(word.CompareExchange(staleTag, {&b, 8}));
    EXPECT_EQ(staleTag.pointer, &a);
    EXPECT_EQ(staleTag.tag, 7u);

    TaggedValue stalePointer{&b, 7};
    EXPECT_FALSE(word.CompareExchange(stalePointer, {&b, 8}));
    EXPECT_EQ(stalePointer.pointer, &a);
    ExpectWord(word, &a, 7);

    TaggedValue current{&a, 7};
    EXPECT_TRUE(word.CompareExchange(current, {&b, 8}));
    ExpectWord(word, &b, 8);
}

TEST(TaggedPointer, PushIfTagLinksAChainWhileTheTagHolds)
{
    Node old, first, last;
    first.next = &last;
    TaggedPointer word;
    word.Set(&old, 5);

    // The word now points to `first`, and the old top hangs behind `last`; the tag is compared but
    // stays 5.
    EXPECT_TRUE(word.PushIfTag(&first, &last, 5));
    ExpectWord(word, &first, 5);
    EXPECT_EQ(last.next, &old);
}

TEST(TaggedPointer, PushIfTagWithAStaleTagAnswersFalseAndChangesNothing)
{
    Node old, node;
    node.next = &node;  // must stay as it is
    TaggedPointer word;
    word.Set(&old, 6);

    EXPECT_FALSE(word.PushIfTag(&node, &node, 5));
    ExpectWord(word, &old, 6);
    EXPECT_EQ(node.next, &node);
}

TEST(TaggedPointer, TakeAllSetTagEmptiesTheWordWhateverItHeld)
{
    Node node;
    TaggedPointer word;

    word.Set(&node, 6);  // the usual case: one below the new tag
    EXPECT_EQ(word.TakeAllSetTag(7), &node);
    ExpectWord(word, nullptr, 7);

    // The held tag 2 is not the one before 7, yet the word must still be emptied and given tag 7.
    word.Set(&node, 2);
    EXPECT_EQ(word.TakeAllSetTag(7), &node);
    ExpectWord(word, nullptr, 7);

    EXPECT_EQ(word.TakeAllSetTag(0), nullptr);  // the tag wraps: 0 - 1 is 0xFFFFFFFF
    ExpectWord(word, nullptr, 0);
}

TEST(TaggedPointer, TakeIfMatchesTakesOnlyTheExpectedPair)
{
    Node a, b;
    TaggedPointer word;
    word.Set(&a, 9);

    EXPECT_EQ(word.TakeIfMatches(&a, 8), nullptr);
    EXPECT_EQ(word.TakeIfMatches(&b, 9), nullptr);
    ExpectWord(word, &a, 9);

    // Both parts match, so the pointer is handed out and the tag goes from 9 to 10, which makes
    // any copy of the old pair stale.
    EXPECT_EQ(word.TakeIfMatches(&a, 9), &a);
    ExpectWord(word, nullptr, 10);
}
