// Fuzz target of the JSON reader (JsonRead).
//
// Input: JSON text (the reader stops at the first zero byte, as for any C string). The text is
// parsed four times, copying and in place under transfer flags 0 and 3 (file references, skip
// marked fields); each reader reads the same fixed set of fields of every kind by name from
// the root and from its member "o" (with former names of its own), and the unnamed elements
// of an array root. A copying and an in-place reader of one text under the same flags must
// agree on the parse result, on every value read (bit for bit) and on the number of reports
// raised; the copying one leaves its text untouched. Every read gradient is evaluated, which
// must stay inside its key tables.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/memory_label.h"
#include "fuzz/fuzz_log_capture.h"
#include "serialize/json_forms.h"
#include "serialize/transfer_rename.h"

namespace {

// The record type of the root and of its member "o".
constexpr const char* RecordType = "FuzzRecord";

// The reader's own former names: two for the record's "i32", one for a vector's "x".
struct FuzzFormerNames : TransferRename {
    FuzzFormerNames() : TransferRename(false)
    {
        Add(RecordType, "oldI32", "i32");
        Add(RecordType, "olderI32", "i32");
        Add(JsonName::Vector3Type, "X", JsonName::X);
    }
};

const TransferRename& FormerNames()
{
    static const FuzzFormerNames names;
    return names;
}

// Marks a field that transfer flag 2 skips.
constexpr uint32_t Skippable = JsonMeta::SkippableField;

struct Fields {
    uint8_t boolean = 7;
    uint8_t byte = 7;
    uint8_t byteAsBoolean = 7;
    int8_t int8 = 7;
    int16_t int16 = 7;
    uint16_t uint16 = 7;
    int32_t int32 = 7;
    uint32_t uint32 = 7;
    int32_t skipped = 7;
    int64_t int64 = 7;
    uint64_t uint64 = 7;
    int64_t hexInt64 = 7;
    uint64_t hexUInt64 = 7;
    float single = 7;
    double twice = 7;
    std::string text = "seven";
    ObjectRef reference;
    int32_t instanceId = 7;
    Vector3f vector{7, 7, 7};
    Matrix4x4f matrix;
    AnimationCurve curve;
    Gradient gradient;
    DynamicArray<int32_t> ints{Label68};
    DynamicArray<int64_t> hexInts{Label68};
    std::vector<double> doubles;
    std::vector<std::string> texts;
    DynamicArray<Vector3f> vectors{Label68};
    DynamicArray<ObjectRef> references{Label68};
    std::vector<Keyframe> keys;
    std::vector<Gradient> gradients;
    bool nestedRead = false;
};

void ReadFields(JsonRead& reader, Fields& out)
{
    reader.TransferBool(out.boolean, "bool");
    reader.TransferUInt8(out.byte, "u8");
    reader.TransferUInt8(out.byteAsBoolean, "u8b", JsonMeta::ByteAsBoolean);
    reader.TransferInt8(out.int8, "i8");
    reader.TransferInt16(out.int16, "i16");
    reader.TransferUInt16(out.uint16, "u16");
    reader.TransferInt32(out.int32, "i32");
    reader.TransferUInt32(out.uint32, "u32");
    reader.TransferInt32(out.skipped, "skip", Skippable);
    reader.TransferInt64(out.int64, "i64");
    reader.TransferUInt64(out.uint64, "u64");
    reader.TransferInt64(out.hexInt64, "h64", JsonMeta::HexadecimalInt64);
    reader.TransferUInt64(out.hexUInt64, "hu64", JsonMeta::HexadecimalInt64);
    reader.TransferFloat(out.single, "f");
    reader.TransferDouble(out.twice, "d");
    reader.TransferString(out.text, "s");
    reader.TransferObjectRef(out.reference, "ref");
    reader.TransferInstanceIdObject(out.instanceId, "obj");
    reader.TransferVector3f(out.vector, "v3");
    reader.TransferMatrix4x4f(out.matrix, "m");
    reader.TransferAnimationCurve(out.curve, "curve");
    reader.TransferGradient(out.gradient, "grad");
    reader.TransferArray(out.ints, "ai");
    reader.TransferArray(out.hexInts, "ah", JsonMeta::HexadecimalInt64);
    reader.TransferArray(out.doubles, "ad");
    reader.TransferArray(out.texts, "as");
    reader.TransferArray(out.vectors, "av");
    reader.TransferArray(out.references, "ar");
    reader.TransferArray(out.keys, "ak", Skippable);
    reader.TransferArray(out.gradients, "ag");
}

// The unnamed fields of an array root take its elements in turn.
void ReadElements(JsonRead& reader, Fields& out)
{
    reader.TransferInt32(out.int32, nullptr);
    reader.TransferInt64(out.int64, nullptr, JsonMeta::HexadecimalInt64);
    reader.TransferString(out.text, nullptr);
    reader.TransferVector3f(out.vector, nullptr);
    reader.TransferArray(out.doubles, nullptr);
    reader.TransferGradient(out.gradient, nullptr);
    reader.TransferObjectRef(out.reference, nullptr);
}

void CheckGradient(const Gradient& gradient)
{
    if (gradient.colorKeyCount < 2 || gradient.colorKeyCount > Gradient::MaximumKeyCount ||
        gradient.alphaKeyCount < 2 || gradient.alphaKeyCount > Gradient::MaximumKeyCount)
        __builtin_trap();
    const float times[4] = {-1.0f, 0.25f, 0.5f, 2.0f};
    ColorRGBA32 colors[4];
    gradient.EvaluateBlend4(colors, times);
    gradient.EvaluateFixed4(colors, times);
}

struct Outcome {
    uint32_t reports = 0;
    int32_t errorCode = 0;
    uint32_t errorOffset = 0;
    Fields root;
    Fields nested;
};

// Reads everything from text; an in-place reader decodes into it.
void ReadAll(char* text, uint32_t transferFlags, bool inPlace, Outcome& outcome)
{
    FuzzLog::reportCount = 0;
    JsonRead reader(text, transferFlags, Label68, inPlace);
    reader.SetFormerNames(&FormerNames());
    reader.SetCurrentTypeName(RecordType);
    outcome.errorCode = reader.ParseErrorCode();
    outcome.errorOffset = reader.ParseErrorOffset();
    if (outcome.errorCode != 0 && !reader.Root().IsNull())
        __builtin_trap();
    ReadFields(reader, outcome.root);
    reader.ReadField("o", 0, RecordType, [&] { ReadFields(reader, outcome.nested); });
    outcome.root.nestedRead = reader.DidRead();
    if (reader.Root().IsArray())
        ReadElements(reader, outcome.root);
    CheckGradient(outcome.root.gradient);
    CheckGradient(outcome.nested.gradient);
    for (const Gradient& gradient : outcome.root.gradients)
        CheckGradient(gradient);
    outcome.reports = FuzzLog::reportCount;
}

// Values without padding compare by their bits, so that NaNs of one payload are equal.
template <class T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool SameValue(const Gradient& a, const Gradient& b)
{
    return SameBits(a.key, b.key) && SameBits(a.colorTime, b.colorTime) && SameBits(a.alphaTime, b.alphaTime) &&
           a.colorKeyCount == b.colorKeyCount && a.alphaKeyCount == b.alphaKeyCount && a.mode == b.mode;
}

bool SameValue(const ObjectRef& a, const ObjectRef& b) { return a.instanceId == b.instanceId; }
template <class T>
bool SameValue(const T& a, const T& b)
{
    return SameBits(a, b);
}

template <class T>
uint32_t CountOf(const DynamicArray<T>& array)
{
    return array.Size();
}
template <class T>
uint32_t CountOf(const std::vector<T>& vector)
{
    return static_cast<uint32_t>(vector.size());
}

template <class Sequence>
bool SameElements(const Sequence& a, const Sequence& b)
{
    if (CountOf(a) != CountOf(b))
        return false;
    for (uint32_t index = 0; index < CountOf(a); ++index) {
        if (!SameValue(a[index], b[index]))
            return false;
    }
    return true;
}

bool SameFields(const Fields& a, const Fields& b)
{
    return a.boolean == b.boolean && a.byte == b.byte && a.byteAsBoolean == b.byteAsBoolean && a.int8 == b.int8 &&
           a.int16 == b.int16 && a.uint16 == b.uint16 && a.int32 == b.int32 && a.uint32 == b.uint32 &&
           a.skipped == b.skipped && a.int64 == b.int64 && a.uint64 == b.uint64 && a.hexInt64 == b.hexInt64 &&
           a.hexUInt64 == b.hexUInt64 && SameBits(a.single, b.single) && SameBits(a.twice, b.twice) &&
           a.text == b.text && SameValue(a.reference, b.reference) && a.instanceId == b.instanceId &&
           SameBits(a.vector, b.vector) && SameBits(a.matrix, b.matrix) && SameElements(a.curve.keys, b.curve.keys) &&
           a.curve.preWrapMode == b.curve.preWrapMode && a.curve.postWrapMode == b.curve.postWrapMode &&
           a.curve.auxMode == b.curve.auxMode && SameValue(a.gradient, b.gradient) &&
           SameElements(a.ints, b.ints) && SameElements(a.hexInts, b.hexInts) && SameElements(a.doubles, b.doubles) &&
           a.texts == b.texts && SameElements(a.vectors, b.vectors) && SameElements(a.references, b.references) &&
           SameElements(a.keys, b.keys) && SameElements(a.gradients, b.gradients) && a.nestedRead == b.nestedRead;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    // The reader takes a C string: two terminated copies, one for each parse.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const uint32_t transferFlags : {0u, JsonTransferFlag::FileReferences | JsonTransferFlag::SkipMarkedFields}) {
        std::string copiedText = text;
        std::string inPlaceText = text;
        Outcome copied;
        Outcome inPlace;
        ReadAll(copiedText.data(), transferFlags, false, copied);
        ReadAll(inPlaceText.data(), transferFlags, true, inPlace);
        if (copiedText != text || copied.reports != inPlace.reports || copied.errorCode != inPlace.errorCode ||
            copied.errorOffset != inPlace.errorOffset || !SameFields(copied.root, inPlace.root) ||
            !SameFields(copied.nested, inPlace.nested))
            __builtin_trap();
    }
    return 0;
}
