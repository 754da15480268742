// The JSON of script fields whose class holds a native record (curve, gradient, edge insets,
// GUI style), single and as arrays, through the script-facing entry points.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/json/script_json.h"
#include "scripting/json/script_json_converters.h"
#include "scripting/script_convert_native_backed.h"
#include "serialize/json_write.h"
#include "tests/scripting/native_backed_wrapper_fixture.h"
#include "tests/scripting/script_field_converter_fixture.h"

namespace {

// Sends script fields that wrap native records through the script JSON writer and reader, as
// single values, arrays and lists. The expected text of a record comes from FormOf, which lets the
// record's type write itself, and is compared with or spliced into the text of a whole script
// object. FillSample supplies records unlike the defaults, so a test can tell a value that was
// read from one that was left at its default. The first test runs over this table of kinds; the
// others use the kind whose behaviour they check.
constexpr ScriptValueKind NativeBackedKinds[] = {ScriptValueKind::AnimationCurve, ScriptValueKind::Gradient,
                                                 ScriptValueKind::EdgeInsets, ScriptValueKind::GuiStyle};

// Stacks the wrapper fixture on the field converter fixture. The natives and postReadTargets lists
// that the tests inspect come from these bases.
class ScriptJsonNativeBackedTest : public NativeBackedWrapperTest<ScriptFieldConverterTest> {
protected:
    void SetUp() override
    {
        NativeBackedWrapperTest::SetUp();
        if (HasFatalFailure())
            return;
        // Adds the native-backed converters to the JSON value family before any test converts a
        // class.
        ScriptNativeBackedConverters::Register(ScriptJsonConverters::ValueFamily());
        holder = SerializableClass("Holder");
    }

    std::string ToJson(ScriptObjectPtr object)
    {
        std::string text;
        ScriptJson::ToJson(object, text, false, 0);
        return text;
    }
    bool Overwrite(const std::string& text, ScriptObjectPtr object)
    {
        std::string error;
        const bool done = ScriptJson::FromJsonOverwrite(text.c_str(), object, error, 0);
        // Each read also checks that an error text is given exactly when the call fails.
        EXPECT_EQ(error.empty(), done) << error;
        return done;
    }
    // The text of one record in its own form, as the member name of a one-member object.
    static std::string FormOf(ScriptValueKind kind, const void* record, const char* name)
    {
        JsonWrite writer(0);
        // Goes straight to the type's own writer and not through the script field converters, so
        // the expected text does not depend on the code under test.
        ScriptNativeBacked::TypeOf(kind)->JsonWrite(writer, record, name, 0);
        std::string text;
        writer.ToText(text, false);
        return text;
    }
    static std::string DefaultFormOf(ScriptValueKind kind, const char* name)
    {
        // Holds one untouched record, which lives until the text has been taken from it.
        ScriptNativeBackedRecords record(*ScriptNativeBacked::TypeOf(kind), 1);
        return FormOf(kind, record[0], name);
    }
    // The member text of the object text {...} without its braces.
    static std::string Members(const std::string& objectText) { return objectText.substr(1, objectText.size() - 2); }

    ScriptClassPtr ClassOfKind(ScriptValueKind kind) const
    {
        switch (kind) {
            case ScriptValueKind::AnimationCurve: return curveClass;
            case ScriptValueKind::Gradient: return gradientClass;
            case ScriptValueKind::EdgeInsets: return insetsClass;
            // Stands for GuiStyle. A kind added to the table above needs its own case both in this
            // switch and in FillSample, where the default branch casts the record to a style.
            default: return styleClass;
        }
    }
    ScriptObjectPtr FieldObject(ScriptObjectPtr object, const char* name)
    {
        // Looks the name up in holder, so it only suits objects of that class; the first test uses
        // classes of its own and does its own lookups.
        return Get<ScriptObjectPtr>(object, ScriptClass::FieldByName(holder, name));
    }
    ScriptArrayPtr FieldArray(ScriptObjectPtr object, const char* name)
    {
        return Get<ScriptArrayPtr>(object, ScriptClass::FieldByName(holder, name));
    }

    // Made without fields. A test that uses it adds its fields first and creates objects
    // afterwards.
    ScriptClassPtr holder = nullptr;
};

// A sample record of each kind, unlike the default one.
void FillSample(ScriptValueKind kind, void* record)
{
    switch (kind) {
        case ScriptValueKind::AnimationCurve: {
            auto& curve = *static_cast<AnimationCurve*>(record);
            curve.AddKey(Keyframe(0.0f, 1.0f));
            curve.AddKey(Keyframe(2.0f, -3.0f));
            curve.preWrapMode = static_cast<int32_t>(CurveWrapCode::Repeat);
            curve.postWrapMode = static_cast<int32_t>(CurveWrapCode::PingPong);
            // The default is 4, as the partial read test expects, so 7 marks a sample that came
            // through.
            curve.auxMode = 7;
            break;
        }
        case ScriptValueKind::Gradient: {
            // Three colour keys but two alpha keys, so mixing up the two counts would show.
            const GradientColorKey colours[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.5f},
                                                 {ColorRGBAf(0, 0, 1, 1), 1.0f}};
            const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
            static_cast<Gradient*>(record)->SetKeys(colours, 3, alphas, 2);
            break;
        }
        // The third value is top, so the sample's top is 3.
        case ScriptValueKind::EdgeInsets: *static_cast<EdgeInsets*>(record) = EdgeInsets{1, -2, 3, 4}; break;
        default: {
            auto& style = *static_cast<GUIControlStyle*>(record);
            style.name = "title";
            style.hover.background.instanceId = 5;
            style.richText = 0;
            break;
        }
    }
}

}  // namespace

TEST_F(ScriptJsonNativeBackedTest, EveryKindRoundTripsThroughTextIntoNullFields)
{
    for (ScriptValueKind kind : NativeBackedKinds) {
        SCOPED_TRACE(ScriptNativeBacked::TypeOf(kind)->TypeName());
        // One runtime serves the whole loop, so each kind gets a class with a name of its own.
        const std::string className = std::string("Of") + ScriptNativeBacked::TypeOf(kind)->TypeName();
        ScriptClassPtr klass = SerializableClass(className.c_str());
        Field(klass, "value", ClassOfKind(kind));
        ScriptObjectPtr source = fake.NewObject(klass);
        ScriptObjectPtr value = NewWrapper(ClassOfKind(kind));
        FillSample(kind, NativeOf<void>(value));
        Set(source, ScriptClass::FieldByName(klass, "value"), value);
        const std::string text = ToJson(source);
        // The class has a single field, so the object's whole text equals the one-member object
        // FormOf writes.
        EXPECT_EQ(text, FormOf(kind, NativeOf<void>(value), "value"));

        std::string error;
        // The new object's field starts out null, so the read has to make the wrapper as well as
        // fill it.
        ScriptObjectPtr copy = ScriptJson::FromJsonNew(text.c_str(), klass, error, 0);
        ASSERT_NE(copy, nullptr) << error;
        ScriptObjectPtr read = Get<ScriptObjectPtr>(copy, ScriptClass::FieldByName(klass, "value"));
        ASSERT_NE(read, nullptr);
        EXPECT_NE(read, value);
        // Writing the copy again and comparing texts covers every written member without a
        // comparison for each type.
        EXPECT_EQ(FormOf(kind, NativeOf<void>(read), "value"), text);
    }
}

TEST_F(ScriptJsonNativeBackedTest, NullGradientIsWrittenAsTheDefaultAndStaysNull)
{
    Field(holder, "gradient", gradientClass);
    ScriptObjectPtr object = fake.NewObject(holder);
    // The text alone can't tell a null field from one holding a default gradient, so the field
    // itself is checked next.
    EXPECT_EQ(ToJson(object), DefaultFormOf(ScriptValueKind::Gradient, "gradient"));
    EXPECT_EQ(FieldObject(object, "gradient"), nullptr);
    EXPECT_TRUE(natives.empty()) << "no object is made for a null field";
}

TEST_F(ScriptJsonNativeBackedTest, ReadStartsFromTheDefaultRecordAndOnlyAReadMemberReachesTheField)
{
    Field(holder, "curve", curveClass);
    Field(holder, "gradient", gradientClass);
    // The gradient field between these two is left null on purpose, to see what a read does to a
    // null field its text doesn't mention.
    Field(holder, "insets", insetsClass);
    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptObjectPtr curve = NewWrapper(curveClass);
    FillSample(ScriptValueKind::AnimationCurve, NativeOf<void>(curve));
    Set(object, ScriptClass::FieldByName(holder, "curve"), curve);
    ScriptObjectPtr insets = NewWrapper(insetsClass);
    FillSample(ScriptValueKind::EdgeInsets, NativeOf<void>(insets));
    Set(object, ScriptClass::FieldByName(holder, "insets"), insets);

    ASSERT_TRUE(Overwrite(R"({"curve":{"keys":[{"time":1,"value":2,"inSlope":0,"outSlope":0}]},"insets":{"top":9}})",
                          object));
    // The field keeps its object; the text's keys replace the old ones and the members it lacks
    // take the default curve's values, not the field's.
    ASSERT_EQ(FieldObject(object, "curve"), curve);
    const AnimationCurve& read = *NativeOf<AnimationCurve>(curve);
    // The sample had two keys; a read that appended would give three.
    ASSERT_EQ(read.keys.Size(), 1u);
    EXPECT_EQ(read.keys[0].time, 1.0f);
    EXPECT_EQ(read.keys[0].value, 2.0f);
    EXPECT_EQ(read.preWrapMode, 2);
    EXPECT_EQ(read.postWrapMode, 2);
    EXPECT_EQ(read.auxMode, 4);
    // The insets held 1, -2, 3, 4 and the text gives only top. Reading over the old record would
    // leave 1, -2, 9, 4; starting from the default leaves 0, 0, 9, 0.
    EXPECT_EQ(*NativeOf<EdgeInsets>(insets), (EdgeInsets{0, 0, 9, 0}));
    EXPECT_EQ(FieldObject(object, "gradient"), nullptr) << "an absent member leaves a null field null";

    Gradient sample;
    FillSample(ScriptValueKind::Gradient, &sample);
    // This text has only the gradient member, so the curve and insets must come out of it
    // unchanged.
    ASSERT_TRUE(Overwrite(FormOf(ScriptValueKind::Gradient, &sample, "gradient"), object));
    ScriptObjectPtr made = FieldObject(object, "gradient");
    ASSERT_NE(made, nullptr) << "a read member gives a null field a new instance";
    EXPECT_EQ(NativeOf<Gradient>(made)->colorKeyCount, 3u);
    // Compared with the sample's stored time and not with 0.5, so the check doesn't depend on how
    // a gradient stores its times.
    EXPECT_EQ(NativeOf<Gradient>(made)->colorTime[1], sample.colorTime[1]);
    EXPECT_EQ(NativeOf<EdgeInsets>(insets)->top, 9) << "the insets member was absent this time";
}

TEST_F(ScriptJsonNativeBackedTest, ArraysWriteDefaultsForNullElementsAndReadIntoNewObjects)
{
    ArrayField(holder, "curves", curveClass);
    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptObjectPtr first = NewWrapper(curveClass);
    FillSample(ScriptValueKind::AnimationCurve, NativeOf<void>(first));
    Set(object, ScriptClass::FieldByName(holder, "curves"), ArrayOfObjects(curveClass, {first, nullptr}));
    // Members strips the outer braces and leaves "x": followed by the record. That prefix is four
    // characters long, so substr(4) gives the bare record, ready to be an array element. The text
    // is taken before any read can change the curve.
    const std::string firstForm = Members(FormOf(ScriptValueKind::AnimationCurve, NativeOf<void>(first), "x"));
    const std::string defaultForm = Members(DefaultFormOf(ScriptValueKind::AnimationCurve, "x"));
    const std::string text = ToJson(object);
    // The null second element is written as a full default record, so the array keeps its length
    // of two.
    EXPECT_EQ(text, R"({"curves":[)" + firstForm.substr(4) + "," + defaultForm.substr(4) + "]}");
    EXPECT_EQ(ElementsOf(FieldArray(object, "curves"))[1], nullptr) << "writing fills no element";

    // Three entries into an array of two with a null element: a new array, every element an
    // object holding its entry's record.
    const std::string three = R"({"curves":[)" + defaultForm.substr(4) + "," + firstForm.substr(4) + ",{}]}";
    ASSERT_TRUE(Overwrite(three, object));
    const std::vector<ScriptObjectPtr> elements = ElementsOf(FieldArray(object, "curves"));
    ASSERT_EQ(elements.size(), 3u);
    for (ScriptObjectPtr element : elements)
        ASSERT_NE(element, nullptr);
    // The entries were a default, the sample and an empty object, so key counts of 0 and 2 show
    // that each record landed at its own index.
    EXPECT_EQ(NativeOf<AnimationCurve>(elements[0])->keys.Size(), 0u);
    EXPECT_EQ(NativeOf<AnimationCurve>(elements[1])->keys.Size(), 2u);
    EXPECT_EQ(NativeOf<AnimationCurve>(elements[1])->auxMode, 7);
    EXPECT_EQ(NativeOf<AnimationCurve>(elements[2])->preWrapMode, 2);

    // Two entries into an array of two: the array and its objects stay, the records change.
    ScriptArrayPtr two = ArrayOfObjects(curveClass, {first, nullptr});
    Set(object, ScriptClass::FieldByName(holder, "curves"), two);
    ASSERT_TRUE(Overwrite(R"({"curves":[{},)" + firstForm.substr(4) + "]}", object));
    // The length already matches, so the same array must still be in the field, with its null slot
    // filled in place.
    ASSERT_EQ(FieldArray(object, "curves"), two);
    EXPECT_EQ(ElementsOf(two)[0], first);
    // The empty entry sets no keys and the read starts from the default record, so this curve ends
    // with none.
    EXPECT_EQ(NativeOf<AnimationCurve>(first)->keys.Size(), 0u);
    ASSERT_NE(ElementsOf(two)[1], nullptr);
    EXPECT_EQ(NativeOf<AnimationCurve>(ElementsOf(two)[1])->keys.Size(), 2u);

    // JSON null empties the array; a member of another kind is reported and changes nothing.
    ASSERT_TRUE(Overwrite(R"({"curves":null})", object));
    // The field then holds an array of length 0, not a null reference.
    EXPECT_EQ(ScriptArray::Length(FieldArray(object, "curves")), 0u);
    // Puts the two-element array back, since the null read replaced it.
    Set(object, ScriptClass::FieldByName(holder, "curves"), two);
    reports.Clear();
    // A member of the wrong kind does not fail the call; it shows only as the one report counted
    // below.
    ASSERT_TRUE(Overwrite(R"({"curves":5})", object));
    EXPECT_EQ(FieldArray(object, "curves"), two);
    EXPECT_EQ(reports.Count(), 1u);
}

TEST_F(ScriptJsonNativeBackedTest, StyleReadsRunThePostReadMethodOnTheFieldThenOnEachElementInOrder)
{
    Field(holder, "style", styleClass);
    ArrayField(holder, "styles", styleClass);
    ScriptObjectPtr object = fake.NewObject(holder);
    ScriptObjectPtr kept = NewWrapper(styleClass);
    // Only the middle element exists, so the read has to keep one object and make two.
    Set(object, ScriptClass::FieldByName(holder, "styles"), ArrayOfObjects(styleClass, {nullptr, kept, nullptr}));

    ASSERT_TRUE(Overwrite(R"({"styles":[{},{},{}]})", object));
    EXPECT_EQ(FieldObject(object, "style"), nullptr);
    std::vector<ScriptObjectPtr> elements = ElementsOf(FieldArray(object, "styles"));
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1], kept);
    // The list holds the made and the kept objects alike, one call each, in index order.
    EXPECT_EQ(postReadTargets, elements) << "no call for an absent style member";

    postReadTargets.clear();
    GUIControlStyle sample;
    FillSample(ScriptValueKind::GuiStyle, &sample);
    std::string text = FormOf(ScriptValueKind::GuiStyle, &sample, "style");
    // Inserts before the closing brace, turning {"style":{...}} into
    // {"style":{...},"styles":[{},{},{}]}.
    text.insert(text.size() - 1, R"(,"styles":[{},{},{}])");
    ASSERT_TRUE(Overwrite(text, object));
    ScriptObjectPtr style = FieldObject(object, "style");
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(NativeOf<GUIControlStyle>(style)->name.c_str(), "title");
    EXPECT_EQ(NativeOf<GUIControlStyle>(style)->hover.background.instanceId, 5);
    std::vector<ScriptObjectPtr> expected{style};
    // The elements from the first read are expected again, as an array of three with no null
    // element is read in place.
    expected.insert(expected.end(), elements.begin(), elements.end());
    EXPECT_EQ(postReadTargets, expected);
}

TEST_F(ScriptJsonNativeBackedTest, ListsWriteTheirCountAndReadIntoNewItemsOnlyWhenTheMemberIsThere)
{
    ScriptClassPtr list = ListOf(gradientClass);
    ScriptFieldPtr items = ScriptClass::ListItemsField(list);
    // A list keeps its count apart from its items array, whose length can be larger.
    ScriptFieldPtr size = ScriptClass::FieldByName(list, ScriptArrayField::ListCountFieldName);
    Field(holder, "gradients", list);
    ScriptObjectPtr object = fake.NewObject(holder);
    // A null list is written as an empty array, unlike a null gradient, which is written as a
    // default record.
    EXPECT_EQ(ToJson(object), R"({"gradients":[]})");
    ASSERT_TRUE(Overwrite("{}", object));
    EXPECT_EQ(FieldObject(object, "gradients"), nullptr) << "an absent member makes no list";

    ScriptObjectPtr listObject = fake.NewObject(list);
    ScriptObjectPtr first = NewWrapper(gradientClass);
    FillSample(ScriptValueKind::Gradient, NativeOf<void>(first));
    // Four slots with a count of 1: the three null slots past the count must not appear as default
    // records.
    Set(listObject, items, ArrayOfObjects(gradientClass, {first, nullptr, nullptr, nullptr}));
    Set<int32_t>(listObject, size, 1);
    Set(object, ScriptClass::FieldByName(holder, "gradients"), listObject);
    const std::string firstForm = Members(FormOf(ScriptValueKind::Gradient, NativeOf<void>(first), "x")).substr(4);
    EXPECT_EQ(ToJson(object), R"({"gradients":[)" + firstForm + "]}") << "only the counted elements";

    ASSERT_TRUE(Overwrite(R"({"gradients":[{},)" + firstForm + "]}", object));
    EXPECT_EQ(FieldObject(object, "gradients"), listObject);
    EXPECT_EQ(Get<int32_t>(listObject, size), 2);
    const std::vector<ScriptObjectPtr> elements = ElementsOf(Get<ScriptArrayPtr>(listObject, items));
    // The items array had four slots and now has two, so the read gave the same list object a new
    // array of exactly the length read.
    ASSERT_EQ(elements.size(), 2u);
    ASSERT_NE(elements[1], nullptr);
    // The empty entry gives a default gradient, whose key count is asked of a fresh one instead of
    // being written out.
    EXPECT_EQ(NativeOf<Gradient>(elements[0])->colorKeyCount, Gradient().colorKeyCount);
    EXPECT_EQ(NativeOf<Gradient>(elements[1])->colorKeyCount, 3u);
}
