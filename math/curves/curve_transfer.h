#pragma once
// Transfers of the keyframe curves, shared by the scalar, vector and quaternion curves:
// templates over the transfer context. The members each context must offer are those listed
// in core/containers/value_transfers.h (stream read, stream write, read by name, the
// builder's BeginField, SetByteSize, EndField, BeginArray, EndFieldVariableSize) and in
// math/vector_transfer.h (the builder's current.Node(), the by-name ReadF32), plus
//   field-tree builder:  SetVersion (int32 version) of the current node.
//
// Stream form of every curve: u32 key count; the keys as raw records of 32-bit words (every
// word swapped in data of the other byte order); i32 preWrapMode, postWrapMode, auxMode.
// Stored counts are checked against the bytes that remain before the keys are resized: a
// count that cannot fit is reported, fails the read and leaves the curve's keys and modes as
// they were. Every read ends by invalidating both caches.
//
// In the field tree a curve is: `keys`, a sequence field holding an array node of one key
// element, then the three i32 mode fields. A key is `time` and the fields `value`, `inSlope`,
// `outSlope` of the curve's value type.

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/containers/value_transfers.h"
#include "math/curves/keyframe.h"
#include "math/vector_transfer.h"

namespace CurveTransfer {

inline constexpr const char* KeysField = "keys";
inline constexpr const char* TimeField = "time";
inline constexpr const char* ValueField = "value";
inline constexpr const char* InSlopeField = "inSlope";
inline constexpr const char* OutSlopeField = "outSlope";
inline constexpr const char* PreWrapModeField = "preWrapMode";
inline constexpr const char* PostWrapModeField = "postWrapMode";
inline constexpr const char* AuxModeField = "auxMode";
inline constexpr const char* Vector3Type = "Vector3f";

// ---- Value fields ----------------------------------------------------------------------

template <class Builder>
void ValueFieldTree(Builder& builder, const char* name, float& value)
{
    VectorTransfer::FloatFieldTree(builder, name, value);
}

template <class Builder>
void ValueFieldTree(Builder& builder, const char* name, Vector3f& value)
{
    VectorTransfer::RecordFieldTree(builder, name, Vector3Type, value);
}

template <class Builder>
void ValueFieldTree(Builder& builder, const char* name, Quaternionf& value)
{
    VectorTransfer::QuaternionFieldTree(builder, name, value);
}

// By name, an absent field or component keeps its value.
template <class ByName>
void ValueByName(ByName& context, const char* name, float& value)
{
    VectorTransfer::FloatByName(context, name, value);
}

template <class ByName>
void ValueByName(ByName& context, const char* name, Vector3f& value)
{
    VectorTransfer::RecordByName(context, name, Vector3Type, value);
}

template <class ByName>
void ValueByName(ByName& context, const char* name, Quaternionf& value)
{
    VectorTransfer::QuaternionByName(context, name, value);
}

// ---- Key records -----------------------------------------------------------------------
// The element policy of a key type, in the shape ValueTransferDetail::ReadSequenceByName
// reads: TypeName (), ReadFound (context, key); plus the element's field tree and the node
// versions (0: the builder's default is kept).

template <class Key, const char* const& KeyTypeName, int32_t CurveVersion, int32_t KeyVersion>
struct KeyFields {
    using Type = Key;
    static constexpr int32_t CurveNodeVersion = CurveVersion;
    static constexpr int32_t KeyNodeVersion = KeyVersion;
    static constexpr bool FindIgnoringType = true;
    static const char* TypeName() { return KeyTypeName; }

    template <class Builder>
    static void FieldTree(Builder& builder, Key& key)
    {
        VectorTransfer::FloatFieldTree(builder, TimeField, key.time);
        ValueFieldTree(builder, ValueField, key.value);
        ValueFieldTree(builder, InSlopeField, key.inSlope);
        ValueFieldTree(builder, OutSlopeField, key.outSlope);
    }

    template <class ByName>
    static void ReadFound(ByName& context, Key& key)
    {
        VectorTransfer::FloatByName(context, TimeField, key.time);
        ValueByName(context, ValueField, key.value);
        ValueByName(context, InSlopeField, key.inSlope);
        ValueByName(context, OutSlopeField, key.outSlope);
    }
};

inline constexpr const char* KeyframeType = "Keyframe";
inline constexpr const char* KeyframeVector3Type = "KeyframeVector3";
inline constexpr const char* KeyframeQuaternionType = "KeyframeQuaternion";

// ---- Curves ----------------------------------------------------------------------------
// Curve: a keyframe curve (keys, the three mode words, InvalidateCache).

template <class Fields, class Builder, class Curve>
void TransferFieldTree(Builder& builder, Curve& curve)
{
    if (Fields::CurveNodeVersion != 0)
        builder.SetVersion(Fields::CurveNodeVersion);
    builder.BeginField(KeysField, TransferName::SequenceType, &curve.keys, 0);
    builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, &curve.keys, 0);
    typename Fields::Type element{};
    builder.BeginField(TransferName::ElementField, Fields::TypeName(), &element, 0);
    if (Fields::KeyNodeVersion != 0)
        builder.SetVersion(Fields::KeyNodeVersion);
    Fields::FieldTree(builder, element);
    builder.EndField();
    builder.EndFieldVariableSize();
    builder.EndField();
    Int32Value::TransferFieldTree(builder, curve.preWrapMode, PreWrapModeField, 0);
    Int32Value::TransferFieldTree(builder, curve.postWrapMode, PostWrapModeField, 0);
    Int32Value::TransferFieldTree(builder, curve.auxMode, AuxModeField, 0);
}

// The keys are read as one block; in swapped data every 32-bit word is reversed afterwards.
template <class Reader, class Curve>
void TransferRead(Reader& reader, Curve& curve, bool swapped)
{
    using Key = typename Curve::Key;
    static_assert(sizeof(Key) % 4 == 0, "keys are records of 32-bit words");
    uint32_t count = 0;
    if (swapped)
        reader.ReadSwapped32(count);
    else
        reader.Read32(count);
    if (!ValueTransferDetail::StoredCountFits(reader, count, sizeof(Key), "a curve's keys")) {
        curve.InvalidateCache();
        return;
    }
    if (!curve.keys.ResizeZeroFilled(count, curve.keys.Label())) {
        reader.FailRead();
        curve.InvalidateCache();
        return;
    }
    if (count != 0) {
        reader.ReadBytes(curve.keys.Data(), count * uint32_t(sizeof(Key)));
        if (swapped) {
            auto* bytes = reinterpret_cast<unsigned char*>(curve.keys.Data());
            for (size_t offset = 0; offset < size_t(count) * sizeof(Key); offset += 4) {
                uint32_t word;
                std::memcpy(&word, bytes + offset, 4);
                word = __builtin_bswap32(word);
                std::memcpy(bytes + offset, &word, 4);
            }
        }
    }
    if (swapped) {
        Int32Value::TransferReadSwapped(reader, curve.preWrapMode);
        Int32Value::TransferReadSwapped(reader, curve.postWrapMode);
        Int32Value::TransferReadSwapped(reader, curve.auxMode);
    } else {
        Int32Value::TransferRead(reader, curve.preWrapMode);
        Int32Value::TransferRead(reader, curve.postWrapMode);
        Int32Value::TransferRead(reader, curve.auxMode);
    }
    curve.InvalidateCache();
}

template <class Writer, class Curve>
void TransferWrite(Writer& writer, const Curve& curve)
{
    using Key = typename Curve::Key;
    writer.Write32(curve.keys.Size());
    for (const Key& key : curve.keys) {
        uint32_t words[sizeof(Key) / 4];
        std::memcpy(words, &key, sizeof(Key));
        for (const uint32_t word : words)
            writer.Write32(word);
    }
    Int32Value::TransferWrite(writer, curve.preWrapMode);
    Int32Value::TransferWrite(writer, curve.postWrapMode);
    Int32Value::TransferWrite(writer, curve.auxMode);
}

// Each key field by field (an absent field keeps its value, another stored type is
// converted), then the mode words by name.
template <class Fields, class ByName, class Curve>
void TransferByName(ByName& context, Curve& curve)
{
    typename ByName::ConversionFunction conversion = nullptr;
    if (context.FindField(KeysField, TransferName::SequenceType, &conversion, false) != 0) {
        ValueTransferDetail::ReadSequenceByName<Fields>(context, curve.keys, "a curve's keys");
        context.EndField();
    }
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, curve.preWrapMode, PreWrapModeField);
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, curve.postWrapMode, PostWrapModeField);
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, curve.auxMode, AuxModeField);
    curve.InvalidateCache();
}

}  // namespace CurveTransfer

using KeyframeFields = CurveTransfer::KeyFields<Keyframe, CurveTransfer::KeyframeType, 2, 2>;
using KeyframeVector3Fields = CurveTransfer::KeyFields<KeyframeVector3, CurveTransfer::KeyframeVector3Type, 0, 0>;
using KeyframeQuaternionFields =
    CurveTransfer::KeyFields<KeyframeQuaternion, CurveTransfer::KeyframeQuaternionType, 0, 0>;

// The five transfer entry points every curve class offers, forwarding to the routines above
// with the curve's key fields. A curve class derives from it with itself as Curve.
template <class Curve, class Fields>
class CurveTransferEntryPoints {
public:
    template <class FieldTreeBuilder>
    void TransferFieldTree(FieldTreeBuilder& builder)
    {
        CurveTransfer::TransferFieldTree<Fields>(builder, Self());
    }
    template <class StreamRead>
    void TransferRead(StreamRead& reader)
    {
        CurveTransfer::TransferRead(reader, Self(), false);
    }
    template <class StreamRead>
    void TransferReadSwapped(StreamRead& reader)
    {
        CurveTransfer::TransferRead(reader, Self(), true);
    }
    template <class StreamWrite>
    void TransferWrite(StreamWrite& writer) const
    {
        CurveTransfer::TransferWrite(writer, static_cast<const Curve&>(*this));
    }
    template <class ByName>
    void TransferByName(ByName& context)
    {
        CurveTransfer::TransferByName<Fields>(context, Self());
    }

private:
    Curve& Self() { return static_cast<Curve&>(*this); }
};
