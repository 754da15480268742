/*
 * Checks the containers that hold animated values by type, and the kernels that blend, copy and
 * fill them. Most tests build a small layout, create value sets, masks and weights from it in a
 * bump allocator, run one operation and compare single entries with numbers worked out by hand.
 * Two kinds of flag matter throughout: a mask selects the entries an operation may write, and a
 * touched or untouched flag tells whether the target already holds a partial result. The
 * operations update those flags, so the order of calls within a test matters and flags are reset
 * between independent checks.
 */
#include "modules/animation/runtime/value_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "math/quaternion.h"
#include "modules/animation/runtime/value_set_ops.h"
#include "tests/modules/animation/runtime/rig_fixture.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using BlobTest::BumpAllocator;

class ValueSetTest : public RecordTransferTest {};

// A layout of n entries of each type, ids 100 * type + entry.
ValueSetLayout* LayoutOf(BumpAllocator& allocator, uint32_t n)
{
    // Descriptors are grouped by type in this order. With n = 3, floats fill places 0 to 2,
    // integers 3 to 5, bools 6 to 8 and positions 9 to 11. An n of up to 100 keeps the ids
    // distinct.
    const uint32_t types[] = {ValueType::Float, ValueType::Integer, ValueType::Bool, ValueType::Position,
                              ValueType::Rotation, ValueType::Scale};
    auto* layout = new (allocator.Allocate(sizeof(ValueSetLayout), 4)) ValueSetLayout();
    auto* descriptors = static_cast<ValueDescriptor*>(
        OffsetPtrArray::AllocateZeroed(RefOf(layout->descriptors, &allocator), 6 * n, sizeof(ValueDescriptor), 4));
    uint32_t at = 0;
    for (const uint32_t type : types)
        for (uint32_t entry = 0; entry < n; ++entry)
            descriptors[at++] = ValueDescriptor{100 * type + entry, type, entry};
    return layout;
}

TEST_F(ValueSetTest, StreamSizeAndFieldKinds)
{
    BumpAllocator allocator(8192);
    auto* values = new (allocator.Allocate(sizeof(ValueSet), 4)) ValueSet();
    OffsetPtrArray::Allocate16(RefOf(values->positions, &allocator), 2);
    auto* rotations = static_cast<Float4Slot*>(OffsetPtrArray::Allocate16(RefOf(values->rotations, &allocator), 1));
    rotations[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    OffsetPtrArray::AllocateFloats(RefOf(values->floats, &allocator), 3);
    OffsetPtrArray::AllocateBytes(RefOf(values->bools, &allocator), 5);
    const std::vector<uint8_t> bytes = BlobTest::Write(*values, &allocator);
    // 84 is what six 4-byte counts (24), two positions of three floats (24), one rotation (16),
    // three floats (12) and five bools padded to 8 add up to.
    EXPECT_EQ(bytes.size(), 84u);

    auto* read = new (allocator.Allocate(sizeof(ValueSet), 4)) ValueSet();
    ASSERT_FALSE(BlobTest::Read(*read, bytes, false, &allocator));
    EXPECT_EQ(read->rotations[0].w, 1.0f);
    EXPECT_EQ(read->bools.Size(), 5u);
    // Writing the copy again and comparing bytes covers the arrays that have no check of their
    // own.
    EXPECT_EQ(BlobTest::Write(*read, &allocator), bytes);
}

TEST_F(ValueSetTest, CreationCarvesOneBlockInLayoutOrder)
{
    BumpAllocator allocator(64 * 1024);
    ValueSetLayout* layout = LayoutOf(allocator, 3);
    ValueSet* values = ValueSets::Create(*layout, allocator);
    ASSERT_NE(values, nullptr);
    // The set itself starts on a 64-byte boundary, and the arrays within it are aligned for vector
    // access, as the scales show below.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 64, 0u);
    EXPECT_EQ(values->positions.Size(), 3u);
    // A new set holds a neutral pose: identity rotations, scales of one and zero for the plain
    // values.
    EXPECT_EQ(values->rotations[2].w, 1.0f);
    EXPECT_EQ(values->scales[1].y, 1.0f);
    EXPECT_EQ(values->floats[2], 0.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->scales.Data()) % 16, 0u);
    ValueSetMask* mask = ValueSets::CreateMask(*layout, allocator);
    EXPECT_EQ(mask->integers.Size(), 3u);
    // Masks start cleared, so an operation given a new mask selects nothing until flags are set.
    EXPECT_EQ(mask->rotations[0], 0);
    ValueSetWeights* weights = ValueSets::CreateWeights(*layout, allocator);
    EXPECT_EQ(weights->floats.Size(), 3u);

    // Id 602 is entry 2 of the positions, which start at place 9, hence 9 + 2 = 11. An id that is
    // absent and a null table both give -1.
    EXPECT_EQ(FindIdIn12ByteTable(layout, 602), 11);
    EXPECT_EQ(FindIdIn12ByteTable(layout, 5), -1);
    EXPECT_EQ(FindIdIn12ByteTable(nullptr, 602), -1);
    ValueSetLayout* prefix = ValueSetLayouts::CopyPrefix(*layout, 4, allocator);
    EXPECT_EQ(prefix->descriptors.Size(), 4u);
    // The first four descriptors are the three floats and integer 0, whose id is 100 * 3 + 0 =
    // 300.
    EXPECT_EQ(prefix->descriptors[3].id, 300u);
    ValueSetLayout* sequential = ValueSetLayouts::CreateSequential(allocator, ValueType::Rotation, 2);
    EXPECT_EQ(sequential->descriptors[1].index, 1u);
    EXPECT_EQ(sequential->descriptors[1].valueType, ValueType::Rotation);
}

TEST_F(ValueSetTest, WeightedSumsBlendAndComplete)
{
    BumpAllocator allocator(64 * 1024);
    ValueSetLayout* layout = LayoutOf(allocator, 1);
    ValueSet* a = ValueSets::Create(*layout, allocator);
    ValueSet* b = ValueSets::Create(*layout, allocator);
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    ValueSet* sum = ValueSets::Create(*layout, allocator);
    ValueSetMask* all = ValueSets::CreateMask(*layout, allocator);
    // Needed because a new mask is all zero, and accumulation leaves unselected entries alone.
    ValueSets::SetAll(*all, 1);
    ValueSetMask* touched = ValueSets::CreateMask(*layout, allocator);
    ValueSetWeights* sums = ValueSets::CreateWeights(*layout, allocator);
    a->floats[0] = 4.0f;
    b->floats[0] = 8.0f;
    defaults->floats[0] = 100.0f;
    a->positions[0] = {4.0f, 0.0f, 0.0f, 0.0f};
    b->positions[0] = {8.0f, 0.0f, 0.0f, 0.0f};
    defaults->positions[0] = {100.0f, 0.0f, 0.0f, 0.0f};
    // A marker in the unused lane, to show that vector arithmetic on three components leaves it in
    // place.
    sum->positions[0].w = 7.0f;
    ValueSets::AccumulateWeighted(*sum, *sums, *touched, *a, *all, 0.25f);
    ValueSets::AccumulateWeighted(*sum, *sums, *touched, *b, *all, 0.5f);
    // The two weights reach 0.75, and the finishing step takes the missing 0.25 from the defaults:
    // 1 + 4 + 25 = 30.
    ValueSets::FinishWeightedSum(*sum, *all, *sums, defaults);
    EXPECT_FLOAT_EQ(sum->floats[0], 0.25f * 4 + 0.5f * 8 + 0.25f * 100);
    EXPECT_FLOAT_EQ(sum->positions[0].x, 0.25f * 4 + 0.5f * 8 + 0.25f * 100);
    // The fourth lane of a vector entry is never touched.
    EXPECT_EQ(sum->positions[0].w, 7.0f);

    // q and then -q at equal weights do not cancel.
    const Float4Slot q{0.0f, 0.6f, 0.0f, 0.8f};
    a->rotations[0] = q;
    b->rotations[0] = {-q.x, -q.y, -q.z, -q.w};
    // Clearing the touched flags is enough to start a new sum. The first contribution to an
    // untouched entry replaces the old sum and the old weight, so neither needs to be zeroed.
    ValueSets::Clear(*touched);
    ValueSets::AccumulateWeighted(*sum, *sums, *touched, *a, *all, 0.5f);
    ValueSets::AccumulateWeighted(*sum, *sums, *touched, *b, *all, 0.5f);
    // The weights add up to 1 and no defaults are given. The dot product of q and -q is -1, so the
    // second term is flipped and the sum is q again, not zero.
    ValueSets::FinishWeightedSum(*sum, *all, *sums, nullptr);
    EXPECT_NEAR(sum->rotations[0].y, 0.6f, 1e-5f);
    EXPECT_NEAR(sum->rotations[0].w, 0.8f, 1e-5f);

    // Integers: the heavier contributor wins, ties keep the earlier one.
    struct IntegerCase {
        float first;
        float second;
        int32_t expected;
    };
    // The first case has the heavier value second, the next has it first, and the last is a tie.
    for (const IntegerCase& test : {IntegerCase{0.3f, 0.7f, 2}, IntegerCase{0.7f, 0.3f, 1}, IntegerCase{0.5f, 0.5f, 1}}) {
        a->integers[0] = 1;
        b->integers[0] = 2;
        ValueSets::Clear(*touched);
        ValueSets::AccumulateWeighted(*sum, *sums, *touched, *a, *all, test.first);
        ValueSets::AccumulateWeighted(*sum, *sums, *touched, *b, *all, test.second);
        // Read without a finishing step: the winning integer is already in place after the
        // accumulation.
        EXPECT_EQ(sum->integers[0], test.expected) << test.first << " then " << test.second;
    }
}

TEST_F(ValueSetTest, LayersOverrideOrAdd)
{
    BumpAllocator allocator(64 * 1024);
    ValueSetLayout* layout = LayoutOf(allocator, 2);
    ValueSet* base = ValueSets::Create(*layout, allocator);
    ValueSet* layer = ValueSets::Create(*layout, allocator);
    ValueSet* output = ValueSets::Create(*layout, allocator);
    ValueSetMask* layerMask = ValueSets::CreateMask(*layout, allocator);
    ValueSetMask* untouched = ValueSets::CreateMask(*layout, allocator);
    base->floats[0] = 1.0f;
    base->floats[1] = 1.0f;
    layer->floats[0] = 5.0f;
    layer->floats[1] = 5.0f;
    layer->rotations[0] = {0.0f, 0.0f, 0.6f, 0.8f};
    layer->integers[0] = 9;
    layerMask->floats[0] = 1;
    layerMask->rotations[0] = 1;
    layerMask->integers[0] = 1;

    // A set flag means that the output holds nothing for that entry yet, so the blend starts from
    // the base. Blending clears the flag for the entries it writes.
    ValueSets::SetAll(*untouched, 1);
    // A marker in an entry outside the layer mask, which the blend must not overwrite.
    output->floats[1] = -2.0f;
    // At weight 1 an override replaces the base: 1 + (5 - 1) * 1 = 5.
    ValueSets::BlendLayer(*base, *layer, *layerMask, 1.0f, false, *output, *untouched);
    EXPECT_EQ(output->floats[0], 5.0f);
    EXPECT_EQ(output->rotations[0].z, 0.6f);
    EXPECT_EQ(output->integers[0], 9);
    // Unmasked entries and their flags stay.
    EXPECT_EQ(output->floats[1], -2.0f);
    EXPECT_EQ(untouched->floats[1], 1);
    EXPECT_EQ(untouched->floats[0], 0);

    // Set again so that the next blend starts from the base and not from the result above.
    ValueSets::SetAll(*untouched, 1);
    // An additive layer at weight 0 adds nothing, so the base values come back: float 1, identity
    // rotation and integer 0 in place of the 9 written before.
    ValueSets::BlendLayer(*base, *layer, *layerMask, 0.0f, true, *output, *untouched);
    EXPECT_EQ(output->floats[0], 1.0f);
    EXPECT_NEAR(output->rotations[0].w, 1.0f, 1e-6f);
    EXPECT_EQ(output->integers[0], 0);

    // Once touched, a second layer blends from the output.
    ValueSets::BlendLayer(*base, *layer, *layerMask, 0.5f, false, *output, *untouched);
    // The output holds 1 from the call before, so the result is 1 + (5 - 1) * 0.5 = 3.
    EXPECT_FLOAT_EQ(output->floats[0], 3.0f);
}

// Runs of four masked entries go through a four-wide path; every entry must match what the
// entry-by-entry rule gives, whatever its neighbours' flags.
TEST_F(ValueSetTest, WideRunsAgreeWithTheEntryRule)
{
    BumpAllocator allocator(64 * 1024);
    // Eleven entries make two whole runs of four and a remainder of three, so the wide path and
    // the single entries are both exercised.
    ValueSetLayout* layout = LayoutOf(allocator, 11);
    ValueSet* base = ValueSets::Create(*layout, allocator);
    ValueSet* layer = ValueSets::Create(*layout, allocator);
    ValueSet* output = ValueSets::Create(*layout, allocator);
    ValueSetMask* mask = ValueSets::CreateMask(*layout, allocator);
    ValueSetMask* untouched = ValueSets::CreateMask(*layout, allocator);
    ValueSetMask* touched = ValueSets::CreateMask(*layout, allocator);
    ValueSetWeights* sums = ValueSets::CreateWeights(*layout, allocator);
    ValueSets::SetAll(*mask, 1);
    // Entry 9 is switched off inside the remainder, between two entries that are still selected.
    mask->rotations[9] = 0;
    mask->floats[9] = 0;
    for (uint32_t entry = 0; entry < 11; ++entry) {
        const float angle = 0.3f * float(entry);
        base->rotations[entry] = {std::sin(angle), 0.0f, 0.0f, std::cos(angle)};
        // Every other layer rotation on the far side, so that alignment matters.
        const float sign = entry % 2 == 0 ? 1.0f : -1.0f;
        // Entry 1 has a dot product of -cos(0.3) * cos(0.8), about -0.67, with its base rotation
        // and must be flipped; entry 0 has cos(0.5) and stays as it is.
        layer->rotations[entry] = {0.0f, sign * std::sin(angle + 0.5f), 0.0f, sign * std::cos(angle + 0.5f)};
        base->floats[entry] = float(entry);
        layer->floats[entry] = 10.0f + float(entry);
        output->rotations[entry] = {0.0f, 0.0f, 0.6f, 0.8f};
        output->floats[entry] = -1.0f;
        // Entries 0, 3, 6 and 9 count as already written, so the run 0 to 3 mixes both starting
        // points: the output for its ends and the base for its middle.
        untouched->rotations[entry] = untouched->floats[entry] = uint8_t(entry % 3 != 0);
    }
    // The rule for a single rotation: start from the base or the output by the flag, bring the
    // layer to the same side, move 0.4 of the way and normalise. It reads the live sets and flags,
    // so it is valid only before the blend.
    const auto expectedRotation = [&](uint32_t entry) {
        const Float4Slot r = untouched->rotations[entry] != 0 ? base->rotations[entry] : output->rotations[entry];
        Float4Slot l = layer->rotations[entry];
        if (r.x * l.x + r.y * l.y + r.z * l.z + r.w * l.w < 0.0f)
            l = {-l.x, -l.y, -l.z, -l.w};
        const Float4Slot mixed{r.x + (l.x - r.x) * 0.4f, r.y + (l.y - r.y) * 0.4f, r.z + (l.z - r.z) * 0.4f,
                               r.w + (l.w - r.w) * 0.4f};
        return NormalizeQuaternion(mixed);
    };
    // Expected values are collected first because BlendLayer overwrites both the output and the
    // flags they depend on.
    std::vector<Float4Slot> rotations;
    std::vector<float> floats;
    for (uint32_t entry = 0; entry < 11; ++entry) {
        rotations.push_back(mask->rotations[entry] != 0 ? expectedRotation(entry) : output->rotations[entry]);
        const float r = untouched->floats[entry] != 0 ? base->floats[entry] : output->floats[entry];
        // Entry 1 starts from the base: 1 + (11 - 1) * 0.4 = 5. Entry 3 starts from the output: -1
        // + (13 + 1) * 0.4 = 4.6.
        floats.push_back(mask->floats[entry] != 0 ? r + (layer->floats[entry] - r) * 0.4f : output->floats[entry]);
    }
    ValueSets::BlendLayer(*base, *layer, *mask, 0.4f, false, *output, *untouched);
    for (uint32_t entry = 0; entry < 11; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_NEAR(output->rotations[entry].x, rotations[entry].x, 1e-6f);
        EXPECT_NEAR(output->rotations[entry].y, rotations[entry].y, 1e-6f);
        EXPECT_NEAR(output->rotations[entry].w, rotations[entry].w, 1e-6f);
        EXPECT_FLOAT_EQ(output->floats[entry], floats[entry]);
        EXPECT_EQ(untouched->rotations[entry], entry == 9 ? uint8_t(entry % 3 != 0) : 0);
    }

    // Accumulating the layer twice, once half touched: sums of aligned terms.
    for (uint32_t entry = 0; entry < 11; ++entry)
        touched->rotations[entry] = touched->floats[entry] = uint8_t(entry % 2);
    // Partial sums and weights are put in by hand below, so that a single accumulation can show
    // both the entries that continue a sum and those that begin one.
    ValueSet* sum = ValueSets::Create(*layout, allocator);
    for (uint32_t entry = 0; entry < 11; ++entry) {
        sum->rotations[entry] = base->rotations[entry];
        sum->floats[entry] = 100.0f;
        sums->rotations[entry] = sums->floats[entry] = 0.5f;
    }
    ValueSets::AccumulateWeighted(*sum, *sums, *touched, *layer, *mask, 0.25f);
    for (uint32_t entry = 0; entry < 11; ++entry) {
        SCOPED_TRACE(entry);
        // Entry 9 has its touched flag set but is masked off, and the mask decides: its sum stays
        // at 100.
        if (entry == 9) {
            EXPECT_EQ(sum->floats[entry], 100.0f);
            continue;
        }
        // Even entries are untouched and begin at zero, whatever the sum held; odd ones add to it.
        const bool fresh = entry % 2 == 0;
        const Float4Slot start = fresh ? Float4Slot{0, 0, 0, 0} : base->rotations[entry];
        Float4Slot term{layer->rotations[entry].x * 0.25f, layer->rotations[entry].y * 0.25f,
                        layer->rotations[entry].z * 0.25f, layer->rotations[entry].w * 0.25f};
        // The alignment is against the running sum. A fresh entry has a dot product of zero, which
        // is not negative, so its term keeps its sign.
        if (start.x * term.x + start.y * term.y + start.z * term.z + start.w * term.w < 0.0f)
            term = {-term.x, -term.y, -term.z, -term.w};
        EXPECT_NEAR(sum->rotations[entry].y, start.y + term.y, 1e-6f);
        EXPECT_NEAR(sum->rotations[entry].w, start.w + term.w, 1e-6f);
        // Entry 2 gives 0 + 0.25 * 12 = 3 and entry 3 gives 100 + 0.25 * 13 = 103.25.
        EXPECT_FLOAT_EQ(sum->floats[entry], (fresh ? 0.0f : 100.0f) + 0.25f * layer->floats[entry]);
        // The weights follow the same rule: 0.25 for a fresh entry and 0.75 for one that goes on
        // from 0.5.
        EXPECT_FLOAT_EQ(sums->floats[entry], (fresh ? 0.0f : 0.5f) + 0.25f);
        EXPECT_EQ(touched->rotations[entry], 1);
    }
}

TEST_F(ValueSetTest, MapCopiesKeepTypes)
{
    BumpAllocator allocator(64 * 1024);
    ValueSetLayout* layout = LayoutOf(allocator, 1);
    ValueSet* source = ValueSets::Create(*layout, allocator);
    ValueSet* destination = ValueSets::Create(*layout, allocator);
    source->floats[0] = 3.5f;
    source->integers[0] = 12;
    // Descriptors in layout order: float, integer, bool, position, rotation, scale. The float
    // mapped onto the integer copies nothing; the integer onto itself copies.
    const int32_t destinationMap[6] = {-1, 0, -1, -1, -1, -1};
    // An entry of -1 copies nothing, and a pair whose types differ is skipped without conversion,
    // so the integer keeps the zero it was created with.
    ValueSets::CopyByDestinationMap(*layout, *source, *layout, *destination, destinationMap);
    EXPECT_EQ(destination->integers[0], 0);
    // The last entry, 40, lies beyond the six descriptors; the float and integer copies have to
    // work with it present.
    const int32_t sameMap[6] = {0, 1, -1, -1, -1, 40};
    ValueSets::CopyByDestinationMap(*layout, *source, *layout, *destination, sameMap);
    EXPECT_EQ(destination->floats[0], 3.5f);
    EXPECT_EQ(destination->integers[0], 12);
    // A new value, so that the 3.5 copied before cannot pass for the result of the next copy.
    source->floats[0] = 6.0f;
    const int32_t sourceMap[6] = {0, -1, -1, -1, -1, -1};
    ValueSets::CopyBySourceMap(*layout, *source, *layout, *destination, sourceMap);
    EXPECT_EQ(destination->floats[0], 6.0f);

    DampedFloat damped{0.0f, 1.0f};
    damped.Update(5.0f, 0.016f);
    // With zero in the first field a single update lands on the target, however short the step.
    EXPECT_EQ(damped.value, 5.0f);
    DampedFloat slow{1.0f, 0.0f};
    slow.Update(2.0f, -1.0f);
    EXPECT_FLOAT_EQ(slow.value, 1.0f);
}

TEST_F(ValueSetTest, EulerConversionAgreesWithTheQuaternionMathsInEveryOrder)
{
    // The angles are in degrees and go beyond half a turn and a full turn, with one middle angle
    // of -90, where Euler angles lose a degree of freedom.
    const float triples[][3] = {{10.0f, 20.0f, 30.0f}, {-170.0f, 45.0f, 300.0f}, {0.0f, -90.0f, 0.5f},
                                {720.0f, -33.0f, 181.0f}};
    for (int32_t order = 0; order < 6; ++order) {
        for (const auto& triple : triples) {
            const float toRadians = 3.14159265358979f / 180.0f;
            Quaternionf expected;
            // The maths library takes radians while EulerToQuaternion takes degrees, so only this
            // side is converted.
            Quaternionf::FromEulerOrdered(Vector3f(triple[0] * toRadians, triple[1] * toRadians, triple[2] * toRadians),
                                          RotationOrder(order), expected);
            const Float4Slot q = EulerToQuaternion(triple[0], triple[1], triple[2], order);
            // The same rotation, up to the sign of the quaternion.
            const float sign = q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w < 0 ? -1.0f : 1.0f;
            EXPECT_NEAR(q.x * sign, expected.x, 1e-5f) << order;
            EXPECT_NEAR(q.y * sign, expected.y, 1e-5f) << order;
            EXPECT_NEAR(q.z * sign, expected.z, 1e-5f) << order;
            EXPECT_NEAR(q.w * sign, expected.w, 1e-5f) << order;
        }
    }
    // Orders run from 0 to 5. An order outside them gives the identity, although the angle passed
    // is not zero.
    EXPECT_EQ(EulerToQuaternion(10.0f, 0.0f, 0.0f, 6).w, 1.0f);
}

TEST_F(ValueSetTest, CurveKernelsFillDefaultsDrivenEntriesAndTables)
{
    BumpAllocator allocator(64 * 1024);
    ValueSetLayout* layout = LayoutOf(allocator, 2);
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    ValueSet* output = ValueSets::Create(*layout, allocator);
    ValueSetMask* mask = ValueSets::CreateMask(*layout, allocator);
    defaults->floats[0] = 7.0f;
    defaults->integers[1] = 3;

    // Everything undriven: defaults, and every flag the default flag.
    const int16_t none[2] = {-1, -1};
    // Each array has one curve index per value entry, and -1 marks an entry that no curve drives.
    CurveValueBinding unbound{none, none, none, none, none, none, none, nullptr, 0};
    // No curves are needed here, as nothing is driven. The last argument is the flag that undriven
    // entries get in the mask.
    ValueSetKernels::SetFromCurves(*defaults, nullptr, 0, unbound, 4, *output, *mask, true);
    EXPECT_EQ(output->floats[0], 7.0f);
    EXPECT_EQ(output->integers[1], 3);
    EXPECT_EQ(mask->rotations[1], 1);
    ValueSetKernels::SetFromCurves(*defaults, nullptr, 0, unbound, 4, *output, *mask, false);
    EXPECT_EQ(mask->positions[0], 0);

    // Curves: a position, a zero quaternion, an Euler rotation, a float and table integers.
    const float curves[] = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f, 2.9f, 40.0f};
    // Entries name the first curve of a value: the position uses curves 0 to 2, the quaternion 3
    // to 6, the Euler angles 7 to 9. Curves 10 and 11 are single values.
    const int16_t positions[2] = {0, -1};
    const int16_t rotations[2] = {3, -1};
    // Rotation 1 has no quaternion curves, so its Euler curves provide the value.
    const int16_t eulers[2] = {-1, 7};
    const int16_t orders[2] = {0, 0};
    const int16_t floats[2] = {10, -1};
    // Curve 10 also drives float 0. The float takes 2.9 as it is, while the integer uses it to
    // pick a table entry.
    const int16_t integers[2] = {10, 11};
    const int32_t table[3] = {100, 200, 300};
    // The table is passed as raw bytes with its size in bytes, here 12 for three integers.
    CurveValueBinding bound{positions, rotations, eulers, orders, none, floats, integers,
                            reinterpret_cast<const uint8_t*>(table), sizeof(table)};
    ValueSetKernels::SetFromCurves(*defaults, curves, 12, bound, 4, *output, *mask, false);
    EXPECT_EQ(output->positions[0].y, 2.0f);
    // Driven entries are flagged even though the flag for undriven ones is false.
    EXPECT_EQ(mask->positions[0], 1);
    // Four zero curves cannot be normalised to a rotation, so the result is the identity.
    EXPECT_EQ(output->rotations[0].w, 1.0f);
    // 90 degrees about x gives sin(45 degrees), the square root of one half.
    EXPECT_NEAR(output->rotations[1].x, std::sqrt(0.5f), 1e-5f);
    EXPECT_EQ(output->floats[0], 2.9f);
    // 2.9 selects the third entry; 40 is clamped to the last.
    EXPECT_EQ(output->integers[0], 300);
    EXPECT_EQ(output->integers[1], 300);
    EXPECT_EQ(mask->integers[1], 1);
}

TEST_F(ValueSetTest, StartAndStopValuesOnlyForMaskedEntries)
{
    BumpAllocator allocator(64 * 1024);
    ValueSetLayout* layout = LayoutOf(allocator, 1);
    ValueSet* start = ValueSets::Create(*layout, allocator);
    ValueSet* stop = ValueSets::Create(*layout, allocator);
    ValueSet* reference = ValueSets::Create(*layout, allocator);
    ValueSetMask* mask = ValueSets::CreateMask(*layout, allocator);
    auto* clip = new (allocator.Allocate(sizeof(ClipRuntimeDefinition), 16)) ClipRuntimeDefinition();
    auto* pairs = static_cast<ClipValuePair*>(
        OffsetPtrArray::AllocateZeroed(RefOf(clip->valuePairs, &allocator), 4, sizeof(ClipValuePair), 4));
    for (uint32_t curve = 0; curve < 4; ++curve)
        pairs[curve] = ClipValuePair{float(curve), float(curve) + 10.0f};
    // Curve k starts at k and stops at k + 10, so each expected number shows which curve and which
    // end it came from.
    const int16_t none[1] = {-1};
    const int16_t position[1] = {0};
    const int16_t single[1] = {3};
    CurveValueBinding binding{position, none, none, none, none, single, none, nullptr, 0};

    start->floats[0] = -5.0f;
    ValueSetKernels::SetStartStopFromClip(*clip, binding, *mask, *start, *stop, *reference);
    // The mask is still all zero, so the marker and the stop position stay as they were.
    EXPECT_EQ(start->floats[0], -5.0f);
    EXPECT_EQ(stop->positions[0].x, 0.0f);

    ValueSets::SetAll(*mask, 1);
    ValueSetKernels::SetStartStopFromClip(*clip, binding, *mask, *start, *stop, *reference);
    // The position starts at curve 0, so its z is curve 2: 2 at the start and 12 at the stop. The
    // reference takes the start value.
    EXPECT_EQ(start->positions[0].z, 2.0f);
    EXPECT_EQ(stop->positions[0].z, 12.0f);
    EXPECT_EQ(reference->positions[0].z, 2.0f);
    // The float is bound to curve 3, whose stop value is 3 + 10 = 13.
    EXPECT_EQ(stop->floats[0], 13.0f);

    EXPECT_FALSE(ValueSetKernels::HasRootCurves(*clip));
    // Zero is a valid curve index, so setting one of these to 0 is enough for the clip to count as
    // having root curves.
    clip->humanoidCurveIndex.indices[6] = 0;
    EXPECT_TRUE(ValueSetKernels::HasRootCurves(*clip));
}

TEST_F(ValueSetTest, PosesMoveThroughNodeBindings)
{
    BumpAllocator allocator(64 * 1024);
    RigDefinition* rig = RigFixture::Build(allocator);
    const Skeleton& skeleton = *rig->skeleton;
    ValueSetLayout* layout = LayoutOf(allocator, 6);
    ValueSet* values = ValueSets::Create(*layout, allocator);
    NodeValueBinding bindings[6];
    for (int32_t node = 0; node < 6; ++node)
        bindings[node] = NodeValueBinding{node, node % 2 == 0 ? node : -1, -1};
    // Node 4 is bound as {4, 4, -1} and node 3 as {3, -1, -1}: positions are written for all six
    // nodes, rotations just for the even ones.
    ValueSetKernels::WriteToValueSet(6, *rig->alternatePose, bindings, *values);
    EXPECT_EQ(values->positions[4].x, (*rig->alternatePose)[4].position.x);

    SkeletonPose* output = SkeletonPose::Create(skeleton, allocator);
    (*output)[0].position.x = 99.0f;
    // Here -1 lets a node through, and the entry of 0 leaves out node 2. Node 0 passes the filter
    // but keeps its 99, because the final true argument excludes the root.
    const int32_t filter[6] = {-1, -1, 0, -1, -1, -1};
    ValueSetKernels::ReadFromValueSet(6, *rig->defaultPose, *values, bindings, *output, filter, true);
    EXPECT_EQ((*output)[0].position.x, 99.0f);
    EXPECT_EQ((*output)[2].position.x, 0.0f);
    EXPECT_EQ((*output)[3].position.x, (*rig->alternatePose)[3].position.x);
    // Node 3 has no bound rotation: the default pose's.
    EXPECT_EQ((*output)[3].rotation.z, (*rig->defaultPose)[3].rotation.z);

    // The chain of node 3 (0, 1, 2, 3) up to node 1: nodes 2 and 3 only.
    SkeletonPose* chain = SkeletonPose::Create(skeleton, allocator);
    // Maps each skeleton node to the binding of the same number.
    const int32_t identity[6] = {0, 1, 2, 3, 4, 5};
    ValueSetKernels::ReadChainFromValueSet(skeleton, *rig->defaultPose, *values, bindings, identity, *chain, 3, 1);
    EXPECT_EQ((*chain)[2].position.x, values->positions[2].x);
    // The end node is not part of the chain, so node 1 keeps the zero position of a new pose.
    EXPECT_EQ((*chain)[1].position.x, 0.0f);
    ValueSet* written = ValueSets::Create(*layout, allocator);
    // An end of -1 matches no node, so the walk goes on through the root and writes node 0. Node 5
    // is not an ancestor of node 3 and stays at zero.
    ValueSetKernels::WriteChainToValueSet(skeleton, *rig->defaultPose, bindings, identity, *written, 3, -1);
    EXPECT_EQ(written->positions[0].x, (*rig->defaultPose)[0].position.x);
    EXPECT_EQ(written->positions[5].x, 0.0f);
}

}  // namespace
