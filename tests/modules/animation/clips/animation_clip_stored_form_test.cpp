// The clip's stored form through the real transfer contexts: the field order, both byte
// orders and the read by name of one fixture, packed rotations, older data by name, the
// runtime blob and the reserve a damaged size asks for.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "modules/animation/runtime/human_curve_names.h"
#include "serialize/blob/blob_allocation.h"
#include "serialize/remap_transfer.h"
#include "serialize/transfer_flags.h"
#include "tests/modules/animation/clips/clip_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/serialize/transfers/stored_form_walk.h"
#include "tests/serialize/transfers/transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Writes clips to bytes, reads them back natively, byte-swapped or by field name, and mostly
// judges the result by writing again and comparing the two byte strings. That covers the stored
// fields without naming each one. FillFixture makes the rich clip that several tests share, while
// WordAt and RootChildren look into the raw bytes and the field tree. Older data is imitated by
// small records with field lists of their own, or by changing a version in the tree. Damaged data
// is made by patching bytes or the blob before the read, and ReportCapture shows what the reader
// said about it.
KeyframeQuaternion RotationKey(float time, const Quaternionf& value)
{
    KeyframeQuaternion key;
    key.time = time;
    key.value = value;
    key.inSlope = Quaternionf(0.1f, -0.2f, 0.3f, 0.0f);
    key.outSlope = key.inSlope;
    return key;
}

// A clip with a curve of every family, two events, a blob with values and binding tables.
void FillFixture(AnimationClip& clip)
{
    clip.SetName("walk");
    clip.legacy = 1;
    clip.sampleRate = 30.0f;
    clip.wrapMode = 2;
    clip.bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));

    QuaternionCurveRecord rotation;
    rotation.path = "Hips";
    // (0, s, 0, s) has length 1, as 0.5 + 0.5 = 1, and so has the third key with its four halves.
    // Unit length matters here, because packing drops one component and rebuilds it from the other
    // three.
    const float s = std::sqrt(0.5f);
    const KeyframeQuaternion rotationKeys[] = {RotationKey(0.0f, Quaternionf(0, 0, 0, 1)),
                                               RotationKey(0.5f, Quaternionf(0, s, 0, s)),
                                               RotationKey(1.0f, Quaternionf(0.5f, -0.5f, 0.5f, -0.5f))};
    rotation.curve.Assign(rotationKeys, rotationKeys + 3);
    clip.rotationCurves.push_back(rotation);

    Vector3CurveRecord position;
    position.path = "Hips/Spine";
    const KeyframeVector3 positionKeys[] = {KeyframeVector3{0.0f, Vector3f(1, 2, 3), Vector3f(), Vector3f()},
                                            KeyframeVector3{2.0f, Vector3f(4, 5, 6), Vector3f(), Vector3f()}};
    position.curve.Assign(positionKeys, positionKeys + 2);
    clip.positionCurves.push_back(position);
    clip.eulerCurves.push_back(position);
    clip.scaleCurves.push_back(position);

    FloatCurveRecord scalar;
    scalar.path = "Arm";
    scalar.attribute = "material._Cutoff";
    scalar.classId = 23;
    scalar.curve.AddKey(Keyframe(0.25f, 1.0f, 0.0f, 0.0f));
    clip.floatCurves.push_back(scalar);

    ObjectRefCurveRecord sprite;
    sprite.path = "Body";
    sprite.attribute = "m_Sprite";
    sprite.classId = 212;
    sprite.curve.PushBack(ObjectRefKey{0.5f, ObjectRef{0}});
    clip.objectRefCurves.push_back(sprite);

    AnimationEvent step;
    step.time = 0.5f;
    step.functionName = "Step";
    step.stringParameter = "left";
    step.floatParameter = 2.5f;
    step.intParameter = -3;
    step.messageOptions = 1;
    clip.events.push_back(step);
    // The same event is changed and pushed again, so the second one keeps the string, float and
    // integer parameters of the first.
    step.time = 0.75f;
    step.functionName = "Land";
    clip.events.push_back(step);

    // 4096 makes the blob count as present. It is also the mark by which the test of a huge
    // runtime size finds this field in the bytes, so no word stored before it may have the same
    // value.
    clip.runtimeSize = 4096;
    WriteClip(clip);  // makes the default blob
    // These values differ from those of a default blob. A reader that put a fresh blob in place of
    // the stored one would fail the byte comparison.
    clip.runtime->startTime = 0.25f;
    clip.runtime->stopTime = 1.75f;
    clip.runtime->parameterD = 0.5f;
    clip.runtime->runtimeFlags[3] = 1;
    clip.runtime->humanoidCurveIndex.indices[7] = 12;
    clip.bindings.curveBindings.PushBack(CurveBindingRecord{0x1234, 2, ObjectRef{0}, 4, 0, 0});
    clip.bindings.curveBindings.PushBack(CurveBindingRecord{0x5678, 99, ObjectRef{0}, 95, 8, 0});
}

// Walks only the direct children of the root, from sibling to sibling, so the fields inside curves
// and blob do not appear in the list.
std::vector<std::string> RootChildren(FieldTree& tree)
{
    std::vector<std::string> names;
    for (FieldTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        names.push_back(child.FieldName());
    return names;
}

// Copies the word out because the offset need not be aligned for a uint32_t. The value is in the
// machine's own byte order, and four bytes have to remain from the offset on.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// The stream bytes of the default blob: the pose, four transforms, the velocity, the clip
// data's records, six floats, the index table, two empty arrays, eleven flags and the padding.
constexpr size_t DefaultBlobBytes = 908 + 4 * 40 + 12 + (8 + 20 + 4 + 4) + 24 + 624 + 4 + 4 + 11 + 1;

}  // namespace

TEST_F(ClipTest, ASmallClipStoresItsEighteenFieldsInOrder)
{
    AnimationClip* clip = MakeClip();
    clip->SetName("run");
    clip->legacy = 1;
    clip->wrapMode = 4;
    clip->sampleRate = 24.0f;
    clip->bounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    // One binding and one bound object, so their counts and record sizes show up in the bytes
    // while the curve arrays stay empty.
    clip->bindings.curveBindings.PushBack(CurveBindingRecord{7, 1, ObjectRef{0}, 4, 0, 0});
    clip->bindings.boundObjects.PushBack(ObjectRef{0});

    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*clip, tree, 0);
    EXPECT_EQ(RootChildren(tree),
              (std::vector<std::string>{"name", "legacy", "compressed", "auxiliaryFlag", "rotationCurves",
                                        "packedRotationCurves", "eulerCurves", "positionCurves", "scaleCurves",
                                        "floatCurves", "objectRefCurves", "sampleRate", "wrapMode", "bounds",
                                        "runtimeSize", "runtime", "bindings", "events"}));
    const std::vector<std::string> lines = TransferTestSupport::TreeLines(tree);
    for (const char* expected : {"root.compressed bool 1 meta 0x10", "root.auxiliaryFlag bool 1 meta 0x4010",
                                 "root.sampleRate float 4", "root.runtimeSize uint32 4"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << " in\n"
                                                                               << ::testing::PrintToString(lines);

    const std::vector<uint8_t> bytes = Write(*clip);
    size_t at = 0;
    EXPECT_EQ(WordAt(bytes, at), 3u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 7), "run");
    // The name takes 4 bytes for its length, 3 for "run" and 1 of padding, so the flags begin at
    // 8.
    at = 8;
    EXPECT_EQ(bytes[at], 1) << "legacy";
    EXPECT_EQ(bytes[at + 1], 0) << "compressed";
    EXPECT_EQ(bytes[at + 2], 1) << "auxiliaryFlag";
    EXPECT_EQ(bytes[at + 3], 0) << "the alignment to 4";
    at += 4;
    // An empty array stores just its count. The seven families take 28 bytes from offset 12 on,
    // which puts the sample rate at 40.
    for (int family = 0; family < 7; ++family, at += 4)
        EXPECT_EQ(WordAt(bytes, at), 0u) << "curve family " << family;
    EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, at)), 24.0f);
    EXPECT_EQ(WordAt(bytes, at + 4), 4u);
    for (int lane = 0; lane < 6; ++lane)
        EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, at + 8 + 4 * lane)), float(lane + 1)) << "centre then extents";
    // Passes the sample rate and wrap mode, 4 bytes each, and the six floats of the bounds. The
    // runtime size is therefore at 40 + 32 = 72.
    at += 8 + 24;
    EXPECT_EQ(WordAt(bytes, at), 0u) << "runtimeSize";
    // The runtime size is 0, yet a full default blob follows it. The number does not tell how many
    // stored bytes come next, so a reader must not use it to skip the blob.
    at += 4 + DefaultBlobBytes;
    EXPECT_EQ(WordAt(bytes, at), 1u) << "the binding count";
    EXPECT_EQ(WordAt(bytes, at + 4), 7u) << "its path hash";
    // Passes the count and one binding record of 24 bytes. A bound object, below, is a single
    // reference of 12.
    at += 4 + 24;
    EXPECT_EQ(WordAt(bytes, at), 1u) << "the bound object count";
    at += 4 + 12;
    EXPECT_EQ(WordAt(bytes, at), 0u) << "the event count";
    // The event count is the last word. Extra bytes from a new field at the end would be caught
    // here.
    EXPECT_EQ(at + 4, bytes.size());
}

TEST_F(ClipTest, TheFixtureReadsBackInBothByteOrdersAndByName)
{
    AnimationClip* source = MakeClip();
    FillFixture(*source);
    StoredForm stored;
    StoreObject(stored, *source);
    const std::vector<uint8_t> native = Write(*source);
    // The tree from StoreObject is used below to swap the bytes from Write, which is possible only
    // if both describe the same layout.
    ASSERT_EQ(native.size(), stored.size);

    AnimationClip* read = MakeClip();
    Read(*read, native);
    EXPECT_EQ(Write(*read), native);
    ASSERT_NE(read->runtime, nullptr);
    EXPECT_EQ(read->runtime->stopTime, 1.75f);
    EXPECT_EQ(read->events.size(), 2u);
    EXPECT_EQ(read->events[1].functionName, "Land");
    EXPECT_EQ(read->rotationCurves.size(), 1u);

    const std::vector<uint8_t> foreign = StoredFormWalk::Swapped(stored.tree, native);
    // Makes sure that swapping changed something. Otherwise the swapped read below could pass on
    // plain native data.
    EXPECT_NE(foreign, native);
    AnimationClip* swapped = MakeClip();
    Read(*swapped, foreign, true);
    EXPECT_EQ(Write(*swapped), native) << "read swapped from the other byte order, the clip equals the native read";

    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "by name, other byte order" : "by name");
        AnimationClip* byName = MakeClip();
        StoredForm form;
        StoreObject(form, *source);
        // The form's own bytes are native. The swapped ones have the same size and take their
        // place, while the tree stays as it was.
        if (bigEndian)
            std::copy(foreign.begin(), foreign.end(), form.bytes.begin());
        BoundByName reader(form, bigEndian ? FlagBits(TransferFlags::SwapStoredData) : 0);
        byName->TransferByName(reader.transfer);
        EXPECT_EQ(reader.transfer.OpenFieldCount(), 0u);
        EXPECT_EQ(Write(*byName), native);
    }
}

TEST_F(ClipTest, CompressedRotationsArePackedOrLeftOutUnderTheOption)
{
    AnimationClip* source = MakeClip();
    FillFixture(*source);
    source->compressed = 1;
    const std::vector<QuaternionCurveRecord> original(source->rotationCurves.begin(), source->rotationCurves.end());

    // Left out: an empty rotation array and no packed array at all.
    const std::vector<uint8_t> without = Write(*source, ClipConstants::LeaveOutOptionalData);
    FieldTree tree(LabelTempThread);
    FieldTree::BuildForObject(*source, tree, ClipConstants::LeaveOutOptionalData);
    const std::vector<std::string> names = RootChildren(tree);
    EXPECT_EQ(std::find(names.begin(), names.end(), "packedRotationCurves"), names.end());
    // Offset 12 is the rotation count: 4 bytes for the name's length, 4 for "walk", which needs no
    // padding, and 4 for the three flags and their alignment. The next word, at 16, belongs to the
    // packed array when that is written.
    EXPECT_EQ(WordAt(without, 12), 0u) << "the rotation count";
    AnimationClip* leftOut = MakeClip();
    // The reader needs the flag the writer had. Nothing in the bytes tells that the packed array
    // was left out, and without the flag the count of the next array would be taken for it.
    Read(*leftOut, without, false, ClipConstants::LeaveOutOptionalData);
    EXPECT_TRUE(leftOut->rotationCurves.empty());
    EXPECT_EQ(leftOut->positionCurves.size(), 1u) << "what follows reads in step";

    // Packed: as many curves, keys within the packing's quantisation.
    ReportCapture reports;
    const std::vector<uint8_t> packed = Write(*source);
    EXPECT_EQ(WordAt(packed, 12), 0u) << "the rotation array stays empty";
    EXPECT_EQ(WordAt(packed, 16), 1u) << "one packed curve";
    AnimationClip* unpacked = MakeClip();
    Read(*unpacked, packed);
    ASSERT_EQ(unpacked->rotationCurves.size(), original.size());
    const QuaternionCurveRecord& back = unpacked->rotationCurves[0];
    EXPECT_EQ(back.path, "Hips");
    ASSERT_EQ(back.curve.keys.Size(), 3u);
    // One quantisation step of the 9-bit component; the dropped component, rebuilt from the
    // other three, may be off by a little more.
    const float step = 1.0f / 511.0f * 2.0f;
    // One step is 2 / 511, about 0.0039. The first three components may be off by that much, but w
    // is rebuilt from their squares: three errors of 0.0039 move it by only about 0.00002, so its
    // tolerance can be much tighter.
    const KeyframeQuaternion& identity = back.curve.keys[0];
    EXPECT_NEAR(identity.value.x, 0.0f, step);
    EXPECT_NEAR(identity.value.y, 0.0f, step);
    EXPECT_NEAR(identity.value.z, 0.0f, step);
    EXPECT_NEAR(identity.value.w, 1.0f, 0.0001f);
    for (uint32_t index = 0; index < 3; ++index) {
        EXPECT_NEAR(back.curve.keys[index].time, original[0].curve.keys[index].time, 1e-4f);
        // Compared component by component, so a quaternion with all signs turned does not pass
        // although it is the same rotation. The third key has to come back as (0.5, -0.5, 0.5,
        // -0.5).
        const Quaternionf& expected = original[0].curve.keys[index].value;
        const Quaternionf& actual = back.curve.keys[index].value;
        EXPECT_NEAR(actual.x, expected.x, 2 * step);
        EXPECT_NEAR(actual.y, expected.y, 2 * step);
        EXPECT_NEAR(actual.z, expected.z, 2 * step);
        EXPECT_NEAR(actual.w, expected.w, 2 * step);
    }
    EXPECT_EQ(reports.Count(), 0u) << "no rotation key before 0";

    // A rotation key before time 0 is told once per write, and the write goes on.
    source->rotationCurves[0].curve.keys[0].time = -0.5f;
    // A second curve with the same early key. One report for the two shows that it is given per
    // write and not per curve.
    source->rotationCurves.push_back(source->rotationCurves[0]);
    Write(*source);
    EXPECT_EQ(reports.CountContaining({"before time 0"}), 1u);
}

namespace {

// Older stored clips, written as field lists of their own.
struct Version5Clip {
    CoreString name{"old"};
    uint8_t legacy = 1;
    int32_t animationType = 2;
    bool withType = true;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.Bool("legacy", legacy);
        visitor.Align();
        // Leaves the field out of the tree altogether. For the reader that is different from a
        // stored 0, and it is the third case of the test below.
        if (withType)
            visitor.Int32("animationType", animationType);
    }
};

// Holds just two fields of a version-4 clip, the flag under its former name and the float curves
// whose attributes get renamed. A read by name copes with the other fields being absent, so they
// need not be imitated.
struct Version4Clip {
    CurveRecordArray<FloatCurveRecord> floatCurves;
    uint8_t formerCompressed = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool(AnimationClip::FormerCompressedFieldName, formerCompressed);
        visitor.Align();
        visitor.Sequence("floatCurves", floatCurves, 1, "curves");
    }
};

FloatCurveRecord AttributeCurve(int32_t classId, const char* attribute)
{
    FloatCurveRecord record;
    record.classId = classId;
    record.attribute = attribute;
    return record;
}

}  // namespace

TEST_F(ClipTest, OlderDataByNameTakesTheLegacyFlagTheAttributeNamesAndTheCompressedFlag)
{
    struct Case {
        const char* what;
        bool withType;
        int32_t animationType;
        bool legacy;
    };
    // The rule under test is that animationType 2 gives a clip that is not legacy, while 1 or no
    // such field gives a legacy one. Each case stores the opposite in the legacy bool, so the
    // right answer cannot come from there.
    for (const Case& c : {Case{"animationType 2", true, 2, false}, Case{"animationType 1", true, 1, true},
                          Case{"no animationType", false, 0, true}}) {
        SCOPED_TRACE(c.what);
        Version5Clip old;
        old.legacy = c.legacy ? 0 : 1;  // the stored bool is overridden
        old.withType = c.withType;
        old.animationType = c.animationType;
        StoredForm stored;
        StoreListedRecord(stored, old, "AnimationClip", 5);
        AnimationClip* clip = MakeClip();
        BoundByName reader(stored);
        clip->TransferByName(reader.transfer);
        EXPECT_EQ(clip->IsLegacy(), c.legacy);
        EXPECT_STREQ(clip->GetName(), "old");
    }

    Version4Clip old;
    // The first two are renamed from RootPos to RootT and from RootRot to RootQ, keeping the
    // component. "RootPos.xx" would be changed too if only the beginning were compared, and the
    // fourth has a known name but the wrong class.
    old.floatCurves.push_back(AttributeCurve(95, "RootPos.x"));
    old.floatCurves.push_back(AttributeCurve(95, "RootRot.w"));
    old.floatCurves.push_back(AttributeCurve(95, "RootPos.xx"));
    old.floatCurves.push_back(AttributeCurve(23, "RootPos.x"));
    StoredForm stored;
    StoreListedRecord(stored, old, "AnimationClip", 4);
    AnimationClip* clip = MakeClip();
    BoundByName reader(stored);
    clip->TransferByName(reader.transfer);
    ASSERT_EQ(clip->floatCurves.size(), 4u);
    EXPECT_EQ(clip->floatCurves[0].attribute, "RootT.x");
    EXPECT_EQ(clip->floatCurves[1].attribute, "RootQ.w");
    EXPECT_EQ(clip->floatCurves[2].attribute, "RootPos.xx") << "compared whole";
    EXPECT_EQ(clip->floatCurves[3].attribute, "RootPos.x") << "another class keeps its attribute";
    EXPECT_EQ(clip->compressed, 1) << "the former name of compressed";
}

TEST_F(ClipTest, AWriteWithoutBlobStoresTheDefaultBlobAndAgainTheSameBytes)
{
    AnimationClip* clip = MakeClip();
    ASSERT_EQ(clip->runtime, nullptr);
    // Writing is not free of side effects: a clip without a blob gets one. The second write then
    // stores that blob instead of making it, and has to give the same bytes.
    const std::vector<uint8_t> first = Write(*clip);
    ASSERT_NE(clip->runtime, nullptr);
    EXPECT_EQ(Write(*clip), first);

    const ClipRuntimeDefinition& blob = *clip->runtime;
    for (const TrsTransform* transform : {&blob.transform0, &blob.transform1, &blob.transform2, &blob.transform3}) {
        EXPECT_EQ(transform->rotation.w, 1.0f);
        EXPECT_EQ(transform->scale.x, 1.0f);
        EXPECT_EQ(transform->position.x, 0.0f);
    }
    for (const int32_t index : blob.humanoidCurveIndex.indices)
        EXPECT_EQ(index, -1);
    EXPECT_EQ(blob.valuePairs.Size(), 0u);
    EXPECT_EQ(blob.extraValues.Size(), 0u);
    for (uint32_t flag = 0; flag < ClipRuntimeDefinition::FlagCount; ++flag)
        EXPECT_EQ(blob.runtimeFlags[flag], flag == 6 || flag == 8 ? 1 : 0) << "flag " << flag;
    // GetRuntime goes by the runtime size and GetRuntimeLength by the record. Code that wants to
    // know whether there is a usable blob should therefore ask GetRuntime and not look at the
    // pointer.
    EXPECT_EQ(clip->GetRuntime(), nullptr) << "runtimeSize 0: the record exists, the blob counts as absent";
    EXPECT_EQ(clip->GetRuntimeLength(), ClipConstants::DefaultStop) << "the length still reads the record";
}

TEST_F(ClipTest, AVersionOneBlobByNameTakesFlagOneFromTheThirdFlag)
{
    AnimationClip* source = MakeClip();
    Write(*source);
    // Only the third flag is set, and flag 1 stays 0. A 1 in flag 1 after the read can therefore
    // only have come from the third.
    source->runtime->runtimeFlags[2] = 1;
    StoredForm stored;
    StoreObject(stored, *source);
    const FieldTreeIterator blobNode = FieldTree::FindByPath(stored.tree.Root(), "runtime");
    ASSERT_FALSE(blobNode.IsEnd());
    // Only the version in the tree changes, and the stored bytes stay the same. The read by name
    // takes the version from this node, so the same data gives flag 1 as 1 under version 1 and as
    // 0 under version 2.
    blobNode.Node().version = 1;
    AnimationClip* clip = MakeClip();
    BoundByName reader(stored);
    clip->TransferByName(reader.transfer);
    ASSERT_NE(clip->runtime, nullptr);
    EXPECT_EQ(clip->runtime->runtimeFlags[1], 1);

    blobNode.Node().version = 2;
    AnimationClip* current = MakeClip();
    BoundByName again(stored);
    current->TransferByName(again.transfer);
    EXPECT_EQ(current->runtime->runtimeFlags[1], 0) << "version 2 reads the flags as stored";
}

TEST_F(ClipTest, AHugeRuntimeSizeReservesOnlyWhatTheDataCanNeedAndTheBlobStillReads)
{
    AnimationClip* source = MakeClip();
    FillFixture(*source);
    std::vector<uint8_t> bytes = Write(*source);
    // The runtime size follows the bounds: find it as the fixture's 4096.
    size_t at = 0;
    while (at + 4 <= bytes.size() && WordAt(bytes, at) != 4096u)
        at += 4;
    ASSERT_LT(at, bytes.size());
    // About 4 billion bytes, far more than the data holds. Used directly as the size to reserve,
    // it would ask for that much memory before the blob is read.
    const uint32_t huge = 0xF0000000u;
    std::memcpy(bytes.data() + at, &huge, 4);

    ReportCapture reports;
    AnimationClip* clip = MakeClip();
    Read(*clip, bytes);
    EXPECT_EQ(reports.CountContaining({"runtime size"}), 1u);
    ASSERT_EQ(clip->blobAllocator.BlockCount(), 1u);
    // The limit follows the size of the data and not the stored number. For 3000 bytes it would be
    // 3000 * 16 / 12 + 4096 + 64 = 8160. The single block checked above shows that the reserve was
    // still enough for the whole blob.
    EXPECT_LE(clip->blobAllocator.firstBlock->capacity, bytes.size() * 16 / 12 + 4096 + 64);
    ASSERT_NE(clip->GetRuntime(), nullptr);
    EXPECT_EQ(clip->GetRuntime()->stopTime, 1.75f);
    EXPECT_EQ(clip->runtimeSize, huge) << "the stored size is kept";
}

TEST_F(ClipTest, HumanoidCurvesAreNamedByTheControllersFloatCurvesOrBindings)
{
    AnimationClip* clip = MakeClip();
    clip->floatCurves.push_back(AttributeCurve(95, "NotAHumanoidCurve"));
    EXPECT_FALSE(clip->HasHumanoidCurves());
    // Names 13 and 14 lie on either side of the boundary: 13 is still root motion and 14 already
    // counts as humanoid. A change in the order of the name table would show up here.
    clip->floatCurves.push_back(AttributeCurve(95, HumanCurveNames::Name(13)));
    EXPECT_FALSE(clip->HasHumanoidCurves()) << "root motion curves are not humanoid curves";
    clip->floatCurves.push_back(AttributeCurve(23, HumanCurveNames::Name(20)));
    EXPECT_FALSE(clip->HasHumanoidCurves()) << "another class";
    clip->floatCurves.push_back(AttributeCurve(95, HumanCurveNames::Name(14)));
    EXPECT_TRUE(clip->HasHumanoidCurves());

    AnimationClip* bound = MakeClip();
    // For class 95 the attribute field holds the index of the curve name, so 14 and 13 mean the
    // same here as in the float curves above.
    bound->bindings.curveBindings.PushBack(CurveBindingRecord{0, 14, ObjectRef{0}, 95, 0, 0});
    EXPECT_FALSE(bound->HasHumanoidCurves()) << "binding tables count only with a blob";
    // Makes the blob but leaves the runtime size as it was, so it is the record's existence that
    // lets the bindings count here.
    Write(*bound);
    EXPECT_TRUE(bound->HasHumanoidCurves());
    bound->bindings.curveBindings[0].attributeHash = 13;
    EXPECT_FALSE(bound->HasHumanoidCurves());
}

TEST_F(ClipTest, TheRemapVisitsReferencesAndLeavesTheBlob)
{
    struct Mapper : RemapFunctor {
        int32_t Remap(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            // Adding 1000 makes a visited reference easy to recognise: the event's 9 has to end up
            // as 1009, which shows that the result is stored back and not just looked up.
            return id + 1000;
        }
        std::vector<int32_t> seen;
    };
    AnimationClip* clip = MakeClip();
    FillFixture(*clip);
    // Five different ids in five different places: float curve, object-reference key, binding,
    // bound object and event. A place the remap misses is named by its number in the failure.
    clip->floatCurves[0].script.instanceId = 5;
    clip->objectRefCurves[0].curve[0].value.instanceId = 6;
    clip->bindings.curveBindings[0].script.instanceId = 7;
    clip->bindings.boundObjects.PushBack(ObjectRef{8});
    clip->events[0].objectReferenceParameter.instanceId = 9;
    const ClipRuntimeDefinition* blob = clip->runtime;
    // Keeps the bytes of the record as they are in memory. Together with the check of the address,
    // this shows that the blob is neither rebuilt nor written to.
    std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(blob),
                                reinterpret_cast<const uint8_t*>(blob) + sizeof(ClipRuntimeDefinition));
    Mapper mapper;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&mapper);
    clip->TransferRemap(remap);
    EXPECT_EQ(clip->runtime, blob);
    EXPECT_EQ(std::memcmp(before.data(), blob, before.size()), 0) << "the remap leaves the blob untouched";
    for (const int32_t id : {5, 6, 7, 8, 9})
        EXPECT_NE(std::find(mapper.seen.begin(), mapper.seen.end(), id), mapper.seen.end()) << id;
    EXPECT_EQ(clip->events[0].objectReferenceParameter.instanceId, 1009);
    EXPECT_EQ(clip->bindings.boundObjects[0].instanceId, 1008);
}

TEST_F(ClipTest, ARuntimeBlobTheSamplerCouldNotTrustIsDroppedOnReadAndTheCurvesStay)
{
    AnimationClip* source = MakeClip();
    FillFixture(*source);
    ASSERT_FALSE(source->runtime->clipData.IsNull());
    // One frame of one key and no terminating frame after it.
    ClipData& data = *source->runtime->clipData;
    // A frame is a time and a key count, followed by 5 words for each key, so one frame with one
    // key takes 2 + 5 = 7 words. The array ends there, with no frame to stop a reader that goes
    // on.
    auto* words = static_cast<uint32_t*>(OffsetPtrArray::AllocateWords(RefOf(data.streamed.data, &source->blobAllocator), 7));
    ASSERT_NE(words, nullptr);
    words[1] = 1;
    data.streamed.curveCount = 1;
    const std::vector<uint8_t> bytes = Write(*source);

    ReportCapture reports;
    AnimationClip* read = MakeClip();
    Read(*read, bytes);
    EXPECT_EQ(reports.CountContaining({"'walk'", "streamed.data"}), 1u);
    EXPECT_EQ(read->runtime, nullptr);
    // The bindings go together with the blob, because they describe its curves. The fixture had
    // two, so an empty table means they were dropped and not merely absent.
    EXPECT_EQ(read->bindings.curveBindings.Size(), 0u);
    EXPECT_EQ(read->rotationCurves.size(), 1u);
    // The events are stored after the blob. That both are here shows that the blob was read to its
    // end before being dropped, so the rest stayed in step.
    EXPECT_EQ(read->events.size(), 2u);

    // With the terminating frame the same blob reads back whole.
    AnimationClip* fixed = MakeClip();
    FillFixture(*fixed);
    ClipData& good = *fixed->runtime->clipData;
    // Two words more than above for the closing frame: its time at index 7, set to infinity below,
    // and its key count at index 8.
    words = static_cast<uint32_t*>(OffsetPtrArray::AllocateWords(RefOf(good.streamed.data, &fixed->blobAllocator), 9));
    words[1] = 1;
    const float end = std::numeric_limits<float>::infinity();
    // The words are typed as integers, so the float's bits are copied in. An assignment would
    // convert the value instead.
    std::memcpy(&words[7], &end, 4);
    good.streamed.curveCount = 1;
    reports.Clear();
    AnimationClip* whole = MakeClip();
    Read(*whole, Write(*fixed));
    EXPECT_EQ(reports.Count(), 0u);
    ASSERT_NE(whole->runtime, nullptr);
    EXPECT_EQ(whole->runtime->clipData->streamed.data.Size(), 9u);
}
