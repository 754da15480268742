/*
 * Checks the converters for script objects that wrap a native value (gradients, animation curves,
 * GUI styles and edge insets), as single fields and as array elements. The tests set native values
 * through the wrappers, run commands over a holder in one transfer context, then look at the
 * bytes, the native values and which wrappers are still the same objects. A null wrapper is
 * written as a default value. Stream reads and the remap fill null places with new objects but
 * keep existing wrappers and change the native value inside them. A style that has been read also
 * gets a post-read call, which postReadTargets records.
 */
#include "scripting/script_convert_native_backed.h"

#include <gtest/gtest.h>

#include <functional>

#include "serialize/field_visitors/field_list_routines.h"
#include "tests/scripting/native_backed_wrapper_fixture.h"
#include "tests/scripting/script_convert_fixture.h"

namespace {

// Adds 1000 to a nonzero id, so 3 becomes 1003, and leaves zero as it is. The flags are recorded
// ahead of the zero test, so the length of seenFlags counts empty references too.
class CountingRemap final : public RemapFunctor {
public:
    int32_t Remap(int32_t instanceId, uint32_t metaFlags) override
    {
        seenFlags.push_back(metaFlags);
        return instanceId != 0 ? instanceId + 1000 : 0;
    }
    std::vector<uint32_t> seenFlags;
};

// Lays the wrapper fixture over ScriptConvertTest, so a test has both native wrappers and command
// runs. The helpers choose a converter by value kind and transfer kind; the transfer kind must fit
// the context the command then runs in, such as Write for Write() and ReadNative for Read().
class ScriptNativeBackedConvertTest : public NativeBackedWrapperTest<ScriptConvertTest> {
protected:
    static ScriptFieldCommand FieldCommand(ScriptFieldPtr field, ScriptValueKind kind, ScriptTransferKind transfer,
                                           uint32_t metaFlags = 0)
    {
        return Command(field, ScriptNativeBackedConverters::Field(kind).For(transfer), metaFlags);
    }
    // The element converter becomes the inner converter of the command. RunElement gives it the
    // field's array as a slot and stores the array back if the converter replaced it.
    static ScriptFieldCommand ArrayCommand(ScriptFieldPtr field, ScriptClassPtr klass, ScriptValueKind kind,
                                           ScriptTransferKind transfer, uint32_t metaFlags = 0)
    {
        return ElementCommand(field, klass, ScriptNativeBackedConverters::Element(kind).For(transfer), metaFlags);
    }
    // This overload hides the base one, which takes the array itself, hence the qualified call.
    std::vector<ScriptObjectPtr> ElementsOf(ScriptObjectPtr object, ScriptFieldPtr field)
    {
        return NativeBackedWrapperTest::ElementsOf(static_cast<ScriptArrayPtr>(ReferenceOf(object, field)));
    }
    // Writes a native record through its own field list, with the flags and writer words that
    // Write() uses by default, so its bytes can be compared directly with a converter's output.
    template <class R>
    static DynamicArray<uint8_t> StreamOf(R& record)
    {
        DynamicArray<uint8_t> bytes(LabelTempThread);
        ByteArrayWriteProvider provider(bytes);
        StreamWriteTransfer writer(0, 0, StreamWriteTransfer::EngineFirstWriterWord,
                                   StreamWriteTransfer::EngineSecondWriterWord);
        writer.writer.Init(&provider);
        FieldList::RunFieldList(FieldList::PassTag<FieldList::TransferPass::Write>{}, record, writer);
        EXPECT_TRUE(writer.writer.Complete());
        return bytes;
    }
};

// Three colour keys against two alpha keys, so a mix-up of the two counts would show, and a colour
// time of 0.5 that is neither end of the range.
Gradient SampleGradient()
{
    Gradient gradient;
    const GradientColorKey colours[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f},
                                         {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    gradient.SetKeys(colours, 3, alphas, 2);
    return gradient;
}

}  // namespace

TEST_F(ScriptNativeBackedConvertTest, NullGradientWritesTheDefaultAndAReadIntoItMakesANewGradient)
{
    ScriptFieldPtr field = ClassField("gradient", gradientClass);
    ScriptObjectPtr object = NewHolder();
    const DynamicArray<uint8_t> written =
        Write({FieldCommand(field, ScriptValueKind::Gradient, ScriptTransferKind::Write)}, object);
    Gradient defaults;
    // A null field still writes a whole default gradient, so the fields after it keep their place
    // in the stream.
    EXPECT_EQ(BytesOf(written), BytesOf(StreamOf(defaults)));
    EXPECT_EQ(ReferenceOf(object, field), nullptr);
    // The default is written without making a wrapper or a native object for it.
    EXPECT_TRUE(natives.empty());

    Gradient sample = SampleGradient();
    const DynamicArray<uint8_t> stored = StreamOf(sample);
    // The read must consume exactly the bytes that were written, or a following field would start
    // at the wrong offset.
    EXPECT_EQ(Read({FieldCommand(field, ScriptValueKind::Gradient, ScriptTransferKind::ReadNative)}, object, stored),
              stored.Size());
    ASSERT_NE(ReferenceOf(object, field), nullptr);
    const Gradient* read = NativeOf<Gradient>(ReferenceOf(object, field));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->colorKeyCount, 3u);
    EXPECT_EQ(read->colorTime[1], sample.colorTime[1]);
    EXPECT_EQ(read->key[1], sample.key[1]);
    // Writing the result again compares the whole record, including the parts not checked one by
    // one above.
    EXPECT_EQ(BytesOf(Write({FieldCommand(field, ScriptValueKind::Gradient, ScriptTransferKind::Write)}, object)),
              BytesOf(stored));
}

TEST_F(ScriptNativeBackedConvertTest, CurveArrayReadFillsNullElementsAndOverwritesTheOthersInPlace)
{
    ScriptFieldPtr field = ArrayField("curves", curveClass);
    ScriptObjectPtr source = NewHolder();
    std::vector<ScriptObjectPtr> sourceCurves;
    for (int index = 0; index < 3; ++index) {
        sourceCurves.push_back(NewWrapper(curveClass));
        // The values 0, 10 and 20 tell the three curves apart, so elements read into the wrong
        // place would show.
        NativeOf<AnimationCurve>(sourceCurves.back())->AddKey(Keyframe(float(index), float(index * 10)));
    }
    SetReference(source, field, ArrayOfObjects(curveClass, sourceCurves));
    const DynamicArray<uint8_t> bytes =
        Write({ArrayCommand(field, curveClass, ScriptValueKind::AnimationCurve, ScriptTransferKind::Write)}, source);

    ScriptObjectPtr object = NewHolder();
    ScriptObjectPtr first = NewWrapper(curveClass);
    ScriptObjectPtr third = NewWrapper(curveClass);
    // The length matches the stored count, so the array is kept; the null in the middle needs a
    // new wrapper while its neighbours must remain the same objects.
    ScriptArrayPtr array = ArrayOfObjects(curveClass, {first, nullptr, third});
    SetReference(object, field, array);
    EXPECT_EQ(Read({ArrayCommand(field, curveClass, ScriptValueKind::AnimationCurve, ScriptTransferKind::ReadNative)},
                   object, bytes),
              bytes.Size());
    EXPECT_EQ(ReferenceOf(object, field), array);
    const std::vector<ScriptObjectPtr> elements = ElementsOf(object, field);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], first);
    EXPECT_NE(elements[1], nullptr);
    EXPECT_EQ(elements[2], third);
    for (int index = 0; index < 3; ++index) {
        const AnimationCurve* curve = NativeOf<AnimationCurve>(elements[size_t(index)]);
        ASSERT_EQ(curve->keys.Size(), 1u);
        EXPECT_EQ(curve->keys[0].value, float(index * 10));
    }

    // The same array read byte-swapped from data of the other byte order: every word reversed.
    std::vector<uint8_t> other = BytesOf(bytes);
    // Reversing whole words is right here because the curve data consists of 4-byte values. A name
    // or a byte array in the stream would be scrambled by it.
    for (size_t word = 0; word < other.size(); word += 4)
        std::reverse(other.begin() + word, other.begin() + word + 4);
    ScriptObjectPtr swapped = NewHolder();
    Read({ArrayCommand(field, curveClass, ScriptValueKind::AnimationCurve, ScriptTransferKind::ReadSwapped)}, swapped,
         ArrayOf(other));
    ASSERT_EQ(ElementsOf(swapped, field).size(), 3u);
    // The last element is the telling one: it comes out as 20 if the curves before it took the
    // right number of bytes.
    EXPECT_EQ(NativeOf<AnimationCurve>(ElementsOf(swapped, field)[2])->keys[0].value, 20.0f);
}

TEST_F(ScriptNativeBackedConvertTest, StyleWithAFiveCharacterNameBeginsWithItsPaddedNameThenEightStates)
{
    ScriptFieldPtr field = ClassField("style", styleClass);
    ScriptObjectPtr object = NewHolder();
    ScriptObjectPtr style = NewWrapper(styleClass);
    NativeOf<GUIControlStyle>(style)->name = "title";
    NativeOf<GUIControlStyle>(style)->hover.background.instanceId = 5;
    SetReference(object, field, style);
    const DynamicArray<uint8_t> bytes = Write({FieldCommand(field, ScriptValueKind::GuiStyle, ScriptTransferKind::Write)}, object);
    // The name takes a length word and 5 characters padded to 8, and the eight states take 8 * 28
    // = 224 bytes. The bracket is what remains of the minimum size without its length word and
    // states, so the total is the minimum plus 8.
    ASSERT_EQ(bytes.Size(), 4u + 8u + 8u * 28u + (GUIControlStyle::MinimumStreamSize - 4u - 8u * 28u));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12), ExpectedBytes().Word(5).Text("title").Pad().bytes);
    // The states begin at offset 12 and are 28 bytes apart. Hover is the second, so the low byte
    // of its background id is at offset 40.
    EXPECT_EQ(bytes[12 + 28], 5u);

    // Read into a fresh holder: a new style object, given the record, then its post-read call.
    ScriptObjectPtr copy = NewHolder();
    Read({FieldCommand(field, ScriptValueKind::GuiStyle, ScriptTransferKind::ReadNative)}, copy, bytes);
    ASSERT_NE(ReferenceOf(copy, field), nullptr);
    EXPECT_STREQ(NativeOf<GUIControlStyle>(ReferenceOf(copy, field))->name.c_str(), "title");
    // A single entry shows that the call ran once, on the very object the field now holds.
    EXPECT_EQ(postReadTargets, (std::vector<ScriptObjectPtr>{ReferenceOf(copy, field)}));
}

TEST_F(ScriptNativeBackedConvertTest, StyleArrayReadsRunThePostReadCallInIndexOrder)
{
    ScriptFieldPtr field = ArrayField("styles", styleClass);
    ScriptObjectPtr source = NewHolder();
    SetReference(source, field, ArrayOfObjects(styleClass, {NewWrapper(styleClass), nullptr, NewWrapper(styleClass)}));
    const DynamicArray<uint8_t> bytes =
        Write({ArrayCommand(field, styleClass, ScriptValueKind::GuiStyle, ScriptTransferKind::Write)}, source);

    ScriptObjectPtr object = NewHolder();
    ScriptObjectPtr kept = NewWrapper(styleClass);
    // The nulls are the other way round than in the source: places 0 and 2 need new styles, and
    // the kept one in the middle receives the defaults written for the source's null.
    SetReference(object, field, ArrayOfObjects(styleClass, {nullptr, kept, nullptr}));
    Read({ArrayCommand(field, styleClass, ScriptValueKind::GuiStyle, ScriptTransferKind::ReadNative)}, object, bytes);
    const std::vector<ScriptObjectPtr> elements = ElementsOf(object, field);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1], kept);
    // Comparing with the element list checks order and number at once, and shows that kept and new
    // styles alike get the call.
    EXPECT_EQ(postReadTargets, elements);
}

TEST_F(ScriptNativeBackedConvertTest, RemapOfAStyleArrayMapsEveryReferenceAndFillsNullPlacesWithDefaults)
{
    ScriptFieldPtr field = ArrayField("styles", styleClass);
    ScriptObjectPtr object = NewHolder();
    ScriptObjectPtr first = NewWrapper(styleClass);
    NativeOf<GUIControlStyle>(first)->normal.background.instanceId = 3;
    NativeOf<GUIControlStyle>(first)->font.instanceId = 4;
    SetReference(object, field, ArrayOfObjects(styleClass, {first, nullptr}));

    // Collecting comes first and must leave the ids alone, so the write-back pass still starts
    // from 3 and 4. The null place is filled in the first pass already.
    for (bool writeBack : {false, true}) {
        SCOPED_TRACE(writeBack ? "write-back" : "collect only");
        CountingRemap functor;
        RemapTransfer remap(0, writeBack);
        remap.SetFunctor(&functor);
        Run({ArrayCommand(field, styleClass, ScriptValueKind::GuiStyle, ScriptTransferKind::Remap, 0x40)}, remap,
            HostOf(object));
        // Each style has nine references, the backgrounds of its eight states and its font, so two
        // styles give 18. The new default style is visited as well.
        EXPECT_EQ(functor.seenFlags.size(), 18u);
        EXPECT_EQ(functor.seenFlags[0] & 0x40u, 0x40u);
        const std::vector<ScriptObjectPtr> elements = ElementsOf(object, field);
        ASSERT_EQ(elements.size(), 2u);
        EXPECT_EQ(elements[0], first);
        ASSERT_NE(elements[1], nullptr);
        // A rich text value of 1 comes from the style's defaults; a record that was merely zeroed
        // would have 0.
        EXPECT_EQ(NativeOf<GUIControlStyle>(elements[1])->richText, 1u);
    }
    // Had the collect pass written too, the id would be 2003 by now.
    EXPECT_EQ(NativeOf<GUIControlStyle>(first)->normal.background.instanceId, 1003);
    EXPECT_EQ(NativeOf<GUIControlStyle>(first)->font.instanceId, 1004);
    EXPECT_TRUE(postReadTargets.empty());
}

TEST_F(ScriptNativeBackedConvertTest, ByNameReadsTheInsetsThroughTheirListAndLeavesAnAbsentFieldNull)
{
    ScriptFieldPtr insets = ClassField("insets", insetsClass);
    ScriptFieldPtr absent = ClassField("absent", gradientClass);
    ScriptObjectPtr source = NewHolder();
    ScriptObjectPtr sourceInsets = NewWrapper(insetsClass);
    *NativeOf<EdgeInsets>(sourceInsets) = EdgeInsets{1, -2, 3, 4};
    SetReference(source, insets, sourceInsets);
    StoredForm stored;
    // The tree commands and the write commands must cover the same fields in the same order,
    // because a read by name finds its bytes by walking the tree. The field "absent" is in neither
    // list.
    Store(stored, {FieldCommand(insets, ScriptValueKind::EdgeInsets, ScriptTransferKind::FieldTree)},
          {FieldCommand(insets, ScriptValueKind::EdgeInsets, ScriptTransferKind::Write)}, source);

    FieldTreeIterator node = stored.tree.Root().FirstChild();
    EXPECT_STREQ(node.TypeName(), EdgeInsets::TypeName);
    int children = 0;
    for (FieldTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling(), ++children) {
        EXPECT_STREQ(child.TypeName(), CommonString::Int32);
        EXPECT_EQ(child.Node().metaFlags, 0u);
        EXPECT_EQ(child.Node().byteSize, 4);
    }
    EXPECT_EQ(children, 4);

    ScriptObjectPtr object = NewHolder();
    ReadByName(stored,
               {FieldCommand(insets, ScriptValueKind::EdgeInsets, ScriptTransferKind::ReadByName),
                FieldCommand(absent, ScriptValueKind::Gradient, ScriptTransferKind::ReadByName)},
               object);
    ASSERT_NE(ReferenceOf(object, insets), nullptr);
    EXPECT_EQ(*NativeOf<EdgeInsets>(ReferenceOf(object, insets)), (EdgeInsets{1, -2, 3, 4}));
    // A stream read would have made a gradient here; a read by name leaves the field null because
    // the stored tree has no such node.
    EXPECT_EQ(ReferenceOf(object, absent), nullptr);
}

TEST_F(ScriptNativeBackedConvertTest, ThrowingConstructorIsLoggedAndTheReadGoesOnWithTheObject)
{
    ScriptFieldPtr field = ClassField("insets", insetsClass);
    // The object exists before its constructor runs, so a throw there still leaves something to
    // store in the field and read the four insets into.
    throwingConstructors = 1;
    ScriptObjectPtr object = NewHolder();
    const DynamicArray<uint8_t> bytes = ArrayOf(ExpectedBytes().Word(1).Word(2).Word(3).Word(4).bytes);
    Read({FieldCommand(field, ScriptValueKind::EdgeInsets, ScriptTransferKind::ReadNative)}, object, bytes);
    ASSERT_NE(ReferenceOf(object, field), nullptr);
    EXPECT_EQ(*NativeOf<EdgeInsets>(ReferenceOf(object, field)), (EdgeInsets{1, 2, 3, 4}));
    // The exception is reported once and does not stop the transfer.
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ScriptNativeBackedConvertTest, WithoutTheGuiModuleNoStyleFieldIsServed)
{
    SetImmediateGuiInterface(nullptr);
    EXPECT_EQ(ScriptNativeBacked::TypeOf(ScriptValueKind::GuiStyle), nullptr);
    EXPECT_EQ(ScriptNativeBacked::ClassOf(ScriptValueKind::GuiStyle), nullptr);
    ScriptFieldPtr field = ClassField("style", styleClass);
    ScriptObjectPtr object = NewHolder();
    // No bytes at all, not even a default style: without the module the field is skipped, unlike a
    // null style when the module is present.
    EXPECT_EQ(Write({FieldCommand(field, ScriptValueKind::GuiStyle, ScriptTransferKind::Write)}, object).Size(), 0u);
    // The gradient class does not depend on the GUI interface, so its lookup still works.
    EXPECT_EQ(ScriptNativeBacked::ClassOf(ScriptValueKind::Gradient), gradientClass);
}
