#pragma once
// Gradient: a map from a time in [0, 1] to a colour, through up to eight colour keys and up
// to eight alpha keys, each kind with its own times. Key colours are packed: the r, g, b
// bytes of entry i are colour key i and its a byte is alpha key i, so setting or sorting one
// kind never moves the other kind's bytes. Key times are 16-bit fractions (k stands for
// k / 65535). Evaluation works on four times at once in the packed 8-bit domain (SSE2),
// either blending between neighbouring keys or stepping from key to key.
//
// Invariants: after construction, setting keys and every stored read, each kind has two to
// eight keys; the setters sort by time, stored data keeps its order.
//
// Transfers are templates over the transfer context; the members each context must offer
// are listed in core/containers/value_transfers.h, plus
//   field-tree builder:  SetVersion (int32), Align ()
//   stream read, write:  Align ()  (skips to, or pads with zero bytes to, a multiple of 4)
//   read by name:        ReadU16 (uint16_t&)  at the open field's data position, swapped
//                        under the byte-swap flag.
// The stream form is 72 bytes: key0 to key7 (32-bit colours, the same bytes in both byte
// orders), colorTime0 to 7, alphaTime0 to 7 (u16), mode (i32), colorKeyCount and
// alphaKeyCount (bytes), alignment to 4. Every read clamps both counts to 8, then applies
// the fix-ups.

#include <cstdint>
#include <cstring>

#include "core/containers/value_transfers.h"
#include "math/color.h"

struct GradientColorKey {
    ColorRGBAf color;  // alpha ignored
    float time = 0.0f;
};

struct GradientAlphaKey {
    float alpha = 0.0f;
    float time = 0.0f;
};

// A gradient flattened into at most sixteen sample points. Slots of times beyond the count
// hold 1.0; inverseSpans[k] is GradientTable::InverseSpanScale / (times[k + 1] - times[k])
// for the segments of the count.
struct GradientTable {
    static constexpr float InverseSpanScale = 1.0f;

    ColorRGBA32 colors[16];
    float times[16] = {};
    float timeAfterLast = 0.0f;  // not written by the bake
    float inverseSpans[15] = {};
    int32_t count = 0;
    uint32_t unused[3] = {};  // not written by the bake
};

// A normalised time as a key time: truncate(clamp(t, 0, 1) * 65535 + 0.5); NaN gives 0.
uint16_t NormalizedToKeyTime(float time);

class Gradient {
public:
    static constexpr int32_t MaximumKeyCount = 8;
    static constexpr uint16_t KeyTimeScale = 65535;

    // Two colour and two alpha keys, entries 0 and 1 opaque white at times 0 and 65535;
    // blend mode.
    Gradient();

    // count clamped to [0, 8]; key i's colour (without alpha) into entry i and its time into
    // colour time i; sorted by time (equal times keep their order); then FixColorKeys.
    void SetColorKeys(const GradientColorKey* keys, int32_t count);
    // The same for the alpha bytes and times; then FixAlphaKeys.
    void SetAlphaKeys(const GradientAlphaKey* keys, int32_t count);
    void SetKeys(const GradientColorKey* colorKeys, int32_t colorCount, const GradientAlphaKey* alphaKeys,
                 int32_t alphaCount);

    // A kind with fewer than two keys gets two: entry 1 takes entry 0's bytes of that kind,
    // the times become 0 and 65535.
    void FixColorKeys();
    void FixAlphaKeys();
    // The repair after key data came from outside (every stored read, the JSON read): both
    // counts clamped to 8, then FixColorKeys and FixAlphaKeys, so evaluation never walks past
    // the eight entries.
    void RepairAfterRead();

    // Four times at once into four packed colours. A time is clamped into each kind's key
    // range. Blend mode blends each lane from the key before the first key at or after it;
    // fixed mode takes that key's colour (a time at a key's time is half a unit past it, so
    // it already takes the next key). Callers choose by mode: 0 blend, anything else fixed.
    void EvaluateBlend4(ColorRGBA32 out[4], const float times[4]) const;
    void EvaluateFixed4(ColorRGBA32 out[4], const float times[4]) const;

    void BakeTable(GradientTable& table) const;

    template <class FieldTreeBuilder>
    void TransferFieldTree(FieldTreeBuilder& builder);
    template <class StreamRead>
    void TransferRead(StreamRead& reader);
    template <class StreamRead>
    void TransferReadSwapped(StreamRead& reader);
    template <class StreamWrite>
    void TransferWrite(StreamWrite& writer) const;
    template <class ByName>
    void TransferByName(ByName& context);

    ColorRGBA32 key[MaximumKeyCount];
    uint16_t colorTime[MaximumKeyCount] = {};
    uint16_t alphaTime[MaximumKeyCount] = {};
    uint8_t colorKeyCount = 2;
    uint8_t alphaKeyCount = 2;
    int32_t mode = 0;

private:
    void Evaluate4(ColorRGBA32 out[4], const float times[4], bool blend) const;
};

// ======== Transfers ========

namespace GradientTransfer {

inline constexpr const char* KeyFields[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
inline constexpr const char* ColorTimeFields[8] = {"colorTime0", "colorTime1", "colorTime2", "colorTime3",
                                                   "colorTime4", "colorTime5", "colorTime6", "colorTime7"};
inline constexpr const char* AlphaTimeFields[8] = {"alphaTime0", "alphaTime1", "alphaTime2", "alphaTime3",
                                                   "alphaTime4", "alphaTime5", "alphaTime6", "alphaTime7"};
inline constexpr const char* ModeField = "mode";
inline constexpr const char* ColorKeyCountField = "colorKeyCount";
inline constexpr const char* AlphaKeyCountField = "alphaKeyCount";

// A 16-bit unsigned field by name.
struct UInt16Value {
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return CommonString::UInt16; }
    template <class ByName>
    static void ReadFound(ByName& context, uint16_t& value)
    {
        context.ReadU16(value);
    }
};

template <class Builder>
void UInt16FieldTree(Builder& builder, const char* name, uint16_t& value)
{
    builder.BeginField(name, CommonString::UInt16, &value, 0);
    builder.SetByteSize(2);
    builder.EndField();
}

// Two bytes in the stream's order; the native order is this machine's.
template <class Reader>
void ReadUInt16(Reader& reader, uint16_t& value, bool swapped)
{
    reader.ReadBytes(&value, 2);
    if (swapped)
        value = __builtin_bswap16(value);
}

template <class Writer>
void WriteUInt16(Writer& writer, uint16_t value)
{
    uint8_t bytes[2];
    std::memcpy(bytes, &value, 2);
    writer.Write8(bytes[0]);
    writer.Write8(bytes[1]);
}

template <class Reader>
void Read(Reader& reader, Gradient& gradient, bool swapped)
{
    for (ColorRGBA32& entry : gradient.key)
        entry.TransferRead(reader);
    for (uint16_t& time : gradient.colorTime)
        ReadUInt16(reader, time, swapped);
    for (uint16_t& time : gradient.alphaTime)
        ReadUInt16(reader, time, swapped);
    if (swapped)
        Int32Value::TransferReadSwapped(reader, gradient.mode);
    else
        Int32Value::TransferRead(reader, gradient.mode);
    OneByteMember::TransferRead(reader, gradient.colorKeyCount);
    OneByteMember::TransferRead(reader, gradient.alphaKeyCount);
    reader.Align();
}

}  // namespace GradientTransfer

template <class FieldTreeBuilder>
void Gradient::TransferFieldTree(FieldTreeBuilder& builder)
{
    for (int32_t index = 0; index < MaximumKeyCount; ++index) {
        builder.BeginField(GradientTransfer::KeyFields[index], ColorTransfer::TypeName, &key[index], 0);
        key[index].TransferFieldTree(builder);
        builder.EndField();
    }
    for (int32_t index = 0; index < MaximumKeyCount; ++index)
        GradientTransfer::UInt16FieldTree(builder, GradientTransfer::ColorTimeFields[index], colorTime[index]);
    for (int32_t index = 0; index < MaximumKeyCount; ++index)
        GradientTransfer::UInt16FieldTree(builder, GradientTransfer::AlphaTimeFields[index], alphaTime[index]);
    Int32Value::TransferFieldTree(builder, mode, GradientTransfer::ModeField, 0);
    OneByteMember::TransferFieldTree(builder, colorKeyCount, GradientTransfer::ColorKeyCountField,
                                     TransferName::UnsignedByteType);
    OneByteMember::TransferFieldTree(builder, alphaKeyCount, GradientTransfer::AlphaKeyCountField,
                                     TransferName::UnsignedByteType);
    builder.Align();
}

template <class StreamRead>
void Gradient::TransferRead(StreamRead& reader)
{
    GradientTransfer::Read(reader, *this, false);
    RepairAfterRead();
}

// The times and the mode are swapped; the colours keep their stored bytes.
template <class StreamRead>
void Gradient::TransferReadSwapped(StreamRead& reader)
{
    GradientTransfer::Read(reader, *this, true);
    RepairAfterRead();
}

template <class StreamWrite>
void Gradient::TransferWrite(StreamWrite& writer) const
{
    for (const ColorRGBA32& entry : key)
        entry.TransferWrite(writer);
    for (const uint16_t time : colorTime)
        GradientTransfer::WriteUInt16(writer, time);
    for (const uint16_t time : alphaTime)
        GradientTransfer::WriteUInt16(writer, time);
    Int32Value::TransferWrite(writer, mode);
    OneByteMember::TransferWrite(writer, colorKeyCount);
    OneByteMember::TransferWrite(writer, alphaKeyCount);
    writer.Align();
}

// A field the stored tree lacks keeps its value.
template <class ByName>
void Gradient::TransferByName(ByName& context)
{
    for (int32_t index = 0; index < MaximumKeyCount; ++index) {
        if (context.FindField(GradientTransfer::KeyFields[index], ColorTransfer::TypeName, nullptr, true) != 0) {
            key[index].TransferByName(context);
            context.EndField();
        }
    }
    for (int32_t index = 0; index < MaximumKeyCount; ++index)
        ValueTransferDetail::ReadFieldByName<GradientTransfer::UInt16Value>(context, colorTime[index],
                                                                            GradientTransfer::ColorTimeFields[index]);
    for (int32_t index = 0; index < MaximumKeyCount; ++index)
        ValueTransferDetail::ReadFieldByName<GradientTransfer::UInt16Value>(context, alphaTime[index],
                                                                            GradientTransfer::AlphaTimeFields[index]);
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, mode, GradientTransfer::ModeField);
    OneByteMember::TransferByName(context, colorKeyCount, GradientTransfer::ColorKeyCountField,
                                  TransferName::UnsignedByteType);
    OneByteMember::TransferByName(context, alphaKeyCount, GradientTransfer::AlphaKeyCountField,
                                  TransferName::UnsignedByteType);
    RepairAfterRead();
}
