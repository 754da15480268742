// The stored forms of the value records that classes embed (vectors, the packed colour, the
// keyframe curves of each kind, the gradient, the line parameters and the particle shape
// module), each captured alone under a root of its type name. Values have no class entry
// point: their record routines are run over the real contexts here (the one place to adapt
// when the values' routines take another shape), and the classes that embed them capture them
// once more in place.

#include <gtest/gtest.h>

#include <string>

#include "math/color.h"
#include "math/curves/animation_curve.h"
#include "math/curves/animation_curve_quaternion.h"
#include "math/curves/animation_curve_vector3.h"
#include "math/curves/gradient.h"
#include "math/curves/line_parameters.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/particles/modules/collision_module.h"
#include "modules/particles/modules/shape_module.h"
#include "serialize/field_visitors/field_list_routines.h"
#include "serialize/stream_write_transfer.h"
#include "tests/serialize/transfers/stored_forms_fixture.h"

namespace {

// ---- The record routines of a value, over the real contexts -----------------------------------

template <class Value>
void BuildTree(Value& value, const char* typeName, FieldTree& tree)
{
    FieldTreeBuilder builder(tree, 0, &value, sizeof(Value));
    builder.BeginField(CommonString::Root, typeName, &value, 0);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::FieldTree>{}, value, builder);
    builder.EndField();
}

template <class Value>
std::vector<uint8_t> WriteValue(const Value& value)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    ByteArrayWriteProvider provider(stored);
    StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                               StreamWriteTransfer::EngineSecondWriterWord);
    writer.writer.Init(&provider);
    Value written = value;
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, written, writer);
    EXPECT_TRUE(writer.writer.Complete());
    return StoredForms::Bytes(stored);
}

template <class Value>
void ReadValue(Value& value, const std::vector<uint8_t>& bytes, bool swapped)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()), LabelTempThread));
    std::copy(bytes.begin(), bytes.end(), stored.begin());
    ByteArrayReadProvider provider(stored);
    StreamReadTransfer reader(0, 0, LabelTempThread);
    reader.reader.Init(&provider, 0, uint32_t(bytes.size()));
    if (swapped)
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ReadSwapped>{}, value, reader);
    else
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Read>{}, value, reader);
    EXPECT_FALSE(reader.reader.HasError());
    EXPECT_EQ(reader.reader.End(), uint32_t(bytes.size()));
}

template <class Value>
void ReadValueByName(Value& value, const char* typeName, FieldTree& tree, const std::vector<uint8_t>& bytes,
                     uint32_t flags)
{
    DynamicArray<uint8_t> stored(LabelTempThread);
    ASSERT_TRUE(stored.ResizeZeroFilled(uint32_t(bytes.size()) + 16, LabelTempThread));
    std::copy(bytes.begin(), bytes.end(), stored.begin());
    ByteArrayReadProvider provider(stored);
    TransferByName context(flags, 0, LabelTempThread);
    context.Init(tree, &provider, 0, uint32_t(bytes.size()));
    context.FindField(CommonString::Root, typeName, nullptr, true);
    FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::ByName>{}, value, context);
    context.EndField();
    EXPECT_EQ(context.OpenFieldCount(), 0u);
    EXPECT_LE(context.End(), uint32_t(bytes.size()));
}

// A value in its default state; line parameters are labelled blocks.
template <class Value>
Value DefaultOf()
{
    return Value{};
}
template <>
LineParameters DefaultOf<LineParameters>()
{
    return LineParameters(LabelCoreRecords);
}

// Every form of the value after its scalars are moved off their values: the tree, both
// stream orders, the fields, and each form read back into a default value.
template <class Value>
void CaptureValue(const std::string& unit, const char* typeName, Value value)
{
    SCOPED_TRACE(unit);
    FieldTree tree(LabelTempThread);
    BuildTree(value, typeName, tree);
    ReadValue(value, StoredFormWalk::Perturbed(tree, WriteValue(value), {}), false);

    const std::vector<uint8_t> native = WriteValue(value);
    Capture::ExpectBytes(unit + ".fieldtree.bin", WriteFlatBlob(tree, false));
    Capture::ExpectBytes(unit + ".stream.bin", native);
    Capture::ExpectText(unit + ".fields.txt", StoredFormWalk::FieldDump(tree, native));
    uint32_t multiByteValues = 0;
    const std::vector<uint8_t> swapped = StoredFormWalk::Swapped(tree, native, &multiByteValues);
    Capture::ExpectBytes(unit + ".stream_swapped.bin", swapped);
    // Only the packed colour has no value of several bytes: its channel bytes keep their order.
    if (multiByteValues != 0) {
        EXPECT_NE(native, swapped);
    } else {
        EXPECT_EQ(native, swapped);
    }

    for (const bool bigEndian : {false, true}) {
        Value read = DefaultOf<Value>();
        ReadValue(read, bigEndian ? swapped : native, bigEndian);
        StoredFormWalk::ExpectSameFields(tree, native, WriteValue(read), bigEndian ? "swapped read" : "read");
        Value byName = DefaultOf<Value>();
        ReadValueByName(byName, typeName, tree, bigEndian ? swapped : native,
                        bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0u);
        StoredFormWalk::ExpectSameFields(tree, native, WriteValue(byName),
                                         bigEndian ? "by-name read of big-endian data" : "by-name read");
    }
}

TEST_F(ValueStoredFormsTest, VectorsAndThePackedColour)
{
    CaptureValue("Vector2f", "Vector2f", Vector2f(1.5f, -2.0f));
    CaptureValue("Vector3f", "Vector3f", Vector3f(1.0f, 2.0f, 3.0f));
    CaptureValue("ColorRGBA32", "ColorRGBA32", ColorRGBA32(10, 20, 30, 40));
}

TEST_F(ValueStoredFormsTest, TheKeyframeCurvesOfEachKind)
{
    AnimationCurve scalar;
    scalar.AddKey(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    scalar.AddKey(Keyframe(2.0f, 3.0f, 1.0f, 1.5f));
    CaptureValue("AnimationCurve", "AnimationCurve", scalar);

    KeyframeVector3 vectorKeys[2];
    vectorKeys[0].value = Vector3f(1.0f, 2.0f, 3.0f);
    vectorKeys[1].time = 1.0f;
    AnimationCurveVector3 vectors;
    vectors.Assign(vectorKeys, vectorKeys + 2);
    CaptureValue("AnimationCurveVector3", AnimationCurveVector3::TypeName, vectors);

    KeyframeQuaternion rotationKeys[1];
    rotationKeys[0].value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    AnimationCurveQuaternion rotations;
    rotations.Assign(rotationKeys, rotationKeys + 1);
    CaptureValue("AnimationCurveQuaternion", AnimationCurveQuaternion::TypeName, rotations);
}

TEST_F(ValueStoredFormsTest, TheGradientAndTheLineParameters)
{
    const GradientColorKey colours[3] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f},
                                         {ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.5f},
                                         {ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colours, 3, alphas, 2);
    CaptureValue("Gradient", "Gradient", gradient);

    LineParameters parameters(LabelCoreRecords);
    parameters.widthCurve.AddKey(Keyframe(0.0f, 0.5f));
    parameters.colorGradient = gradient;
    CaptureValue("LineParameters", LineParameters::TypeName, parameters);
}

// The 21 fields in stored order: the three bools after meshScale, then the alignment and the
// two direction blends. The fixture's scalars are moved off their values and then validated.
TEST_F(ValueStoredFormsTest, TheParticleShapeModule)
{
    ParticleShape shape;
    shape.type = int32_t(ParticleShapeType::ConeVolumeRim);
    shape.useSingleSubmesh = 1;
    shape.alignToDirection = 1;
    CaptureValue("ParticleShape", ParticleShape::TypeName, shape);
}

// The 22 fields in stored order: the plane references after the two modes, the three bools
// at the end in their stored order (events, dynamic, start overlaps), then the alignment.
TEST_F(ValueStoredFormsTest, TheParticleCollisionModule)
{
    ParticleCollision collision;
    collision.collisionType = ParticleCollision::World;
    collision.planes[4].instanceId = 0;
    collision.dampen.mode = MinMaxCurve::TwoConstants;
    collision.sendCollisionEvents = 1;
    collision.collideWithDynamic = 0;
    collision.collidesWith = LayerMask(0x00FF00F0u);
    CaptureValue("ParticleCollision", ParticleCollision::TypeName, collision);
}

// Older collision nodes as their versions stored them, for the upgrades of the read by name.
struct CollisionVersion1 {
    static constexpr const char* TypeName = ParticleCollision::TypeName;
    static constexpr int32_t Version = 1;
    static constexpr uint32_t MinimumStreamSize = 16;
    uint8_t enabled = 1;
    float dampen = 0.25f;
    float bounce = 0.5f;
    float lifetimeLoss = 0.75f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool("enabled", enabled);
        visitor.Align();
        visitor.Float(ParticleCollision::LegacyDampenName, dampen);
        visitor.Float(ParticleCollision::LegacyBounceName, bounce);
        visitor.Float(ParticleCollision::LegacyLifetimeLossName, lifetimeLoss);
    }
};

struct CollisionVersion2 {
    static constexpr const char* TypeName = ParticleCollision::TypeName;
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 16;
    int32_t type = ParticleCollision::World;
    int32_t mode = ParticleCollision::Mode3D;
    float radiusScale = 0.5f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("collisionType", type);
        visitor.Int32("collisionMode", mode);
        visitor.Float("radiusScale", radiusScale);
    }
};

template <class Older>
ParticleCollision ReadOlderCollision(Older older)
{
    FieldTree tree(LabelTempThread);
    BuildTree(older, ParticleCollision::TypeName, tree);
    ParticleCollision read;
    ReadValueByName(read, ParticleCollision::TypeName, tree, WriteValue(older), 0);
    return read;
}

TEST_F(ValueStoredFormsTest, OlderCollisionNodesReadByName)
{
    const ParticleCollision first = ReadOlderCollision(CollisionVersion1{});
    EXPECT_EQ(first.enabled, 1);
    EXPECT_EQ(first.dampen.scalar, 0.25f);
    EXPECT_EQ(first.bounce.scalar, 0.5f);
    EXPECT_EQ(first.lifetimeLoss.scalar, 0.75f);
    EXPECT_TRUE(first.bounce.isOptimized);

    const ParticleCollision world3D = ReadOlderCollision(CollisionVersion2{});
    EXPECT_EQ(world3D.radiusScale, ParticleCollision::MinRadiusScale);
    CollisionVersion2 planar;
    planar.mode = ParticleCollision::Mode2D;
    EXPECT_EQ(ReadOlderCollision(planar).radiusScale, 0.5f);
    CollisionVersion2 planes;
    planes.type = ParticleCollision::Planes;
    EXPECT_EQ(ReadOlderCollision(planes).radiusScale, 0.5f);
}

}  // namespace
