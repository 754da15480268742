// The stored forms of the particle settings: min/max curves and gradients, the module base
// and the main module's fields with the older forms they are read from by name.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <xmmintrin.h>

#include "modules/particles/min_max_curve.h"
#include "modules/particles/min_max_gradient.h"
#include "modules/particles/modules/behaviour_modules.h"
#include "modules/particles/modules/main_module.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using ParticleStoredFormsTest = RecordTransferTest;

// Writes particle settings out and reads them back, checking stream layout, both byte orders,
// damaged counts, clamping and older named forms. Current forms go through RecordTransfers as raw
// bytes, plain or byte-swapped, and come back with a failure flag. Older versions are built field
// by field with StoredFormWriter, finished, and read by name, so that fields can be missing or
// have another type. Targets start from their defaults, or from values set to differ from the
// expected ones, so that a field left unread shows.
void SetKeys(AnimationCurve& curve, std::initializer_list<Keyframe> keys) { curve.Assign(keys.begin(), keys.end()); }

// A record wrapping a main module, so that its fields run as they do inside the component.
struct MainRecord {
    // Bears the type name the older forms below are written under; their versions 1, 3 and 4 all
    // lie under this version 5, so each is read as an older form.
    static constexpr const char* TypeName = "ParticleSystem";
    static constexpr int32_t Version = 5;
    static constexpr uint32_t MinimumStreamSize = 4;
    MainModule main;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        main.Fields(visitor);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        // Must be forwarded as well as the fields, or the main module's handling of its older
        // forms would never be reached through this wrapper.
        main.UpgradeByName(visitor);
    }
};

TEST_F(ParticleStoredFormsTest, MinMaxCurveRoundTripsInBothByteOrdersAndRebuildsItsFlag)
{
    // Mode, number of keys in the max curve, and whether the curve should count as optimized after
    // reading.
    struct Case {
        int16_t mode;
        int keyCount;
        bool optimized;
    };
    // Three keys from 0 to 1 qualify for the caches, five do not; mode 2 needs both curves to.
    for (const Case& c : {Case{1, 3, true}, Case{1, 5, false}, Case{2, 3, true}, Case{0, 5, false}}) {
        MinMaxCurve written;
        written.scalar = 2.5f;
        written.mode = c.mode;
        if (c.keyCount == 3)
            SetKeys(written.maxCurve, {{0.0f, 1.0f}, {0.3f, 2.0f}, {1.0f, 0.5f}});
        else
            SetKeys(written.maxCurve, {{0.0f, 1.0f}, {0.2f, 2.0f}, {0.4f, 0.0f}, {0.7f, 3.0f}, {1.0f, 1.0f}});
        SetKeys(written.minCurve, {{0.0f, -1.0f}, {1.0f, 1.0f}});
        // Cleared before storing, so that a true flag after reading must have been worked out from
        // the keys and not carried over.
        written.isOptimized = false;

        RecordTransfers::Stored stored;
        RecordTransfers::Store(stored, written);
        for (bool swapped : {false, true}) {
            MinMaxCurve read;
            const std::vector<uint8_t> bytes = swapped ? stored.BigEndian() : stored.bytes;
            const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, bytes, swapped);
            ASSERT_FALSE(outcome.failed);
            // Ending exactly at the last byte shows that reading and writing agree on the size of
            // every field, padding included.
            EXPECT_EQ(outcome.end, bytes.size());
            EXPECT_EQ(read.scalar, 2.5f);
            EXPECT_EQ(read.mode, c.mode);
            ASSERT_EQ(read.maxCurve.keys.Size(), uint32_t(c.keyCount));
            EXPECT_EQ(read.minCurve.keys.Size(), 2u);
            EXPECT_EQ(read.isOptimized, read.RebuildOptimized());
            // Mode 0 goes by the key count of the max curve too: with five keys the flag stays
            // false although the mode is constant.
            const bool expected = c.mode == 0 ? c.keyCount == 3 : c.optimized;
            EXPECT_EQ(read.isOptimized, expected) << "mode " << c.mode << " keys " << c.keyCount;
        }
    }
}

TEST_F(ParticleStoredFormsTest, MinMaxCurveStreamIsScalarCurvesModeThenAlignment)
{
    MinMaxCurve curve;
    curve.mode = 3;
    const std::vector<uint8_t> bytes = RecordTransfers::Write(curve);
    const std::vector<uint8_t> maxCurve = RecordTransfers::Write(curve.maxCurve);
    // Four bytes of scalar, two curves of equal size, then two bytes of mode and two of padding.
    // The size is asserted because the checks below index back from the end.
    ASSERT_EQ(bytes.size(), 4 + 2 * maxCurve.size() + 4);
    // The low byte of the mode comes first in the unswapped stream; the last two bytes are the
    // padding and must be zero.
    EXPECT_EQ(bytes[bytes.size() - 4], 3);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
}

TEST_F(ParticleStoredFormsTest, MinMaxCurveWithAKeyCountPastTheDataFailsWithoutResizing)
{
    MinMaxCurve written;
    std::vector<uint8_t> bytes = RecordTransfers::Write(written);
    // The max curve's key count follows the scalar.
    const uint32_t huge = 0x10000000u;
    // Offset 4 skips the float scalar. The count now claims over 268 million keys while the stream
    // holds only the few that were written.
    std::memcpy(bytes.data() + 4, &huge, 4);
    MinMaxCurve read;
    read.scalar = 7.0f;
    EXPECT_TRUE(RecordTransfers::Read(read, bytes, false).failed);
    // Two is the number of keys a fresh curve has: the count was rejected before the list was
    // touched, so no huge allocation was tried.
    EXPECT_EQ(read.maxCurve.keys.Size(), 2u);
    // Even after a failed read the flag must match the keys that are left, or later evaluation
    // would trust a cache that does not fit.
    EXPECT_EQ(read.isOptimized, read.RebuildOptimized());
}

TEST_F(ParticleStoredFormsTest, MinMaxGradientStoresFloatColoursAndReadsThemBackAsBytes)
{
    MinMaxGradient written;
    written.minColor = ColorRGBA32(10, 20, 30, 40);
    written.maxColor = ColorRGBA32(255, 0, 128, 7);
    written.mode = 2;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    // Two gradients of 72 bytes, two colours of four floats (32 bytes), and the two-byte mode
    // padded to 4: 180 bytes in all.
    ASSERT_EQ(stored.bytes.size(), 2 * 72u + 32u + 4u);
    float red = 0.0f;
    // 144 is the end of both gradients, where the min colour begins; its red of 10 is stored as 10
    // / 255.
    std::memcpy(&red, stored.bytes.data() + 144, 4);
    EXPECT_FLOAT_EQ(red, 10.0f / 255.0f);
    for (bool swapped : {false, true}) {
        MinMaxGradient read;
        ASSERT_FALSE(RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped).failed);
        // Exact equality is fair here: a byte divided by 255 and rounded back gives the same byte.
        EXPECT_EQ(read.minColor, written.minColor);
        EXPECT_EQ(read.maxColor, written.maxColor);
        EXPECT_EQ(read.mode, 2);
    }
}

TEST_F(ParticleStoredFormsTest, MinMaxGradientByNameTakesPackedColoursFromVersionOneAndRoundsFloatsAfter)
{
    // Version 1: the colours are packed words, taken as they stand.
    StoredFormWriter packed("MinMaxGradient", 1, LabelTempThread);
    packed.Begin("minColor", "ColorRGBA32", 2);
    // The four channels are one packed word here, so nothing is scaled or rounded on the way in.
    packed.UInt("rgba", ColorRGBA32(1, 2, 3, 4).Word());
    packed.End();
    packed.UInt16("mode", 3);
    packed.Align();
    packed.Finish();
    MinMaxGradient fromPacked;
    EXPECT_FALSE(RecordTransfers::ReadByName(fromPacked, packed));
    EXPECT_EQ(fromPacked.minColor, ColorRGBA32(1, 2, 3, 4));
    // The form has no max colour, so the default opaque white stays.
    EXPECT_EQ(fromPacked.maxColor, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(fromPacked.mode, 3);

    // Version 2: float channels, clamped and rounded.
    StoredFormWriter floats("MinMaxGradient", 2, LabelTempThread);
    floats.Begin("maxColor", "ColorRGBAf");
    // Over and under range on purpose: 1.2 is held to 255 and -0.1 to 0, while 0.5 * 255 = 127.5
    // rounds up to 128.
    floats.Float("r", 1.2f);
    floats.Float("g", -0.1f);
    floats.Float("b", 0.5f);
    floats.Float("a", 1.0f);
    floats.End();
    floats.Finish();
    MinMaxGradient fromFloats;
    EXPECT_FALSE(RecordTransfers::ReadByName(fromFloats, floats));
    EXPECT_EQ(fromFloats.maxColor, ColorRGBA32(255, 0, 128, 255));
    // This form leaves out the other colour, so between them the two forms cover each colour both
    // read and missing.
    EXPECT_EQ(fromFloats.minColor, ColorRGBA32(255, 255, 255, 255));
}

// A module of the base alone.
struct BaseOnlyModule : ParticleModule {
    static constexpr const char* TypeName = "BaseOnlyModule";
};

TEST_F(ParticleStoredFormsTest, ModuleBaseIsOneByteAndThreeOfAlignment)
{
    BaseOnlyModule module;
    module.enabled = 1;
    const std::vector<uint8_t> bytes = RecordTransfers::Write(module);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    BaseOnlyModule read;
    // Read as swapped from unswapped bytes: a single byte has no order, so the result must be the
    // same.
    ASSERT_FALSE(RecordTransfers::Read(read, bytes, true).failed);
    EXPECT_TRUE(read.IsEnabled());
    // The default differs by module: emission starts enabled, the initial module does not.
    EXPECT_TRUE(EmissionModule().IsEnabled());
    EXPECT_FALSE(InitialModule().IsEnabled());
}

TEST_F(ParticleStoredFormsTest, MainModuleClampsAfterEveryTransfer)
{
    // The stored values come first, then what must be left of them after clamping.
    struct Case {
        float duration, speed, delay;
        bool looping, prewarm;
        float expectDuration, expectSpeed, expectDelay;
        bool expectPrewarm;
    };
    // NaN fails every ordered comparison, so a plain pair of less-than tests would let it through.
    // The rows expect a NaN duration to become the minimum and a NaN speed to become 0.
    const float nan = std::nanf("");
    for (const Case& c : {
             Case{0.0f, 1.0f, 1.0f, true, false, MainModule::MinDuration, 1.0f, 1.0f, false},
             Case{1e9f, -2.0f, -1.0f, true, false, MainModule::MaxDuration, 0.0f, 0.0f, false},
             Case{nan, 1e9f, 2.0f, false, true, MainModule::MinDuration, MainModule::MaxSpeed, 2.0f, false},
             Case{3.0f, nan, 2.0f, true, true, 3.0f, 0.0f, 0.0f, true},
         }) {
        MainModule main;
        main.duration = c.duration;
        main.simulationSpeed = c.speed;
        main.startDelay.scalar = c.delay;
        main.looping = c.looping;
        main.prewarm = c.prewarm;
        // Called directly, without a stream, so only the clamping is under test.
        main.AfterTransfer();
        EXPECT_EQ(main.duration, c.expectDuration);
        EXPECT_EQ(main.simulationSpeed, c.expectSpeed);
        // Pre-warm and a delay exclude each other: the looping row loses its delay of 2. In the
        // row that does not loop, pre-warm is dropped instead and the delay of 2 survives.
        EXPECT_EQ(main.startDelay.scalar, c.expectDelay);
        EXPECT_EQ(main.prewarm != 0, c.expectPrewarm);
        // The delay's scalar may have been changed just before, so its flag must still agree with
        // a fresh rebuild.
        EXPECT_EQ(main.startDelay.isOptimized, main.startDelay.RebuildOptimized());
    }
}

TEST_F(ParticleStoredFormsTest, MainModuleReadsTheOlderFormsByName)
{
    {
        // Version 1: a float start delay, no scaling mode (shape scaling).
        StoredFormWriter form("ParticleSystem", 1, LabelTempThread);
        form.Float("startDelay", 1.5f);
        form.Finish();
        MainRecord record;
        EXPECT_FALSE(RecordTransfers::ReadByName(record, form));
        // The bare float becomes a curve in constant mode with the float as its scalar.
        EXPECT_EQ(record.main.startDelay.mode, MinMaxCurve::Constant);
        EXPECT_EQ(record.main.startDelay.scalar, 1.5f);
        EXPECT_EQ(record.main.scalingMode, MainModule::ShapeScaling);
    }
    // A stored seed of 0 turns automatic seeding on; any other, such as 42, is kept and turns it
    // off.
    for (const auto& [storedSeed, expectAuto] : {std::pair{0, true}, std::pair{42, false}}) {
        // Version 3: the seed alone says whether seeds are drawn.
        StoredFormWriter form("ParticleSystem", 3, LabelTempThread);
        form.Int("randomSeed", storedSeed);
        form.Finish();
        MainRecord record;
        // Starts from the opposite of the expected value, so the check fails if the upgrade leaves
        // the field alone.
        record.main.autoRandomSeed = !expectAuto;
        EXPECT_FALSE(RecordTransfers::ReadByName(record, form));
        EXPECT_EQ(record.main.autoRandomSeed != 0, expectAuto);
        EXPECT_EQ(record.main.randomSeed, storedSeed);
    }
    // The meaning is inverted on the way: local true becomes space 0 and local false becomes space
    // 1, so copying the byte would get both wrong.
    for (const auto& [local, space] : {std::pair{uint8_t(1), 0}, std::pair{uint8_t(0), 1}}) {
        // Version 4: the space was a "local" boolean.
        StoredFormWriter form("ParticleSystem", 4, LabelTempThread);
        form.Bool("simulationSpace", local);
        form.Align();
        form.Int("scalingMode", 0);
        form.Finish();
        MainRecord record;
        // 7 is neither of the expected values, so it shows up if the field is never written.
        record.main.simulationSpace = 7;
        EXPECT_FALSE(RecordTransfers::ReadByName(record, form));
        EXPECT_EQ(record.main.simulationSpace, space);
        // A scaling mode present in the form is taken as stored; only version 1, which lacks it,
        // gets shape scaling.
        EXPECT_EQ(record.main.scalingMode, 0);
    }
}

TEST_F(ParticleStoredFormsTest, SubEmittersOfVersionOneBecomeEntriesByName)
{
    StoredFormWriter form("ParticleSubEmitters", 1, LabelTempThread);
    form.Bool("enabled", 1);
    form.Align();
    // An empty slot makes no entry: with birth at 0 and collision at 77 the list ends with one
    // entry, not two, and the placeholder is gone.
    form.Ref("subEmitterBirth", "ObjectRef<ParticleSystem>", 0);
    form.Ref("subEmitterCollision1", "ObjectRef<ParticleSystem>", 77);
    form.Finish();
    ParticleSubEmitters module;
    EXPECT_FALSE(RecordTransfers::ReadByName(module, form));
    EXPECT_EQ(module.enabled, 1);
    ASSERT_EQ(module.entries.Size(), 1u);
    EXPECT_EQ(module.entries[0].emitter.instanceId, 77);
    // The kind is not in the old form; it follows from the name of the field the reference was
    // stored in.
    EXPECT_EQ(module.entries[0].kind, int32_t(SubEmitterKind::Collision));
    EXPECT_EQ(module.entries[0].inherit, 0);

    // Without any reference the placeholder stays.
    StoredFormWriter empty("ParticleSubEmitters", 1, LabelTempThread);
    empty.Bool("enabled", 0);
    empty.Align();
    empty.Finish();
    ParticleSubEmitters none;
    EXPECT_FALSE(RecordTransfers::ReadByName(none, empty));
    // The list is not left empty: one entry with a zero reference remains, as in a freshly made
    // module.
    ASSERT_EQ(none.entries.Size(), 1u);
    EXPECT_EQ(none.entries[0].emitter.instanceId, 0);
}

TEST_F(ParticleStoredFormsTest, SubEmitterEntriesRoundTripAndACountPastTheDataFailsBeforeResizing)
{
    ParticleSubEmitters written;
    // A new module already has one entry, so the first is overwritten and only the second is
    // added; pushing both would give three.
    written.entries[0] = SubEmitterEntry{ObjectRef{0}, 1, 3};
    written.entries.PushBack(SubEmitterEntry{ObjectRef{0}, 2, 5});
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    for (bool swapped : {false, true}) {
        ParticleSubEmitters read;
        ASSERT_FALSE(RecordTransfers::Read(read, swapped ? stored.BigEndian() : stored.bytes, swapped).failed);
        ASSERT_EQ(read.entries.Size(), 2u);
        // Kind and inherit are given different values, 2 and 5, so a swap of the two fields would
        // show.
        EXPECT_EQ(read.entries[1].kind, 2);
        EXPECT_EQ(read.entries[1].inherit, 5);
    }
    // The entry count follows the enabled byte and its alignment.
    std::vector<uint8_t> bytes = stored.bytes;
    const uint32_t huge = 0x40000000u;
    // One enabled byte and three of padding put the count at offset 4. It now claims over a
    // billion entries.
    std::memcpy(bytes.data() + 4, &huge, 4);
    ParticleSubEmitters read;
    EXPECT_TRUE(RecordTransfers::Read(read, bytes, false).failed);
    // The single entry is the placeholder the module started with: the read failed before the list
    // was resized to the claimed count.
    EXPECT_EQ(read.entries.Size(), 1u);
}

}  // namespace
