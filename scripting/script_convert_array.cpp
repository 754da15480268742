/*
 * Converts script array fields with primitive elements to and from field trees, binary streams and
 * by-name reads. Primitive gives each type code its word, width and type name; the converter
 * templates are built on it, and SetOf gathers them with the JSON commands into one set.
 * PrimitiveRows leads from a type code known only at run time to the matching template instance.
 * The converters cast frame.context to a fixed transfer type without checking, so each must sit in
 * the set member that is called with that transfer. The registration function joins these sets
 * with the families registered earlier.
 */
#include "scripting/script_convert_array.h"

#include <array>
#include <cstring>
#include <utility>

#include "core/containers/common_string_block.h"
#include "core/containers/dynamic_array.h"
#include "core/transfer/transfer_names.h"
#include "core/transfer/value_transfers.h"
#include "scripting/script_api.h"
#include "scripting/json/script_json_converters.h"
#include "scripting/script_array_field_run.h"
#include "scripting/script_convert_nested.h"
#include "scripting/script_convert_reference.h"
#include "scripting/script_field_node.h"
#include "serialize/field_tree_builder.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr const char* What = "a script array field";

// Declared without a body, so using a code that has no row below fails at compile time.
template <int32_t Code>
struct Primitive;

// Word is an unsigned integer of the element's width even for signed and floating types, so values
// are copied and swapped as plain bits. Codes 9 and 12 both use uint32_t and differ only in the
// type name they declare.
#define ENGINE_PRIMITIVE_ELEMENT(CODE, WORD, NAME)        \
    template <>                                           \
    struct Primitive<CODE> {                              \
        using Word = WORD;                                \
        static constexpr uint32_t Width = sizeof(WORD);   \
        static const char* TypeName() { return NAME; }    \
    };
// The codes must run without a gap, since MakePrimitiveRows instantiates each one between Boolean
// and Double.
ENGINE_PRIMITIVE_ELEMENT(2, uint8_t, CommonString::UInt8)
ENGINE_PRIMITIVE_ELEMENT(3, uint16_t, CommonString::UInt16)
ENGINE_PRIMITIVE_ELEMENT(4, uint8_t, CommonString::Int8)
ENGINE_PRIMITIVE_ELEMENT(5, uint8_t, CommonString::UInt8)
ENGINE_PRIMITIVE_ELEMENT(6, uint16_t, CommonString::Int16)
ENGINE_PRIMITIVE_ELEMENT(7, uint16_t, CommonString::UInt16)
ENGINE_PRIMITIVE_ELEMENT(8, uint32_t, CommonString::Int32)
ENGINE_PRIMITIVE_ELEMENT(9, uint32_t, CommonString::UInt32)
ENGINE_PRIMITIVE_ELEMENT(10, uint64_t, CommonString::Int64)
ENGINE_PRIMITIVE_ELEMENT(11, uint64_t, CommonString::UInt64)
ENGINE_PRIMITIVE_ELEMENT(12, uint32_t, CommonString::Float)
ENGINE_PRIMITIVE_ELEMENT(13, uint64_t, CommonString::Double)
#undef ENGINE_PRIMITIVE_ELEMENT

// Booleans and unsigned bytes take the native byte-array form; signed bytes the general one.
template <int32_t Code>
constexpr bool UsesByteArrayForm = Code == 2 || Code == 5;

// Reverses the bytes of one word, so 0x1234 becomes 0x3412; a single byte comes back unchanged.
template <class Word>
Word Swap(Word value)
{
    if constexpr (sizeof(Word) == 2)
        return __builtin_bswap16(value);
    else if constexpr (sizeof(Word) == 4)
        return __builtin_bswap32(value);
    else if constexpr (sizeof(Word) == 8)
        return __builtin_bswap64(value);
    else
        return value;
}

// Asks for the address of element 0, so callers first make sure that the count is not zero.
char* ElementData(const ScriptArraySlot& slot, uint32_t width)
{
    return ScriptArray::ElementAddress(slot.array, 0, width);
}

// The temporary's elements into the slot's array, replacing it when the count differs.
template <int32_t Code>
void StoreElements(ScriptArraySlot& slot, const ScriptFieldCommand& command, const DynamicArray<uint8_t>& bytes,
                   uint32_t count)
{
    // When the resize is refused there is no array of the right length to copy into, so nothing is
    // stored.
    if (!ScriptArrayField::Resize(slot, command.info.valueClass, count))
        return;
    if (count != 0)
        std::memcpy(ElementData(slot, Primitive<Code>::Width), bytes.Data(), size_t(count) * Primitive<Code>::Width);
}

template <int32_t Code>
void FieldTree(ScriptArraySlot&, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& builder = *static_cast<FieldTreeBuilder*>(frame.context);
    // A tree can be built without an object; the field then gets a null address instead of one
    // computed from an absent host.
    const void* address = frame.host.object != nullptr ? frame.host.ValueAddress(command.info) : nullptr;
    builder.BeginField(command.info.name, TransferName::SequenceType, address, command.info.metaFlags);
    if constexpr (UsesByteArrayForm<Code>) {
        builder.TransferByteArray(nullptr);
    } else {
        // One element field describes them all: the tree holds the element's type and width, not
        // the values.
        builder.BeginArray(TransferName::ArrayNode, TransferName::ArrayNode, nullptr, 0);
        builder.BeginField(TransferName::ElementField, Primitive<Code>::TypeName(), nullptr, 0);
        builder.SetByteSize(int32_t(Primitive<Code>::Width));
        builder.EndField();
        builder.EndFieldVariableSize();
    }
    builder.EndField();
    // Has to agree with the padding that Write emits and StreamRead skips, or the tree would
    // describe another layout than the stream holds.
    if constexpr (Primitive<Code>::Width < 4)
        builder.Align();
}

template <int32_t Code>
void Write(ScriptArraySlot& slot, const ScriptFieldCommand&, ScriptFieldRunFrame& frame)
{
    auto& writer = *static_cast<StreamWriteTransfer*>(frame.context);
    // A negative length counts as zero, so an array that is not there is stored just like an empty
    // one.
    const uint32_t count = slot.length > 0 ? uint32_t(slot.length) : 0;
    writer.Write32(count);
    if (count != 0)
        writer.WriteBytes(ElementData(slot, Primitive<Code>::Width), count * Primitive<Code>::Width);
    // Three Int16 elements take 4 bytes of count and 6 of data, then 2 of padding, 12 in total.
    // Wider elements end on a multiple of 4 without help.
    if constexpr (Primitive<Code>::Width < 4)
        writer.Align();
}

// The stored elements go straight into the managed array, the slot's own when its length is
// the stored count, else a new one; the bytes are copied once and then swapped in place.
template <int32_t Code, bool Swapped>
void StreamRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    using Word = typename Primitive<Code>::Word;
    constexpr uint32_t width = Primitive<Code>::Width;
    auto& reader = *static_cast<StreamReadTransfer*>(frame.context);
    const uint32_t count = ScriptArrayField::ReadStoredCount(reader, Swapped, width);
    // The count has already been checked against the remaining bytes at this width, so the product
    // is no larger than what the stream still holds.
    const uint32_t size = count * width;
    if (!ScriptArrayField::Resize(slot, command.info.valueClass, count)) {
        // The runtime refused the array: the field keeps what it held and the stream moves on.
        reader.reader.Skip(size);
    } else if (count != 0) {
        // Fetched only after Resize, which may have put another array into the slot.
        char* const elements = ElementData(slot, width);
        reader.ReadBytes(elements, size);
        if constexpr (Swapped && width > 1) {
            for (uint32_t index = 0; index < count; ++index) {
                Word word;
                // Goes through a local Word, so the element bytes are never accessed as a Word in
                // place and need no particular alignment.
                std::memcpy(&word, elements + size_t(index) * width, width);
                word = Swap(word);
                std::memcpy(elements + size_t(index) * width, &word, width);
            }
        }
    }
    // Runs on each path, the refused and the empty one included, so that the next field starts
    // where the writer put it.
    if constexpr (width < 4)
        reader.Align();
}

// Swapped is fixed at compile time here and in ReadSwapped, which gives the converter set two
// plain functions of the same signature.
template <int32_t Code>
void ReadNative(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StreamRead<Code, false>(slot, command, frame);
}

template <int32_t Code>
void ReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StreamRead<Code, true>(slot, command, frame);
}

// One element by name: the bits of the element's width (the context swaps big-endian data).
template <int32_t Code>
struct ByNameElement {
    using Word = typename Primitive<Code>::Word;
    static constexpr bool FindIgnoringType = false;
    static const char* TypeName() { return Primitive<Code>::TypeName(); }
    // Chosen by width alone: an Int8 element goes through ReadU8 and keeps its sign, because the
    // bits are not changed.
    static void ReadFound(TransferByName& context, Word& value)
    {
        if constexpr (sizeof(Word) == 1)
            context.ReadU8(value);
        else if constexpr (sizeof(Word) == 2)
            context.ReadU16(value);
        else if constexpr (sizeof(Word) == 4)
            context.ReadU32(value);
        else
            context.ReadU64(value);
    }
};

template <int32_t Code>
void ReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    using Word = typename Primitive<Code>::Word;
    auto& context = *static_cast<TransferByName*>(frame.context);
    // A field the stored data lacks leaves the script's array untouched.
    if (context.FindField(command.info.name, TransferName::SequenceType, nullptr, true) == TransferByName::Absent)
        return;
    // Elements are gathered in a temporary first, and the slot is not touched until the whole
    // field has been read.
    DynamicArray<uint8_t> bytes(context.Label());
    uint32_t count = 0;
    if constexpr (UsesByteArrayForm<Code>) {
        context.TransferByteArray(bytes);
        count = bytes.Size();
    } else {
        DynamicArray<Word> words(context.Label());
        ValueTransferDetail::ReadSequenceByName<ByNameElement<Code>>(context, words, What);
        count = words.Size();
        // If the buffer cannot be sized, the count drops to 0, so StoreElements does not copy from
        // memory that was never filled.
        if (count != 0 && bytes.ResizeZeroFilled(count * sizeof(Word), context.Label()))
            std::memcpy(bytes.Data(), words.Data(), size_t(count) * sizeof(Word));
        else
            count = 0;
    }
    context.EndField();
    // The field node is closed first in either case; only then does the state of the context
    // decide whether the slot is changed.
    if (context.IsDone())
        StoreElements<Code>(slot, command, bytes, count);
}

template <int32_t Code>
ScriptElementConverterSet SetOf()
{
    ScriptElementConverterSet set;
    set.fieldTree = &FieldTree<Code>;
    set.write = &Write<Code>;
    set.readNative = &ReadNative<Code>;
    set.readSwapped = &ReadSwapped<Code>;
    set.readByName = &ReadByName<Code>;
    ScriptJsonConverters::AddJson(set, ScriptJsonConverters::ScalarElement(Code));
    return set;
}

}  // namespace

namespace {

// What the public lookups answer for one primitive code, one row per code from Boolean to Double.
struct PrimitiveRow {
    // Both members are function addresses, which are compile-time constants, so the whole table
    // can be constexpr.
    const char* (*typeName)();
    ScriptElementConverterSet (*converters)();
};

// Offsets count from Boolean: with codes 2 to 13 the sequence is 0 to 11, which makes 12 rows, and
// offset 6 gives code 8.
template <int32_t... Offsets>
constexpr std::array<PrimitiveRow, sizeof...(Offsets)> MakePrimitiveRows(std::integer_sequence<int32_t, Offsets...>)
{
    return {{{&Primitive<ScriptTypeCode::Boolean + Offsets>::TypeName,
              &SetOf<ScriptTypeCode::Boolean + Offsets>}...}};
}

constexpr auto PrimitiveRows =
    MakePrimitiveRows(std::make_integer_sequence<int32_t, ScriptTypeCode::Double - ScriptTypeCode::Boolean + 1>{});

// Codes outside the range give null, and the callers turn that into an empty set or a null name.
// The check must come before the subtraction, as a code below Boolean would wrap to a huge index
// in size_t.
const PrimitiveRow* FindPrimitive(int32_t code)
{
    if (code < ScriptTypeCode::Boolean || code > ScriptTypeCode::Double)
        return nullptr;
    return &PrimitiveRows[size_t(code - ScriptTypeCode::Boolean)];
}

}  // namespace

ScriptElementConverterSet PrimitiveArrayElementConverters(int32_t code)
{
    const PrimitiveRow* row = FindPrimitive(code);
    return row != nullptr ? row->converters() : ScriptElementConverterSet{};
}

const char* PrimitiveElementTypeName(int32_t code)
{
    const PrimitiveRow* row = FindPrimitive(code);
    return row != nullptr ? row->typeName() : nullptr;
}

void RegisterArrayNestedReferenceConverters()
{
    using ScriptJsonConverters::AddJson;
    // Here and for the families below, JSON commands are added to a local set before it is handed
    // over, so the set is complete when registered.
    ScriptFieldConverterSet adapters = ScriptArrayField::Adapters();
    AddJson(adapters, ScriptJsonConverters::ArrayAdapters());
    ScriptFieldConverters::SetArrayAdapters(adapters);

    ScriptFieldConverterSet nested = NestedFieldConverters();
    ScriptElementConverterSet runners = NestedElementRunners();
    AddJson(nested, ScriptJsonConverters::NestedField());
    AddJson(runners, ScriptJsonConverters::NestedElement());
    ScriptFieldConverters::SetNested(nested, runners);

    ScriptFieldConverterSet reference = ReferenceFieldConverters();
    ScriptElementConverterSet referenceElement = ReferenceElementConverters();
    AddJson(reference, ScriptJsonConverters::Reference());
    AddJson(referenceElement, ScriptJsonConverters::ReferenceElement());
    ScriptFieldConverters::SetReference(reference, referenceElement);

    // The scalar and string families registered first: their sets are read back and completed
    // with the primitive array elements and the JSON commands.
    for (int32_t code = ScriptTypeCode::Boolean; code <= ScriptTypeCode::Double; ++code) {
        const ScriptFieldConverterSet* registered = ScriptFieldConverters::Scalar(code);
        // Copied by value before SetScalar sets this code again. A code with nothing registered
        // starts from an empty set and still receives its JSON commands.
        ScriptFieldConverterSet field = registered != nullptr ? *registered : ScriptFieldConverterSet{};
        AddJson(field, ScriptJsonConverters::Scalar(code));
        // The field converters are the ones read back, while the element converters are built here
        // from the code.
        ScriptFieldConverters::SetScalar(code, field, PrimitiveArrayElementConverters(code));
    }
    // Strings differ from the primitives in that their element converters are read back too; only
    // the JSON commands are added.
    const ScriptFieldConverterSet* string = ScriptFieldConverters::String();
    const ScriptElementConverterSet* stringElement = ScriptFieldConverters::StringElement();
    ScriptFieldConverterSet stringField = string != nullptr ? *string : ScriptFieldConverterSet{};
    ScriptElementConverterSet stringElements = stringElement != nullptr ? *stringElement : ScriptElementConverterSet{};
    AddJson(stringField, ScriptJsonConverters::String());
    AddJson(stringElements, ScriptJsonConverters::StringElement());
    ScriptFieldConverters::SetString(stringField, stringElements);
}
