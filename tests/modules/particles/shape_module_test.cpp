// The shape module's settings: validation, defaults, the stored form in every pass (with the
// older bool direction read by name), the emission bounds of each type group, the seeding of
// its four lanes and its animated property.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/particles/modules/shape_module.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using ShapeStoredFormTest = RecordTransferTest;

// Sets fields on ParticleShape values and checks what the module makes of them: clamped settings,
// reset defaults, stored bytes read back, references handed to a remap pass, emission boxes,
// seeded lanes and one animated property. A typical test fills a shape, makes one call and
// compares public fields. The stored-form tests share StoredFixture and ExpectSameSettings, while
// the bounds tests share Merge and ExpectBox and work out their expected boxes by hand. No
// particle system is made here, so mesh bounds are written straight into the shape.
TEST(ShapeModuleTest, ValidationClampsEveryStoredSettingToItsRange)
{
    // A case is a pair of captureless lambdas, which convert to plain function pointers: store
    // spoils a setting and holds tells whether Validate repaired it.
    struct Case {
        const char* what;
        void (*store)(ParticleShape&);
        bool (*holds)(const ParticleShape&);
    };
    // Out-of-range integers go to the nearest end, so type 40 becomes 16 and -3 becomes 0. A
    // radius exactly equal to the threshold is already replaced, which makes that comparison
    // inclusive. NaN fails ordinary comparisons, so it has cases of its own: the radius falls back
    // to its minimum and a blend to 0.
    const Case cases[] = {
        {"type 40", [](ParticleShape& s) { s.type = 40; }, [](const ParticleShape& s) { return s.type == 16; }},
        {"type -3", [](ParticleShape& s) { s.type = -3; }, [](const ParticleShape& s) { return s.type == 0; }},
        {"meshMode 7", [](ParticleShape& s) { s.meshMode = 7; }, [](const ParticleShape& s) { return s.meshMode == 2; }},
        {"length -1", [](ParticleShape& s) { s.length = -1.0f; }, [](const ParticleShape& s) { return s.length == 0.0f; }},
        {"box (-2, 3, 0)", [](ParticleShape& s) { s.boxSize = Vector3f(-2.0f, 3.0f, 0.0f); },
         [](const ParticleShape& s) { return s.boxSize.x == 0.0f && s.boxSize.y == 3.0f && s.boxSize.z == 0.0f; }},
        {"radius at the threshold", [](ParticleShape& s) { s.radius = ParticleShape::MinimumRadiusThreshold; },
         [](const ParticleShape& s) { return s.radius == ParticleShape::MinimumRadius; }},
        {"radius NaN", [](ParticleShape& s) { s.radius = std::nanf(""); },
         [](const ParticleShape& s) { return s.radius == ParticleShape::MinimumRadius; }},
        {"angle 200, arc -5", [](ParticleShape& s) { s.angle = 200.0f; s.arc = -5.0f; },
         [](const ParticleShape& s) { return s.angle == ParticleShape::MaxConeAngle && s.arc == 0.0f; }},
        {"blends 2 and NaN", [](ParticleShape& s) { s.randomizeDirection = 2.0f; s.spherizeDirection = std::nanf(""); },
         [](const ParticleShape& s) { return s.randomizeDirection == 1.0f && s.spherizeDirection == 0.0f; }},
        // Without a resolved mesh the index is left as stored.
        {"submeshIndex 9 without a mesh", [](ParticleShape& s) { s.submeshIndex = 9; },
         [](const ParticleShape& s) { return s.submeshIndex == 9; }},
    };
    // Each case starts from a fresh shape, so one case's bad value can't reach the next; the label
    // names the case that failed.
    for (const Case& c : cases) {
        ParticleShape shape;
        c.store(shape);
        shape.Validate();
        EXPECT_TRUE(c.holds(shape)) << c.what;
    }
}

// The settings checked afterwards are first moved off their defaults, so a reset that skipped one
// would show. The three references get different ids, 11, 12 and 13, so that exchanging two of
// them would fail as surely as clearing one.
TEST(ShapeModuleTest, ResetToDefaultsKeepsTheReferencesAndEnablesTheModule)
{
    ParticleShape shape;
    shape.enabled = 0;
    shape.type = 12;
    shape.radius = 7.0f;
    shape.boxSize = Vector3f(4.0f, 4.0f, 4.0f);
    shape.meshScale = 3.0f;
    shape.useMeshColors = 0;
    shape.mesh.instanceId = 11;
    shape.meshRenderer.instanceId = 12;
    shape.skinnedMeshRenderer.instanceId = 13;
    shape.ResetToDefaults();
    EXPECT_TRUE(shape.IsEnabled());
    EXPECT_EQ(shape.type, int32_t(ParticleShapeType::ConeBase));
    EXPECT_EQ(shape.radius, 1.0f);
    EXPECT_EQ(shape.boxSize.x, 1.0f);
    EXPECT_EQ(shape.boxSize.z, 1.0f);
    EXPECT_EQ(shape.meshScale, 1.0f);
    EXPECT_EQ(shape.useMeshColors, 1);
    EXPECT_EQ(shape.mesh.instanceId, 11);
    EXPECT_EQ(shape.meshRenderer.instanceId, 12);
    EXPECT_EQ(shape.skinnedMeshRenderer.instanceId, 13);
}

// The values lie inside the ranges that validation accepts (type 9 of 0 to 16, meshMode 1 of 0 to
// 2, blends between 0 and 1), so clamping could not change them on the way through. The three
// bools alternate 1, 0, 1, which lets their order be seen in the stored bytes.
ParticleShape StoredFixture()
{
    ParticleShape shape;
    shape.type = 9;
    shape.radius = 2.5f;
    shape.angle = 30.0f;
    shape.length = 4.0f;
    shape.boxSize = Vector3f(1.0f, 2.0f, 3.0f);
    shape.arc = 90.0f;
    shape.meshMode = 1;
    shape.submeshIndex = 2;
    shape.normalOffset = 0.25f;
    shape.meshScale = 1.5f;
    shape.useSingleSubmesh = 1;
    shape.useMeshColors = 0;
    shape.alignToDirection = 1;
    shape.randomizeDirection = 0.5f;
    shape.spherizeDirection = 0.75f;
    return shape;
}

// Floats are compared exactly because storing and swapping move bits and do no arithmetic. The
// enabled flag and the references are not compared, so a new stored setting needs a line here and
// a value in StoredFixture.
void ExpectSameSettings(const ParticleShape& a, const ParticleShape& b)
{
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.boxSize.x, b.boxSize.x);
    EXPECT_EQ(a.boxSize.y, b.boxSize.y);
    EXPECT_EQ(a.boxSize.z, b.boxSize.z);
    EXPECT_EQ(a.arc, b.arc);
    EXPECT_EQ(a.meshMode, b.meshMode);
    EXPECT_EQ(a.submeshIndex, b.submeshIndex);
    EXPECT_EQ(a.normalOffset, b.normalOffset);
    EXPECT_EQ(a.meshScale, b.meshScale);
    EXPECT_EQ(a.useSingleSubmesh, b.useSingleSubmesh);
    EXPECT_EQ(a.useMeshColors, b.useMeshColors);
    EXPECT_EQ(a.alignToDirection, b.alignToDirection);
    EXPECT_EQ(a.randomizeDirection, b.randomizeDirection);
    EXPECT_EQ(a.spherizeDirection, b.spherizeDirection);
}

TEST_F(ShapeStoredFormTest, NativeSwappedAndByNameReadsGiveTheStoredSettings)
{
    ParticleShape written = StoredFixture();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    // The bools follow meshScale in stored order (useSingleSubmesh, useMeshColors,
    // alignToDirection), then alignment, then the two blends.
    const std::vector<uint8_t>& bytes = stored.bytes;
    // Twelve bytes cover three one-byte bools, one byte of padding and two four-byte floats. The
    // check has to stop the test, since the unsigned subtractions below would wrap round on a
    // shorter buffer.
    ASSERT_GE(bytes.size(), 12u);
    const size_t blends = bytes.size() - 8;
    // Counting back from the blends gives 1, 0, 1 for the bools and 0 for the padding byte. Adding
    // or moving a field at the end of the stored form shifts these offsets.
    EXPECT_EQ(bytes[blends - 4], 1);
    EXPECT_EQ(bytes[blends - 3], 0);
    EXPECT_EQ(bytes[blends - 2], 1);
    EXPECT_EQ(bytes[blends - 1], 0);
    // Both byte orders must give the same settings, by the direct read and by the read that
    // matches names through the stored tree.
    for (const bool swapped : {false, true}) {
        ParticleShape read;
        ASSERT_FALSE(RecordTransfers::Read(read, swapped ? stored.BigEndian() : bytes, swapped).failed);
        ExpectSameSettings(read, written);
        // A second fresh shape takes the by-name read, so values left by the direct read can't
        // hide a field that was not found.
        ParticleShape byName;
        if (swapped) {
            std::vector<uint8_t> big = stored.BigEndian();
            EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, big, true));
        } else {
            EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, bytes));
        }
        ExpectSameSettings(byName, written);
    }
}

TEST_F(ShapeStoredFormTest, AVersionTwoNodeTakesItsBoolDirectionAsTheRandomizeAmount)
{
    for (const bool randomDirection : {true, false}) {
        // The node is written by hand with only three fields. A bool takes one byte, so Align
        // follows each one to bring the next field back to its boundary.
        StoredFormWriter form(ParticleShape::TypeName, 2, LabelTempThread);
        form.Bool("enabled", 1);
        form.Align();
        form.Int("type", 0);
        form.Bool(ParticleShape::LegacyRandomDirectionName, randomDirection ? 1 : 0);
        form.Align();
        form.Finish();
        ParticleShape read;
        // The value 0.5 is neither expected result, so both 1 and 0 have to come from the stored
        // bool and not from what the shape held before.
        read.randomizeDirection = 0.5f;
        EXPECT_FALSE(RecordTransfers::ReadByName(read, form));
        EXPECT_EQ(read.randomizeDirection, randomDirection ? 1.0f : 0.0f);
        EXPECT_EQ(read.type, 0);
    }
}

// A remap context that records the ids it is handed and maps each to its negative.
struct RecordingRemap {
    // Ids are kept in the order of the calls, which is what the test compares.
    std::vector<int32_t> visited;
    uint32_t Flags() const { return 0; }
    bool WritesBack() const { return true; }
    void TransferObjectRef(ObjectRef& reference)
    {
        // The id is recorded before it is negated, so visited holds the original 3 while the shape
        // ends with -3.
        visited.push_back(reference.instanceId);
        reference.instanceId = -reference.instanceId;
    }
    // This way in only records the id and leaves it unchanged. A reference that came through here
    // would be in visited but would fail the check for a negated id.
    void RemapObjectRef(int32_t& instanceId, uint32_t) { visited.push_back(instanceId); }
    NativeObject* ResolveObjectRef(int32_t) { return nullptr; }
    void TransferObjectRefArray(DynamicArray<ObjectRef>&) {}
};

TEST(ShapeModuleTest, TheRemapPassVisitsTheMeshThenTheRendererThenTheSkinnedRenderer)
{
    ParticleShape shape;
    shape.mesh.instanceId = 3;
    shape.meshRenderer.instanceId = 5;
    shape.skinnedMeshRenderer.instanceId = 7;
    RecordingRemap remap;
    // The pass tag selects the remap form of the field list at compile time, with the recording
    // context standing where a real remapper would.
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Remap>{}, shape, remap);
    // Comparing the whole vector checks more than order: a reference visited twice, or a fourth
    // one, would fail too.
    EXPECT_EQ(remap.visited, (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(shape.mesh.instanceId, -3);
    EXPECT_EQ(shape.skinnedMeshRenderer.instanceId, -7);
}

// ---- Emission bounds ------------------------------------------------------------------------

MinMaxAABB Merge(MinMaxAABB box, const Vector3f& p)
{
    // The merge works on each axis apart and on a copy of the box. The mesh box (0.5, -1, 0.75) to
    // (1.5, 3, 1.25) merged with the origin becomes (0, -1, 0) to (1.5, 3, 1.25).
    box.min = Vector3f(std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z));
    box.max = Vector3f(std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z));
    return box;
}

void ExpectBox(const MinMaxAABB& box, const MinMaxAABB& expected, const char* what)
{
    // The cone boxes pass through sine, cosine and a shortened pi, so the corners are compared
    // with a small tolerance.
    const float tolerance = 1e-5f;
    EXPECT_NEAR(box.min.x, expected.min.x, tolerance) << what;
    EXPECT_NEAR(box.min.y, expected.min.y, tolerance) << what;
    EXPECT_NEAR(box.min.z, expected.min.z, tolerance) << what;
    EXPECT_NEAR(box.max.x, expected.max.x, tolerance) << what;
    EXPECT_NEAR(box.max.y, expected.max.y, tolerance) << what;
    EXPECT_NEAR(box.max.z, expected.max.z, tolerance) << what;
}

TEST(ShapeModuleTest, EmissionBoundsAreTheShapeBoxOfEachTypeMergedWithTheOrigin)
{
    const float r = 2.0f;
    const float L = 3.0f;
    const float a = 30.0f * 3.14159265f / 180.0f;
    // A cone's far end widens by the length times the sine of its angle: 2 + 3 * 0.5 = 3.5. Its
    // height is 3 * cos(30 degrees), about 2.598.
    const float R = r + L * std::sin(a);
    const float e = ParticleShape::FlatExtent;
    struct Case {
        int32_t type;
        MinMaxAABB box;
    };
    // These are the boxes before the origin is merged in. Types 4 and 7 use only the radius and
    // stay flat at z = 0, while 8 and 9 take length and angle as well. The box types span half of
    // boxSize each way, so (2, 4, 6) gives 1, 2 and 3.
    const Case cases[] = {
        {0, {Vector3f(-r, -r, -r), Vector3f(r, r, r)}},
        {1, {Vector3f(-r, -r, -r), Vector3f(r, r, r)}},
        {2, {Vector3f(-r, -r, 0), Vector3f(r, r, r)}},
        {3, {Vector3f(-r, -r, 0), Vector3f(r, r, r)}},
        {4, {Vector3f(-r, -r, 0), Vector3f(r, r, 0)}},
        {7, {Vector3f(-r, -r, 0), Vector3f(r, r, 0)}},
        {8, {Vector3f(-R, -R, ParticleShape::ConeFloor), Vector3f(R, R, L * std::cos(a))}},
        {9, {Vector3f(-R, -R, ParticleShape::ConeFloor), Vector3f(R, R, L * std::cos(a))}},
        {10, {Vector3f(-r, -r, -e), Vector3f(r, r, e)}},
        {11, {Vector3f(-r, -r, -e), Vector3f(r, r, e)}},
        {12, {Vector3f(-r, -e, -e), Vector3f(r, e, e)}},
        {5, {Vector3f(-1, -2, -3), Vector3f(1, 2, 3)}},
        {15, {Vector3f(-1, -2, -3), Vector3f(1, 2, 3)}},
        {16, {Vector3f(-1, -2, -3), Vector3f(1, 2, 3)}},
        // The mesh bounds: centre (1, 1, 1), extents (0.5, 2, 0.25).
        {6, {Vector3f(0.5f, -1, 0.75f), Vector3f(1.5f, 3, 1.25f)}},
        {13, {Vector3f(0.5f, -1, 0.75f), Vector3f(1.5f, 3, 1.25f)}},
        {14, {Vector3f(0.5f, -1, 0.75f), Vector3f(1.5f, 3, 1.25f)}},
    };
    for (const Case& c : cases) {
        // Radius, length, angle, box and mesh bounds are filled for each type alike, so a type
        // that read a setting belonging to another group would give the wrong box.
        ParticleShape shape;
        shape.type = c.type;
        shape.radius = r;
        shape.length = L;
        shape.angle = 30.0f;
        shape.boxSize = Vector3f(2, 4, 6);
        shape.meshBounds = AABB(Vector3f(1, 1, 1), Vector3f(0.5f, 2, 0.25f));
        MinMaxAABB box;
        // Unit scale and two zero reaches leave the shape's own box, with nothing added for
        // particle travel.
        shape.ComputeEmissionBounds(box, Vector3f(1, 1, 1), 0.0f, 0.0f);
        ExpectBox(box, Merge(c.box, Vector3f(0, 0, 0)), std::to_string(c.type).c_str());
    }
}

TEST(ShapeModuleTest, EmissionBoundsStayOrderedUnderANegativeScaleAndWidenWithRandomDirections)
{
    ParticleShape shape;
    shape.type = int32_t(ParticleShapeType::BoxVolume);
    shape.boxSize = Vector3f(2, 2, 2);
    MinMaxAABB box;
    // The half size is 1, so scaling the corners by -1 without reordering would leave min.x at 1
    // and max.x at -1.
    shape.ComputeEmissionBounds(box, Vector3f(-1, 1, 1), 0.0f, 0.0f);
    EXPECT_LE(box.min.x, box.max.x);
    EXPECT_EQ(box.min.x, -1.0f);

    // A sphere: randomisation takes the full direction box and drops the reaches' signs.
    shape.type = int32_t(ParticleShapeType::SphereVolume);
    shape.radius = 1.0f;
    shape.randomizeDirection = 0.5f;
    // The larger reach counts by its size, 4, and is added to the radius of 1 in every direction,
    // which gives 5. The same box variable goes into each call; the smaller cone box below shows
    // that a call replaces the old contents instead of growing them.
    shape.ComputeEmissionBounds(box, Vector3f(1, 1, 1), -2.0f, -4.0f);
    ExpectBox(box, {Vector3f(-5, -5, -5), Vector3f(5, 5, 5)}, "randomised sphere");

    // The base cones keep their direction box and the reaches' signs: a negative far reach
    // pulls the top of the box below the base, which the merge then ignores.
    shape.type = int32_t(ParticleShapeType::ConeBase);
    // Radius 1 and the 0.5 blend carry over from the sphere. With an angle of 0 the direction has
    // no sideways part, so x and y stay at 1 even though the far reach is -4.
    shape.angle = 0.0f;
    shape.ComputeEmissionBounds(box, Vector3f(1, 1, 1), 0.0f, -4.0f);
    ExpectBox(box, {Vector3f(-1, -1, 0), Vector3f(1, 1, 0)}, "randomised cone");
}

// ---- Seeding and the animated property --------------------------------------------------------

TEST(ShapeModuleTest, ReseedGivesTheFourLanesDifferentStreams)
{
    ParticleShape shape;
    shape.Reseed(1234u);
    // NextFloat writes one float per lane, and 16 bytes is the alignment an aligned four-float
    // store needs.
    alignas(16) float draws[4];
    shape.random.NextFloat(draws);
    // The inner loop starts past i, so the six pairs are compared once each and no lane is
    // compared with itself.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE(draws[i], draws[j]) << i << " and " << j;
}

TEST(ShapeModuleTest, TheSubmeshIndexPropertyClampsBeforeTruncating)
{
    struct Case {
        float value;
        int32_t stored;
    };
    // Truncation goes towards zero, so 2.9 gives 2 and -1.5 gives -1. Floats just below 2^31 are
    // 128 apart, so the largest that fits an int32 is 2147483520, the maximum less 127. Converting
    // 1e20 without the clamp would be undefined behaviour. The lower limit, -2^31, is itself a
    // float and needs no such margin.
    const Case cases[] = {{2.9f, 2},
                          {-1.5f, -1},
                          {std::nanf(""), 0},
                          {1.0e20f, std::numeric_limits<int32_t>::max() - 127},
                          {-1.0e20f, std::numeric_limits<int32_t>::min()}};
    for (const Case& c : cases) {
        ParticleShape shape;
        shape.SetAnimatedProperty(0, c.value);
        EXPECT_EQ(shape.submeshIndex, c.stored) << c.value;
        // Each stored value here is exactly representable as a float, so reading it back needs no
        // tolerance.
        EXPECT_EQ(shape.GetAnimatedProperty(0), float(c.stored));
    }
    ParticleShape shape;
    // Index 0 is the module's only property. A write to index 1 is dropped without touching
    // submeshIndex, and a read of it gives 0.
    shape.SetAnimatedProperty(1, 5.0f);
    EXPECT_EQ(shape.submeshIndex, 0);
    EXPECT_EQ(shape.GetAnimatedProperty(1), 0.0f);
}

}  // namespace
