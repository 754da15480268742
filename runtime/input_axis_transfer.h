/*
 * Carries an InputAxis between memory and its stored forms, and describes the stored layout as a
 * field tree. ReadStream and TransferWrite identify fields by position alone, so the two must keep
 * the same order, widths and alignment, and the tree has to match them. TransferByName looks each
 * field up by name instead and so tolerates absent ones. The helpers hide byte order and turn key
 * names into codes. Each routine that may change the axis name recomputes its hash straight
 * afterwards.
 */
#pragma once
// The transfer routines of InputAxis, templates over the transfer context; the input
// manager's routines include this header and instantiate them. Key codes travel as key names:
// writing names each code with KeyCodeToName, reading maps the name through KeyNameMap (an
// empty or unknown name gives 0). By name, a key changes only when the field holding its name
// was found, and every other absent field keeps its value.

#include <bit>

#include "core/containers/value_transfers.h"
#include "math/vector_transfer.h"
#include "runtime/input_axis.h"

namespace InputAxisTransferDetail {

// These names label the nodes of the field tree and are the keys TransferByName searches for, so
// renaming one cuts off data stored under the old name.
inline constexpr const char* NameField = "name";
inline constexpr const char* PositiveLabelField = "positiveLabel";
inline constexpr const char* NegativeLabelField = "negativeLabel";
inline constexpr const char* NegativeKeyField = "negativeKey";
inline constexpr const char* PositiveKeyField = "positiveKey";
inline constexpr const char* AltNegativeKeyField = "altNegativeKey";
inline constexpr const char* AltPositiveKeyField = "altPositiveKey";
inline constexpr const char* GravityField = "gravity";
inline constexpr const char* DeadZoneField = "deadZone";
inline constexpr const char* SensitivityField = "sensitivity";
inline constexpr const char* SnapField = "snap";
inline constexpr const char* InvertField = "invert";
inline constexpr const char* KindField = "kind";
inline constexpr const char* AxisIndexField = "axisIndex";
inline constexpr const char* JoystickIndexField = "joystickIndex";

template <bool Swapped, class Reader>
uint32_t ReadWord(Reader& reader)
{
    uint32_t word = 0;
    // The choice is made at compile time and the other branch is discarded, so a reader needs only
    // the method for the byte order it is used with.
    if constexpr (Swapped)
        reader.ReadSwapped32(word);
    else
        reader.Read32(word);
    return word;
}

template <bool Swapped, class Reader, class String>
void ReadText(Reader& reader, String& text)
{
    if constexpr (Swapped)
        reader.TransferStringSwapped(text);
    else
        reader.TransferString(text);
    // Skips the padding after the characters, which WriteText put there. Without it, a text whose
    // length is not a multiple of 4 would shift every later field.
    reader.Align();
}

template <bool Swapped, class Reader>
KeyCode ReadKey(Reader& reader)
{
    // The name is needed only until it is mapped. It is read in full, padding included, even when
    // it maps to no key, so the next field still starts in the right place.
    TempString text;
    ReadText<Swapped>(reader, text);
    return KeyNameToCode(text);
}

template <class Writer, class String>
void WriteText(Writer& writer, const String& text)
{
    writer.TransferString(text);
    writer.Align();
}

template <class Builder>
void IntFieldTree(Builder& builder, const char* name, const void* address)
{
    builder.BeginField(name, TransferName::Int32Type, address, 0);
    // The size matches the 32-bit words that ReadWord and Write32 move. The address is untyped so
    // that AxisKind, whose underlying type is int32_t, can use this helper too.
    builder.SetByteSize(4);
    builder.EndField();
}

// A key's name field: a string node. The name exists only in the stream, so the node records
// no offset in the axis.
template <class Builder>
void KeyFieldTree(Builder& builder, const char* name)
{
    CoreString text;
    builder.TransferStringField(text, name, 0);
}

template <class ByName>
void KeyByName(ByName& context, KeyCode& code, const char* name)
{
    // The result has three cases: zero means no field, and returns without EndField; positive
    // means the text can be read; negative reads nothing and keeps the code, but the field must
    // still be closed.
    const int32_t found = context.FindField(name, TransferName::StringType, nullptr, false);
    if (found == 0)
        return;
    if (found > 0) {
        TempString text;
        StringTransfer::TransferByName(context, text);
        // A field that is present with an unknown name sets the code to 0, unlike an absent field,
        // which leaves the old key in place.
        code = KeyNameToCode(text);
    }
    context.EndField();
}

}  // namespace InputAxisTransferDetail

template <class Builder>
void InputAxis::TransferFieldTree(Builder& builder)
{
    using namespace InputAxisTransferDetail;
    builder.SetVersion(ClassVersion);
    builder.TransferStringField(name, NameField, 0);
    RecomputeNameHash();
    builder.TransferStringField(positiveLabel, PositiveLabelField, 0);
    builder.TransferStringField(negativeLabel, NegativeLabelField, 0);
    // Keys are stored negative first, then positive, then the alternates in the same order. The
    // members are declared positive first, so take the order from here and not from the class.
    KeyFieldTree(builder, NegativeKeyField);
    KeyFieldTree(builder, PositiveKeyField);
    KeyFieldTree(builder, AltNegativeKeyField);
    KeyFieldTree(builder, AltPositiveKeyField);
    VectorTransfer::FloatFieldTree(builder, GravityField, gravity);
    VectorTransfer::FloatFieldTree(builder, DeadZoneField, deadZone);
    VectorTransfer::FloatFieldTree(builder, SensitivityField, sensitivity);
    OneByteMember::TransferFieldTree(builder, snap, SnapField, TransferName::BooleanType);
    OneByteMember::TransferFieldTree(builder, invert, InvertField, TransferName::BooleanType);
    builder.Align();
    IntFieldTree(builder, KindField, &kind);
    IntFieldTree(builder, AxisIndexField, &axisIndex);
    IntFieldTree(builder, JoystickIndexField, &joystickIndex);
}

template <bool Swapped, class Reader>
void InputAxis::ReadStream(Reader& reader)
{
    using namespace InputAxisTransferDetail;
    ReadText<Swapped>(reader, name);
    // The hash is not in the stream, so it has to be rebuilt from the name just read.
    RecomputeNameHash();
    ReadText<Swapped>(reader, positiveLabel);
    ReadText<Swapped>(reader, negativeLabel);
    negativeKey = ReadKey<Swapped>(reader);
    positiveKey = ReadKey<Swapped>(reader);
    altNegativeKey = ReadKey<Swapped>(reader);
    altPositiveKey = ReadKey<Swapped>(reader);
    // The floats travel as 32-bit patterns, so any byte swap is done on an integer before the bits
    // become a float: 1.0f is the word 0x3F800000.
    for (float* member : {&gravity, &deadZone, &sensitivity})
        *member = std::bit_cast<float>(ReadWord<Swapped>(reader));
    reader.Read8(snap);
    reader.Read8(invert);
    // Two flag bytes are followed by two bytes of padding. With all seven texts empty the axis
    // takes 28 + 12 + 4 + 12 = 56 bytes, which is MinimumStreamSize.
    reader.Align();
    kind = static_cast<AxisKind>(ReadWord<Swapped>(reader));
    axisIndex = static_cast<int32_t>(ReadWord<Swapped>(reader));
    joystickIndex = static_cast<int32_t>(ReadWord<Swapped>(reader));
}

template <class Writer>
void InputAxis::TransferWrite(Writer& writer) const
{
    using namespace InputAxisTransferDetail;
    WriteText(writer, name);
    WriteText(writer, positiveLabel);
    WriteText(writer, negativeLabel);
    // The list must keep the order in which ReadStream assigns the keys; a swap here would
    // exchange two bindings without any read error.
    for (const KeyCode code : {negativeKey, positiveKey, altNegativeKey, altPositiveKey})
        WriteText(writer, KeyCodeToName(code));
    for (const float member : {gravity, deadZone, sensitivity})
        writer.Write32(std::bit_cast<uint32_t>(member));
    writer.Write8(snap);
    writer.Write8(invert);
    writer.Align();
    writer.Write32(static_cast<uint32_t>(kind));
    // The cast keeps the bits, so a negative index survives the round trip: -1 is written as
    // 0xFFFFFFFF and ReadStream casts it back to -1.
    writer.Write32(static_cast<uint32_t>(axisIndex));
    writer.Write32(static_cast<uint32_t>(joystickIndex));
}

template <class ByName>
void InputAxis::TransferByName(ByName& context)
{
    using namespace InputAxisTransferDetail;
    using ValueTransferDetail::ReadFieldByName;
    ReadFieldByName<StringValue>(context, name, NameField);
    // Runs whether or not the name field was found; if it was absent, the hash is simply
    // recomputed from the name the axis already had.
    RecomputeNameHash();
    ReadFieldByName<StringValue>(context, positiveLabel, PositiveLabelField);
    ReadFieldByName<StringValue>(context, negativeLabel, NegativeLabelField);
    KeyByName(context, negativeKey, NegativeKeyField);
    KeyByName(context, positiveKey, PositiveKeyField);
    KeyByName(context, altNegativeKey, AltNegativeKeyField);
    KeyByName(context, altPositiveKey, AltPositiveKeyField);
    VectorTransfer::FloatByName(context, GravityField, gravity);
    VectorTransfer::FloatByName(context, DeadZoneField, deadZone);
    VectorTransfer::FloatByName(context, SensitivityField, sensitivity);
    OneByteMember::TransferByName(context, snap, SnapField, TransferName::BooleanType);
    OneByteMember::TransferByName(context, invert, InvertField, TransferName::BooleanType);
    context.TransferInt32Field(kind, KindField);
    context.TransferInt32Field(axisIndex, AxisIndexField);
    context.TransferInt32Field(joystickIndex, JoystickIndexField);
}
