/*
 * Moves managed strings between script objects and the transfer back ends: field tree, stream
 * write, stream read in either byte order, and read by name. Each converter casts frame.context to
 * the one transfer type that its entry in the set belongs to, so running it with another kind of
 * context would misread that object. Text passes through a native std::string in both directions:
 * single fields use LoadString and StoreText, arrays and lists use CollectTexts and StoreTexts.
 * The converters keep no state between calls, and Register hands both finished sets to the
 * converter registry.
 */
#include "scripting/script_convert_string.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/transfer/transfer_names.h"
#include "scripting/script_api.h"
#include "scripting/script_array_field.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

constexpr const char* StringArrayWhat = "a script string array";

// The text up to its first zero byte.
void CutAtZero(std::string& text) { text.resize(std::strlen(text.c_str())); }

// The result holds no zero byte: a managed string of the characters a, b, zero, c comes out as the
// two bytes "ab".
std::string TextOf(ScriptStringPtr string)
{
    std::string text = ScriptString::ToStdString(string);
    CutAtZero(text);
    return text;
}

ScriptStringPtr LoadString(const char* address)
{
    // Copies the reference itself, not the characters; memcpy asks for no alignment or type at the
    // raw address.
    ScriptStringPtr string = nullptr;
    std::memcpy(&string, address, sizeof(string));
    return string;
}

// NewFromUtf8 reads up to the first zero byte and never answers null.
void StoreText(const ScriptFieldHost& host, char* address, const std::string& text)
{
    ScriptStringPtr string = ScriptString::NewFromUtf8(text.c_str());
    // The owning object goes along with the address; copying the pointer in with memcpy, as
    // LoadString copies it out, would bypass the write barrier.
    GetScriptRuntimeApi().SetFieldRef(static_cast<ScriptObjectPtr>(host.object), address, string);
}

// ===== Single fields =====

void StringFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& builder = static_cast<FieldTreeBuilder&>(*frame.context);
    builder.BeginField(command.info.name, TransferName::StringType, frame.host.ValueAddress(command.info),
                       command.info.metaFlags);
    // Only the shape is described, so no text is passed; the call must stay between BeginField and
    // EndField to belong to this field's node.
    builder.TransferString(nullptr);
    builder.EndField();
}

void StringWrite(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> visitor{static_cast<StreamWriteTransfer&>(*frame.context)};
    std::string text = TextOf(LoadString(frame.host.ValueAddress(command.info)));
    visitor.String(command.info.name, text);
}

template <FieldList::StreamByteOrder Order>
void StringReadInOrder(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamReadVisitor<StreamReadTransfer, Order> visitor{static_cast<StreamReadTransfer&>(*frame.context)};
    // Starts empty, and whatever the visitor leaves in it is stored, so a field that was null when
    // written comes back as the empty string.
    std::string text;
    visitor.String(command.info.name, text);
    StoreText(frame.host, frame.host.ValueAddress(command.info), text);
}

void StringRead(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StringReadInOrder<FieldList::StreamByteOrder::Native>(command, frame);
}

void StringReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StringReadInOrder<FieldList::StreamByteOrder::Swapped>(command, frame);
}

// A field the stored tree lacks keeps its string (null included).
void StringReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& context = static_cast<TransferByName&>(*frame.context);
    char* const address = frame.host.ValueAddress(command.info);
    // Loaded before the transfer, so the text starts as the field's present value; a false answer
    // then returns before any new string is made.
    std::string text = TextOf(LoadString(address));
    if (!context.TransferStringField(text, command.info.name))
        return;
    CutAtZero(text);
    StoreText(frame.host, address, text);
}

// ===== Elements of arrays and lists =====

ScriptClassPtr ElementClassOf(const ScriptFieldCommand& command) { return command.info.valueClass; }

std::vector<std::string> CollectTexts(const ScriptArraySlot& slot)
{
    std::vector<std::string> texts;
    // StoreTexts marks a missing array with length -1, which the cast to size_t below would turn
    // into a huge reserve.
    if (slot.array == nullptr || slot.length <= 0)
        return texts;
    texts.reserve(static_cast<size_t>(slot.length));
    for (int32_t index = 0; index < slot.length; ++index)
        texts.push_back(TextOf(static_cast<ScriptStringPtr>(ScriptArray::GetRef(slot.array, uintptr_t(index)))));
    return texts;
}

// A count other than the slot's length gives the slot a new array of that length; then every
// element receives a new string.
void StoreTexts(ScriptArraySlot& slot, const ScriptFieldCommand& command, std::vector<std::string>& texts)
{
    const int32_t count = static_cast<int32_t>(texts.size());
    // With 3 elements and 3 texts the array is refilled in place, so other holders of it see the
    // new strings; with 5 texts the slot gets a fresh array and the old one is left as it was. A
    // null array with no texts becomes an empty array, not null.
    if (slot.array == nullptr || count != slot.length) {
        slot.array = ScriptArray::New(ElementClassOf(command), 0, uintptr_t(count));
        slot.length = slot.array != nullptr ? count : -1;
        if (slot.array == nullptr)
            return;
    }
    for (int32_t index = 0; index < count; ++index) {
        CutAtZero(texts[size_t(index)]);
        ScriptArray::SetRef(slot.array, uintptr_t(index), ScriptString::NewFromUtf8(texts[size_t(index)].c_str()));
    }
}

// The slot is ignored: a null, an empty and a filled array all give the same tree.
void StringArrayFieldTree(ScriptArraySlot&, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& builder = static_cast<FieldTreeBuilder&>(*frame.context);
    builder.BeginField(command.info.name, TransferName::SequenceType, frame.host.ValueAddress(command.info),
                       command.info.metaFlags);
    builder.TransferStringArray(nullptr, 0);
    builder.EndField();
}

void StringArrayWrite(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> visitor{static_cast<StreamWriteTransfer&>(*frame.context)};
    // A null array yields no texts and is written like an empty one, so the stream does not keep
    // the difference.
    std::vector<std::string> texts = CollectTexts(slot);
    visitor.StringArray(command.info.name, texts, StringArrayWhat);
}

template <FieldList::StreamByteOrder Order>
void StringArrayReadInOrder(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamReadVisitor<StreamReadTransfer, Order> visitor{static_cast<StreamReadTransfer&>(*frame.context)};
    std::vector<std::string> texts;
    visitor.StringArray(command.info.name, texts, StringArrayWhat);
    // Runs whatever the visitor did: after a read that gave 0 texts, a slot of length 3 gets an
    // empty array in place of its old one.
    StoreTexts(slot, command, texts);
}

void StringArrayRead(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StringArrayReadInOrder<FieldList::StreamByteOrder::Native>(slot, command, frame);
}

void StringArrayReadSwapped(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    StringArrayReadInOrder<FieldList::StreamByteOrder::Swapped>(slot, command, frame);
}

// Only a stored array changes the slot; the texts start as the array's own, so that a stored
// container of another type (which keeps them) stores them back unchanged.
void StringArrayReadByName(ScriptArraySlot& slot, const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    auto& context = static_cast<TransferByName&>(*frame.context);
    FieldVisitors::ByNameVisitor<TransferByName> visitor{context};
    std::vector<std::string> texts = CollectTexts(slot);
    visitor.StringArray(command.info.name, texts, StringArrayWhat);
    if (context.IsDone())
        StoreTexts(slot, command, texts);
}

}  // namespace

namespace ScriptStringConverters {

ScriptFieldConverterSet Field()
{
    // The JSON entries are not set here; the array, nested and reference families add them after
    // this set is registered.
    ScriptFieldConverterSet set;
    set.fieldTree = &StringFieldTree;
    set.write = &StringWrite;
    set.readNative = &StringRead;
    set.readSwapped = &StringReadSwapped;
    set.readByName = &StringReadByName;
    return set;
}

ScriptElementConverterSet Element()
{
    // These functions take the array slot as an extra first argument and may replace its array, so
    // they cannot stand in for the single-field ones above.
    ScriptElementConverterSet set;
    set.fieldTree = &StringArrayFieldTree;
    set.write = &StringArrayWrite;
    set.readNative = &StringArrayRead;
    set.readSwapped = &StringArrayReadSwapped;
    set.readByName = &StringArrayReadByName;
    return set;
}

void Register() { ScriptFieldConverters::SetString(Field(), Element()); }

}  // namespace ScriptStringConverters
