/*
 * Runs the converters for script value types through native writes, native and byte-swapped reads,
 * field tree building and by-name reads, on classes declared in a fake runtime. A test declares a
 * class with the size it should have, makes a field of it on a holder object, and passes a command
 * that pairs the field with the converter for one kind and one transfer. Values go in and come out
 * as raw native structs, so the size given to the class has to equal the native size. Classes and
 * fields have to exist before the holder is made and the commands are run. Array fields take the
 * same path with element converters, and the older stored layouts are plain records written
 * without any script class.
 */
#include "scripting/script_convert_value_type.h"

#include <gtest/gtest.h>

#include "math/aabb.h"
#include "math/color.h"
#include "math/layer_mask.h"
#include "math/matrix4x4.h"
#include "math/rect.h"
#include "math/vector3.h"
#include "math/vector4.h"
#include "tests/scripting/script_convert_fixture.h"
#include "tests/serialize/listed_record_store.h"

namespace {

class ScriptValueConvertTest : public ScriptConvertTest {
protected:
    // Declares the class under the name the converter table itself uses for the kind, so that a
    // lookup by kind can find it. The size is the caller's claim: a wrong one makes ClassOf answer
    // null, as the last test shows.
    ScriptClassPtr ValueClass(ScriptValueKind kind, uint32_t size)
    {
        return EngineClass(ScriptValueTypeConverters::ClassName(kind), nullptr,
                           ScriptFakeClassDeclaration{.isValueType = true, .valueSize = size});
    }
    // The converter depends on the transfer as well as the kind, so a write command cannot be
    // reused for a read. A test builds a new command for each direction.
    static ScriptFieldCommand FieldCommand(ScriptFieldPtr field, ScriptValueKind kind, ScriptTransferKind transfer,
                                           uint32_t metaFlags = 0)
    {
        return Command(field, ScriptValueTypeConverters::Field(kind).For(transfer), metaFlags);
    }
    // Takes the class of the elements, not of the array, and picks from the element converters
    // instead of the field converters.
    static ScriptFieldCommand ArrayCommand(ScriptFieldPtr field, ScriptClassPtr klass, ScriptValueKind kind,
                                           ScriptTransferKind transfer)
    {
        return ElementCommand(field, klass, ScriptValueTypeConverters::Element(kind).For(transfer));
    }
    // Copies the array out with sizeof(R) as both stride and copy length, so R must be the native
    // type whose size the element class was declared with. The cast is unchecked: the field has to
    // be an array field.
    template <class R>
    std::vector<R> ElementsOf(ScriptObjectPtr object, ScriptFieldPtr field)
    {
        auto array = static_cast<ScriptArrayPtr>(ReferenceOf(object, field));
        std::vector<R> out(ScriptArray::Length(array));
        for (size_t index = 0; index < out.size(); ++index)
            std::memcpy(static_cast<void*>(&out[index]), ScriptArray::ElementAddress(array, index, sizeof(R)), sizeof(R));
        return out;
    }
    // Fills the new array completely before the field refers to it. Each call stores a fresh
    // array, so the field's earlier array is replaced and not overwritten.
    template <class R>
    void SetElements(ScriptObjectPtr object, ScriptFieldPtr field, ScriptClassPtr klass, const std::vector<R>& values)
    {
        ScriptArrayPtr array = NewArray(klass, static_cast<uint32_t>(values.size()));
        for (size_t index = 0; index < values.size(); ++index)
            std::memcpy(ScriptArray::ElementAddress(array, index, sizeof(R)), static_cast<const void*>(&values[index]),
                        sizeof(R));
        SetReference(object, field, array);
    }
};

// Stored layouts the by-name reads meet: a vector under a type name of another era, and a
// layer mask of the sixteen-layer version.
struct PointRecord {
    static constexpr const char* TypeName = "Point3";
    float x = 1.5f, y = -2.0f, z = 8.0f, unused = 0.0f;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        // The fields are stored in the reverse of the declared order, with an extra one in front.
        // Read by position, x, y and z would get 0, 8 and -2; only matching by name gives 1.5, -2
        // and 8.
        visitor.Float("unused", unused);
        visitor.Float("z", z);
        visitor.Float("y", y);
        visitor.Float("x", x);
    }
};
struct SixteenLayerMask {
    static constexpr const char* TypeName = "LayerMask";
    // The current mask's tree node carries version 2, so a stored 1 tells the by-name read that
    // the upgrade applies.
    static constexpr int32_t Version = 1;
    uint32_t bits = 0x21;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("bits", bits);
    }
};
// The names "position" and "mask" must equal the script field names in the test that reads this
// record, since the by-name read has nothing else to pair them by.
struct OlderHolder {
    PointRecord position;
    SixteenLayerMask mask;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("position", position);
        visitor.Record("mask", mask);
    }
};

}  // namespace

TEST_F(ScriptValueConvertTest, MatrixWritesRowByRowAndReadsBackInBothByteOrders)
{
    ScriptClassPtr matrixClass = ValueClass(ScriptValueKind::Matrix4x4f, 64);
    ScriptFieldPtr matrix = ClassField("matrix", matrixClass);
    ScriptObjectPtr object = NewHolder();
    Matrix4x4f value;
    // Each element holds its own index, so the written bytes show directly which element went
    // where.
    for (int index = 0; index < 16; ++index)
        value.data[index] = float(index);
    SetValue(object, matrix, value);

    const DynamicArray<uint8_t> bytes =
        Write({FieldCommand(matrix, ScriptValueKind::Matrix4x4f, ScriptTransferKind::Write)}, object);
    ExpectedBytes expected;
    // The elements of one row lie four apart in data, so row 0 is 0, 4, 8, 12. Copying the memory
    // straight out would give 0, 1, 2, 3 and fail here.
    for (int index : {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15})
        expected.Float(float(index));
    EXPECT_EQ(BytesOf(bytes), expected.bytes);

    // The read goes into a new holder, so a match cannot come from the value set on the first one.
    ScriptObjectPtr native = NewHolder();
    Read({FieldCommand(matrix, ScriptValueKind::Matrix4x4f, ScriptTransferKind::ReadNative)}, native, bytes);
    EXPECT_EQ(std::memcmp(ValueOf<Matrix4x4f>(native, matrix).data, value.data, 64), 0);

    std::vector<uint8_t> other = BytesOf(bytes);
    // Reverses the bytes inside each four-byte word but leaves the words in place: 1.0f goes from
    // 00 00 80 3F to 3F 80 00 00. The step of four relies on the size, 64, being a multiple of it.
    for (size_t word = 0; word < other.size(); word += 4)
        std::reverse(other.begin() + word, other.begin() + word + 4);
    ScriptObjectPtr swapped = NewHolder();
    Read({FieldCommand(matrix, ScriptValueKind::Matrix4x4f, ScriptTransferKind::ReadSwapped)}, swapped, ArrayOf(other));
    EXPECT_EQ(std::memcmp(ValueOf<Matrix4x4f>(swapped, matrix).data, value.data, 64), 0);
}

TEST_F(ScriptValueConvertTest, SwappedPackedColourKeepsItsByteOrderWhileTheLayerMaskIsSwapped)
{
    ScriptFieldPtr colour = ClassField("colour", ValueClass(ScriptValueKind::ColorRGBA32, 4));
    ScriptFieldPtr mask = ClassField("mask", ValueClass(ScriptValueKind::LayerMask, 4));
    ScriptFieldPtr tint = ClassField("tint", ValueClass(ScriptValueKind::ColorRGBAf, 16));
    // Lays out 4 bytes of colour, 4 of mask and 16 of tint. The last three tint channels are zero
    // and read the same in either order, so only r tells whether the floats were swapped.
    const DynamicArray<uint8_t> bigEndian = ArrayOf(ExpectedBytes()
                                                        .Byte(1).Byte(2).Byte(3).Byte(4)
                                                        .Byte(0).Byte(0).Byte(0).Byte(0x20)
                                                        .Byte(0x3F).Byte(0x80).Byte(0).Byte(0)  // 1.0f
                                                        .Word(0).Word(0).Word(0)
                                                        .bytes);
    ScriptObjectPtr object = NewHolder();
    // The result has to equal all 24 bytes, so a converter that took too few or too many would
    // show even if its own value came out right.
    EXPECT_EQ(Read({FieldCommand(colour, ScriptValueKind::ColorRGBA32, ScriptTransferKind::ReadSwapped),
                    FieldCommand(mask, ScriptValueKind::LayerMask, ScriptTransferKind::ReadSwapped),
                    FieldCommand(tint, ScriptValueKind::ColorRGBAf, ScriptTransferKind::ReadSwapped)},
                   object, bigEndian),
              bigEndian.Size());
    // The colour is four separate bytes and not one number; swapping it as a word would give (4,
    // 3, 2, 1).
    EXPECT_EQ(ValueOf<ColorRGBA32>(object, colour), ColorRGBA32(1, 2, 3, 4));
    // The mask is one 32-bit number, so the bytes 00 00 00 20 become 0x20. Left unswapped they
    // would read as 0x20000000.
    EXPECT_EQ(ValueOf<LayerMask>(object, mask).bits, 0x20u);
    EXPECT_EQ(ValueOf<ColorRGBAf>(object, tint).r, 1.0f);
}

TEST_F(ScriptValueConvertTest, FieldTreeNodesCarryTheNativeVersionsAndMetaFlags)
{
    ScriptFieldPtr mask = ClassField("mask", ValueClass(ScriptValueKind::LayerMask, 4));
    ScriptFieldPtr colour = ClassField("colour", ValueClass(ScriptValueKind::ColorRGBA32, 4));
    ScriptFieldPtr plane = ClassField("plane", ValueClass(ScriptValueKind::Vector4f, 16));
    ScriptFieldPtr box = ClassField("box", ValueClass(ScriptValueKind::AABB, 24));
    ScriptFieldPtr area = ClassField("area", ValueClass(ScriptValueKind::Rectf, 16));
    ScriptObjectPtr object = NewHolder();
    FieldTree tree(LabelTempThread);
    // The nodes become the root's children in command order, and the walk below steps through them
    // in that order. A command added in the middle shifts the checks after it.
    BuildTree(tree,
              {FieldCommand(mask, ScriptValueKind::LayerMask, ScriptTransferKind::FieldTree),
               FieldCommand(colour, ScriptValueKind::ColorRGBA32, ScriptTransferKind::FieldTree),
               FieldCommand(plane, ScriptValueKind::Vector4f, ScriptTransferKind::FieldTree),
               FieldCommand(box, ScriptValueKind::AABB, ScriptTransferKind::FieldTree, 0x10),
               FieldCommand(area, ScriptValueKind::Rectf, ScriptTransferKind::FieldTree)},
              object);

    FieldTreeIterator node = tree.Root().FirstChild();
    EXPECT_STREQ(node.TypeName(), LayerMask::TypeName);
    EXPECT_EQ(node.Node().version, 2);
    EXPECT_EQ(node.Node().byteSize, 4);
    EXPECT_STREQ(node.FirstChild().TypeName(), CommonString::UInt32);
    // Compared as a whole value, so an extra flag on the child fails too. The colour's child below
    // has 1 instead.
    EXPECT_EQ(node.FirstChild().Node().metaFlags, 0x400001u);
    EXPECT_EQ(node.FirstChild().Node().byteSize, 4);

    node = node.NextSibling();
    EXPECT_STREQ(node.TypeName(), ColorRGBA32::TypeName);
    EXPECT_EQ(node.Node().version, 2);
    EXPECT_EQ(node.FirstChild().Node().metaFlags, 1u);
    // The packed colour has one child for all four channels, which fits its bytes being kept
    // together as a unit.
    EXPECT_TRUE(node.FirstChild().NextSibling().IsEnd());

    node = node.NextSibling();
    EXPECT_STREQ(node.TypeName(), Vector4f::TypeName);
    // Masked, so other flags may be set beside this one. The rectangle below is the
    // counterexample: it has the same size of 16 but not this flag.
    EXPECT_EQ(node.Node().metaFlags & 0x200000u, 0x200000u);
    EXPECT_EQ(node.Node().byteSize, 16);
    // The node's offset is that of the field within the script object, not a position in the
    // written stream.
    EXPECT_EQ(node.ByteOffset(), static_cast<int32_t>(ScriptField::Offset(plane)));

    node = node.NextSibling();
    EXPECT_STREQ(node.FieldName(), "box");
    EXPECT_STREQ(node.TypeName(), AABB::TypeName);
    // The 0x10 given to FieldCommand has to arrive on the field's own node; box is the only
    // command here that passes a flag.
    EXPECT_EQ(node.Node().metaFlags & 0x10u, 0x10u);
    EXPECT_STREQ(node.FirstChild().TypeName(), Vector3f::TypeName);
    EXPECT_STREQ(node.FirstChild().NextSibling().TypeName(), Vector3f::TypeName);
    // The size is the sum of the two vector children, 12 + 12.
    EXPECT_EQ(node.Node().byteSize, 24);

    node = node.NextSibling();
    EXPECT_STREQ(node.TypeName(), Rectf::TypeName);
    EXPECT_EQ(node.Node().version, 2);
    EXPECT_EQ(node.Node().metaFlags & 0x200000u, 0u);
    EXPECT_STREQ(node.FirstChild().NextSibling().NextSibling().FieldName(), "width");
}

TEST_F(ScriptValueConvertTest, ArraysWriteACountAndEachElementAndReplaceOnlyArraysOfAnotherLength)
{
    ScriptClassPtr boxClass = ValueClass(ScriptValueKind::AABB, 24);
    ScriptFieldPtr boxes = ArrayField("boxes", boxClass);
    ScriptObjectPtr object = NewHolder();
    const std::vector<AABB> values = {AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)), AABB(Vector3f(7, 8, 9), Vector3f(1, 1, 1)),
                                      AABB(Vector3f(-1, 0, 1), Vector3f(2, 2, 2))};
    SetElements(object, boxes, boxClass, values);

    const DynamicArray<uint8_t> bytes =
        Write({ArrayCommand(boxes, boxClass, ScriptValueKind::AABB, ScriptTransferKind::Write)}, object);
    // Four bytes of count, then 3 boxes of 24 bytes each with nothing between them.
    ASSERT_EQ(bytes.Size(), 4u + 72u);
    EXPECT_EQ(bytes[0], 3u);

    ScriptObjectPtr shorter = NewHolder();
    SetElements(shorter, boxes, boxClass, std::vector<AABB>(2));
    // The reference is taken before the read so that the identity of the array can be compared
    // afterwards. Two elements cannot hold the stored three, so a new array has to take its place.
    const ScriptObjectPtr shorterArray = ReferenceOf(shorter, boxes);
    Read({ArrayCommand(boxes, boxClass, ScriptValueKind::AABB, ScriptTransferKind::ReadNative)}, shorter, bytes);
    EXPECT_NE(ReferenceOf(shorter, boxes), shorterArray);
    ScriptObjectPtr same = NewHolder();
    SetElements(same, boxes, boxClass, std::vector<AABB>(3));
    // With the length already right, the elements are filled in place, and script code that holds
    // a reference to this array sees the new values.
    const ScriptObjectPtr sameArray = ReferenceOf(same, boxes);
    Read({ArrayCommand(boxes, boxClass, ScriptValueKind::AABB, ScriptTransferKind::ReadNative)}, same, bytes);
    EXPECT_EQ(ReferenceOf(same, boxes), sameArray);
    // Both paths, replaced and reused, must end with the same contents.
    for (ScriptObjectPtr read : {shorter, same}) {
        const std::vector<AABB> got = ElementsOf<AABB>(read, boxes);
        ASSERT_EQ(got.size(), 3u);
        for (size_t index = 0; index < 3; ++index) {
            EXPECT_EQ(got[index].center, values[index].center);
            EXPECT_EQ(got[index].extents, values[index].extents);
        }
    }

    // A count the bytes cannot hold reads no element and makes no array of that size.
    ScriptObjectPtr corrupt = NewHolder();
    // The input is 8 bytes: the count 2147483647 and one word of data. At 24 bytes an element that
    // count would need some 51 billion bytes, so it has to be checked against the input before an
    // array is made.
    Read({ArrayCommand(boxes, boxClass, ScriptValueKind::AABB, ScriptTransferKind::ReadNative)}, corrupt,
         ArrayOf(ExpectedBytes().Word(0x7FFFFFFF).Word(0).bytes));
    EXPECT_TRUE(ElementsOf<AABB>(corrupt, boxes).empty());
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ScriptValueConvertTest, ByNameReadsVectorsStoredUnderAnotherTypeAndUpgradesSixteenLayerMasks)
{
    ScriptFieldPtr position = ClassField("position", ValueClass(ScriptValueKind::Vector3f, 12));
    ScriptFieldPtr mask = ClassField("mask", ValueClass(ScriptValueKind::LayerMask, 4));
    StoredForm stored;
    OlderHolder older;
    // Stores the record together with its own type names and versions, which is what lets the read
    // notice that they differ from the current ones.
    StoreListedRecord(stored, older, "Holder");

    ScriptObjectPtr object = NewHolder();
    ReadByName(stored,
               {FieldCommand(position, ScriptValueKind::Vector3f, ScriptTransferKind::ReadByName),
                FieldCommand(mask, ScriptValueKind::LayerMask, ScriptTransferKind::ReadByName)},
               object);
    // The vector is accepted although its stored type is "Point3", and the stored "unused" field
    // is passed over.
    EXPECT_EQ(ValueOf<Vector3f>(object, position), Vector3f(1.5f, -2.0f, 8.0f));
    // The sixteen stored layers stay in the low half and the sixteen newer ones are all set:
    // 0x00000021 | 0xFFFF0000 = 0xFFFF0021.
    EXPECT_EQ(ValueOf<LayerMask>(object, mask).bits, 0xFFFF0021u);
}

TEST_F(ScriptValueConvertTest, ArraysByNameReadEveryStoredElement)
{
    ScriptClassPtr vectorClass = ValueClass(ScriptValueKind::Vector3f, 12);
    ScriptFieldPtr points = ArrayField("points", vectorClass);
    ScriptObjectPtr source = NewHolder();
    SetElements(source, points, vectorClass, std::vector<Vector3f>{Vector3f(1, 2, 3), Vector3f(4, 5, 6)});
    StoredForm stored;
    // Store takes two command lists: one describes the layout and one writes the bytes. They must
    // name the same fields in the same order, or the description would not fit the data.
    Store(stored, {ArrayCommand(points, vectorClass, ScriptValueKind::Vector3f, ScriptTransferKind::FieldTree)},
          {ArrayCommand(points, vectorClass, ScriptValueKind::Vector3f, ScriptTransferKind::Write)}, source);

    ScriptObjectPtr object = NewHolder();
    ReadByName(stored, {ArrayCommand(points, vectorClass, ScriptValueKind::Vector3f, ScriptTransferKind::ReadByName)},
               object);
    // The inner parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(ElementsOf<Vector3f>(object, points), (std::vector<Vector3f>{Vector3f(1, 2, 3), Vector3f(4, 5, 6)}));
}

TEST_F(ScriptValueConvertTest, ClassOfAnotherSizeServesNothingAndIsReportedOnce)
{
    // Declares the class with 12 bytes, the size used above for Vector3f, so the name is found but
    // the size does not fit.
    ValueClass(ScriptValueKind::Vector2f, 12);
    ScriptClassPtr rect = ValueClass(ScriptValueKind::Rectf, 16);
    EXPECT_EQ(ScriptValueTypeConverters::ClassOf(ScriptValueKind::Vector2f), nullptr);
    // The repeated lookup must give null again without another report; the count of 1 below covers
    // both calls.
    EXPECT_EQ(ScriptValueTypeConverters::ClassOf(ScriptValueKind::Vector2f), nullptr);
    EXPECT_EQ(reports.Count(), 1u);
    // A class refused for its size does not affect the lookup of other kinds.
    EXPECT_EQ(ScriptValueTypeConverters::ClassOf(ScriptValueKind::Rectf), rect);
    // A class that is merely absent gives null silently, unlike one of the wrong size, so the
    // count stays at 1.
    EXPECT_EQ(ScriptValueTypeConverters::ClassOf(ScriptValueKind::Quaternionf), nullptr);  // not declared
    EXPECT_EQ(reports.Count(), 1u);
}
