// The records that cross the runtime's interface and the ones built from them: index lists,
// bit sets, the unique index set, camera descriptions, contexts and gate bits.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "modules/visibility/camera_desc.h"

namespace {

using namespace Visibility;

TEST(VisibilityRecordsTest, IndexListsStoreUpToTheirCapacityAndKeepCounting)
{
    // One element more than the capacity of 3, kept as a guard that must stay 0.
    int32_t storage[4] = {};
    alignas(8) uint8_t memory[sizeof(IndexList) + 8];
    // The start is off by one on purpose; the 8 spare bytes leave room to round it up.
    IndexList* list = IndexList::Init(memory + 1, storage, 3, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list) % alignof(IndexList), 0u);
    for (int32_t i = 0; i < 5; ++i)
        list->Append(10 + i);
    // Appending 10 to 14 stores 10, 11 and 12 but counts all five, so a caller can tell that the
    // list was too short.
    EXPECT_EQ(list->count, 5);
    EXPECT_EQ(list->StoredCount(), 3);
    EXPECT_EQ(storage[2], 12);
    EXPECT_EQ(storage[3], 0) << "nothing past the capacity";
    list->reserved = 99;
    list->SetCount(2);
    EXPECT_EQ(list->StoredCount(), 2);
    // `SetCount` also clears this field.
    EXPECT_EQ(list->reserved, 0);
}

TEST(VisibilityRecordsTest, UniqueIndexSetAppendsNewIndicesOnceAndSkipsOutOfRangeOnes)
{
    // Exactly capacity entries on the heap: an append past them is an overflow.
    std::unique_ptr<int32_t[]> output(new int32_t[5]{3, 1, 0, 0, 0});
    UniqueIndexSet set;
    // The output already holds 3 and 1, and the set must treat both as present.
    ASSERT_TRUE(set.Init(5, output.get(), 2));
    // 1 and 3 are known, 4 and 2 are appended, and -1, 5 and the huge index are outside 0 to 4, so
    // the count goes from 2 to 4.
    const int32_t added[] = {1, 4, 3, 2, -1, 5, 1 << 30};
    set.AddRange(added, 7);
    EXPECT_EQ(set.Count(), 4);
    EXPECT_EQ(output[0], 3);
    EXPECT_EQ(output[1], 1);
    EXPECT_EQ(output[2], 4);
    EXPECT_EQ(output[3], 2);
    // The first 0 fills the last place; the second 0 and the 4 are repeats.
    const int32_t rest[] = {0, 0, 4};
    set.AddRange(rest, 3);
    EXPECT_EQ(set.Count(), 5);
    EXPECT_EQ(output[4], 0);
}

TEST(VisibilityRecordsTest, CameraDescTransposesOnRequestAndConvertsTheDepthRange)
{
    alignas(4) uint8_t memory[sizeof(CameraDesc) + 4];
    CameraDesc* camera = CameraDesc::Init(memory + 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(camera) % 4, 0u);
    // Elements on the diagonal are 1 and the others 0: both matrices start as identity.
    EXPECT_EQ(camera->matrix[5], 1.0f);
    EXPECT_EQ(camera->matrix[1], 0.0f);
    EXPECT_EQ(camera->secondMatrix[15], 1.0f);
    EXPECT_EQ(camera->extraPlaneCount, 0);

    float source[16];
    for (int i = 0; i < 16; ++i)
        source[i] = float(i);
    const float position[3] = {1, 2, 3};
    // With a last argument of 0 the matrix is transposed, so element 1 takes source element 4;
    // with 1 it is copied as given.
    camera->SetMatrix(source, position, 0, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->matrix[i], float((i % 4) * 4 + i / 4)) << "element " << i;
    camera->SetMatrix(source, position, 0, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->matrix[i], float(i));
    camera->SetMatrix(source, position, 1, 1);
    // The depth conversion replaces elements 8 to 11 by the sum with the element four further on,
    // times the scale. Element 8 becomes (8 + 12) * scale, while element 12 stays 12.
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(camera->matrix[i], float((i + i + 4) * DepthRangeScale)) << i;
    EXPECT_EQ(camera->matrix[12], 12.0f);
    EXPECT_EQ(camera->depthMode, 1);
    EXPECT_EQ(camera->position[2], 3.0f);
}

TEST(VisibilityRecordsTest, ExtraPlanesAreCappedAtSixteen)
{
    float planes[20][4];
    for (int i = 0; i < 20; ++i)
        for (int c = 0; c < 4; ++c)
            planes[i][c] = float(i);
    CameraDesc camera;
    camera.Construct();
    struct Case {
        int32_t given;
        int32_t kept;
    };
    // Each call replaces the count of the one before, and a negative count gives 0.
    for (const Case c : {Case{20, 16}, Case{16, 16}, Case{3, 3}, Case{-4, 0}}) {
        camera.SetExtraPlanes(planes, c.given);
        EXPECT_EQ(camera.extraPlaneCount, c.kept) << c.given;
    }
    // Set again because the last case left no planes. Index 15 is the last one kept.
    camera.SetExtraPlanes(planes, 20);
    EXPECT_EQ(camera.extraPlanes[15][0], 15.0f);
}

TEST(VisibilityRecordsTest, BitSetsContextsAndGateBits)
{
    uint32_t words[3] = {};
    BitSetView bits;
    // The size is in bytes, 12 here for 96 bits, and `true` sets all of them.
    bits.Init(words, sizeof(words), true);
    for (const uint32_t word : words)
        EXPECT_EQ(word, 0xFFFFFFFFu);
    // 37 = 32 + 5, so bit 5 of word 1 is cleared and its neighbour 36 stays set.
    bits.Set(37, false);
    EXPECT_EQ(words[1], ~(1u << 5)) << "bit i is bit i mod 32 of word i / 32";
    EXPECT_FALSE(bits.Test(37));
    EXPECT_TRUE(bits.Test(36));

    alignas(8) uint8_t memory[sizeof(VisibilityContext) + 8];
    // Filled with a pattern, so the null pointers checked below must come from `Init` and not from
    // memory that was zero already.
    std::memset(memory, 0xAB, sizeof(memory));
    IndexList list;
    VisibilityContext* context = VisibilityContext::Init(memory + 3, &list, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(context) % alignof(VisibilityContext), 0u);
    EXPECT_EQ(context->objectList, &list);
    EXPECT_EQ(context->filterList, nullptr);
    EXPECT_EQ(context->screenSizes, nullptr);
    context->SetCellList(&list);
    EXPECT_EQ(context->cellList, &list);

    GateStateBits* gates = GateStateBits::Create(40);
    ASSERT_NE(gates, nullptr);
    // Gate 39 is the last of the 40 and lies in the second word.
    EXPECT_TRUE(gates->bits.Test(39)) << "gates start open";
    GateStateBits::Free(gates);
    // A negative count gives null, and `Free` accepts null.
    EXPECT_EQ(GateStateBits::Create(-1), nullptr);
    GateStateBits::Free(nullptr);
}

}  // namespace
