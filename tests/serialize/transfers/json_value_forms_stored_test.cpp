// The JSON forms of the value types, captured as the pretty text JsonWrite renders for a
// small document of each (captures/json_<form>.json), and read back with JsonRead into a
// default value, which writes the same text again.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/containers/core_string.h"
#include "serialize/json_forms.h"
#include "tests/serialize/transfers/capture_support.h"

namespace {

// Records of the four-float, rectangle and layer-mask shapes, which no engine value has yet.
struct FourFloats {
    // Each test writes a value with JsonWrite, compares the pretty text with its stored capture,
    // parses that text with JsonRead and writes the result again, expecting identical text.
    // CaptureJson runs this cycle from two callables, and CaptureValueForm adapts it to a pair of
    // member functions that transfer one value under the name "value". Scalars and the arrays call
    // CaptureJson directly, because they put several named fields in one document. The comparison
    // is between texts, not values, so a reading error shows up as a difference in the second
    // text.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
struct Rectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
struct LayerBits {
    uint32_t bits = 0;
};

// Every scalar kind, a string, and a 64-bit value in its hexadecimal form.
struct Scalars {
    // The member order is tied to the positional initialiser in the scalars test, which lists ten
    // integer zeros, a float, a double and a string. A member added, removed or moved here needs
    // the same change there.
    uint8_t flag = 1;
    uint8_t byte = 200;
    int8_t small = -7;
    int16_t shortValue = -30000;
    // The unsigned values do not fit the signed type of their width: 60000 is above 32767,
    // 4000000000 above 2147483647, and 18000000000000000000 above 9223372036854775807. Passing one
    // through the signed type would turn it negative and change the text.
    uint16_t unsignedShort = 60000;
    int32_t integer = -123456;
    uint32_t unsignedInteger = 4000000000u;
    int64_t wide = -9000000000LL;
    uint64_t unsignedWide = 18000000000000000000ULL;
    uint64_t hexadecimal = 0x0123456789ABCDEFULL;
    // Neither 0.1 nor 1/3 has an exact binary form, so the captured text fixes how many digits are
    // written, and parsing those digits must give a value that prints the same way.
    float single = 0.1f;
    double precise = 1.0 / 3.0;
    // Quotes and backslashes must be escaped in JSON. A reader that left the escapes in place
    // would have them escaped a second time by the second write, and the texts would differ.
    CoreString text{"text with \"quotes\" and \\"};

    // The same template serves JsonWrite and JsonRead, so the field names and their order cannot
    // drift apart between writing and reading.
    template <class Context>
    void Transfer(Context& context)
    {
        context.TransferBool(flag, "flag", 0x100);
        context.TransferUInt8(byte, "byte");
        context.TransferInt8(small, "small");
        context.TransferInt16(shortValue, "shortValue");
        context.TransferUInt16(unsignedShort, "unsignedShort");
        context.TransferInt32(integer, "integer");
        context.TransferUInt32(unsignedInteger, "unsignedInteger");
        context.TransferInt64(wide, "wide");
        context.TransferUInt64(unsignedWide, "unsignedWide");
        context.TransferUInt64(hexadecimal, "hexadecimal", 0x1000000);
        context.TransferFloat(single, "single");
        context.TransferDouble(precise, "precise");
        context.TransferString(text, "text");
    }
};

// Writes the document of one value, captures its text, reads it back into `read` (a default
// value) and checks that the read value writes the same text.
template <class Write, class Read>
void CaptureJson(const std::string& form, Write write, Read read)
{
    SCOPED_TRACE(form);
    JsonWrite writer(0);
    write(writer);
    std::string text;
    writer.ToText(text, true);
    // The final newline belongs to the capture only; the comparison at the end uses the text
    // without it.
    Capture::ExpectText("json_" + form + ".json", text + "\n");

    // The reader gets a raw pointer into text, so text is left unchanged while the reader is in
    // use.
    JsonRead reader(text.c_str(), 0, Label68);
    // A fresh writer makes the second document hold only what the read callback hands over, with
    // nothing left from the first.
    JsonWrite again(0);
    read(reader, again);
    std::string rewritten;
    again.ToText(rewritten, true);
    EXPECT_EQ(rewritten, text);
}

// One value form: written from value, read into a default T.
template <class T>
void CaptureValueForm(const std::string& form, const T& value, void (JsonWrite::*write)(const T&, const char*, uint32_t),
                      void (JsonRead::*read)(T&, const char*, uint32_t))
{
    CaptureJson(
        form, [&](JsonWrite& writer) { (writer.*write)(value, "value", 0); },
        [&](JsonRead& reader, JsonWrite& again) {
            // Value initialisation gives the copy defined contents, so a field the reader misses
            // keeps its default and differs in the second text wherever the written value is not
            // that default.
            T copy{};
            (reader.*read)(copy, "value", 0);
            (again.*write)(copy, "value", 0);
        });
}

TEST(JsonValueFormsStoredTest, EveryValueFormMatchesItsCapture)
{
    CaptureValueForm("Vector2f", Vector2f(1.5f, -2.25f), &JsonWrite::TransferVector2f, &JsonRead::TransferVector2f);
    CaptureValueForm("Vector3f", Vector3f(1.0f, -2.5f, 1e-7f), &JsonWrite::TransferVector3f,
                     &JsonRead::TransferVector3f);
    // The templated transfers need an explicit record type, and it has to be the type of the
    // value, since T is deduced from the value and from both member pointers.
    CaptureValueForm("Vector4f", FourFloats{1.0f, 2.0f, 3.0f, 4.5f}, &JsonWrite::TransferVector4f<FourFloats>,
                     &JsonRead::TransferVector4f<FourFloats>);
    CaptureValueForm("Quaternionf", Quaternionf(0.5f, -0.5f, 0.5f, 0.5f), &JsonWrite::TransferQuaternionf,
                     &JsonRead::TransferQuaternionf);
    CaptureValueForm("Rectf", Rectangle{1.0f, 2.0f, 30.0f, 40.5f}, &JsonWrite::TransferRectf<Rectangle>,
                     &JsonRead::TransferRectf<Rectangle>);
    Matrix4x4f matrix;
    // The elements run from -2.0 at index 0 through 0.0 at index 4 to 5.5 at index 15. They are
    // all different, so two swapped elements would show in the capture.
    for (uint32_t index = 0; index < 16; ++index)
        matrix.data[index] = float(index) * 0.5f - 2.0f;
    CaptureValueForm("Matrix4x4f", matrix, &JsonWrite::TransferMatrix4x4f, &JsonRead::TransferMatrix4x4f);
    CaptureValueForm("ColorRGBAf", ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), &JsonWrite::TransferColorRGBAf,
                     &JsonRead::TransferColorRGBAf);
    CaptureValueForm("ColorRGBA32", ColorRGBA32(1, 2, 3, 250), &JsonWrite::TransferColorRGBA32,
                     &JsonRead::TransferColorRGBA32);
    // The top bit is set, so the mask is 2147483681 as an unsigned number and would print as
    // negative if it were handled as a signed one.
    CaptureValueForm("LayerMask", LayerBits{0x80000021u}, &JsonWrite::TransferLayerMask<LayerBits>,
                     &JsonRead::TransferLayerMask<LayerBits>);
    CaptureValueForm("AABB", AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.25f, 4.0f)), &JsonWrite::TransferAABB,
                     &JsonRead::TransferAABB);
    CaptureValueForm("Keyframe", Keyframe(0.5f, 2.0f, -1.0f, 3.0f), &JsonWrite::TransferKeyframe,
                     &JsonRead::TransferKeyframe);
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    curve.AddKey(Keyframe(2.0f, 3.0f, 1.0f, 1.5f));
    CaptureValueForm("AnimationCurve", curve, &JsonWrite::TransferAnimationCurve, &JsonRead::TransferAnimationCurve);
    const GradientColorKey colours[2] = {{ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 0.0f},
                                         {ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    Gradient gradient;
    gradient.SetKeys(colours, 2, alphas, 2);
    CaptureValueForm("Gradient", gradient, &JsonWrite::TransferGradient, &JsonRead::TransferGradient);
    CaptureValueForm("ObjectRef", ObjectRef{1234}, &JsonWrite::TransferObjectRef, &JsonRead::TransferObjectRef);
    CaptureValueForm("InstanceIdObject", int32_t(5678), &JsonWrite::TransferInstanceIdObject,
                     &JsonRead::TransferInstanceIdObject);
}

TEST(JsonValueFormsStoredTest, ScalarsAndArraysMatchTheirCaptures)
{
    CaptureJson(
        "scalars", [](JsonWrite& writer) { Scalars{}.Transfer(writer); },
        [](JsonRead& reader, JsonWrite& again) {
            Scalars read;
            // A default Scalars already holds the values that were written, so without this
            // clearing a field the reader skipped would still produce the expected text.
            read = Scalars{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0, CoreString()};
            read.Transfer(reader);
            read.Transfer(again);
        });

    const std::vector<Vector3f> points = {{1.0f, 2.0f, 3.0f}, {-4.0f, 5.5f, 0.0f}};
    // A DynamicArray goes through the same TransferArray call as the std::vector arguments, so
    // both container kinds are covered by one capture.
    DynamicArray<int32_t> integers(Label68);
    for (const int32_t value : {3, -1, 70000})
        integers.PushBack(value);
    const std::vector<CoreString> texts = {"first", "second"};
    // One reference is set and one is default, which puts both forms into the capture.
    const std::vector<ObjectRef> references = {ObjectRef{10}, ObjectRef{}};
    CaptureJson(
        "arrays",
        [&](JsonWrite& writer) {
            writer.TransferArray(points, "points");
            writer.TransferArray(integers, "integers");
            writer.TransferArray(texts, "texts");
            writer.TransferArray(references, "references");
        },
        [](JsonRead& reader, JsonWrite& again) {
            // The containers start empty, so their sizes after the read come from the document
            // alone.
            std::vector<Vector3f> readPoints;
            DynamicArray<int32_t> readIntegers(Label68);
            std::vector<CoreString> readTexts;
            std::vector<ObjectRef> readReferences;
            reader.TransferArray(readPoints, "points");
            reader.TransferArray(readIntegers, "integers");
            reader.TransferArray(readTexts, "texts");
            reader.TransferArray(readReferences, "references");
            again.TransferArray(readPoints, "points");
            again.TransferArray(readIntegers, "integers");
            again.TransferArray(readTexts, "texts");
            again.TransferArray(readReferences, "references");
        });
}

}  // namespace
