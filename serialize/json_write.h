#pragma once
// JsonWrite: the transfer context that turns the fields a transfer routine visits into a JSON
// document. A record calls one named operation per field, in declaration order, with the
// value, the field name and its meta flags; each field becomes one member of the value being
// filled (or one element when that value is an array). Value classes have fixed forms (an
// object of their components); JsonWrite::ToText renders the document compact or pretty.
//
// Named field protocol (every named operation, also those of the UI module's style forms):
// a field whose meta flags hold 0x80000 is skipped under transfer flag 2; otherwise the meta
// flags in force (the field's ORed with the enclosing ones) are pushed, a temporary value is
// filled with the field's content and added under the field name to the enclosing value,
// and the enclosing state is restored. A field written twice gives two members of that name.
//
// Meta flags with an effect: 0x100 an unsigned byte is a JSON boolean; 0x1000000 a 64-bit
// integer is sixteen hexadecimal digits in a string (the bytes least significant first, high
// nibble first). Others are carried down unchanged.
//
// Transfer flags: 1 object references are written in file form (file index and local id of
// the object store) instead of as the instance id and 0; 2 fields marked 0x80000 are skipped.
//
// Every block (the document, the temporaries and the writers' stacks) is allocated under
// LabelTempThread; strings are copied into the document. The text is written straight into
// the caller's string. One thread at a time.

#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "core/containers/dynamic_array.h"
#include "core/transfer/field_list.h"
#include "serialize/field_visitors/json_visitor.h"
#include "serialize/json_document.h"
#include "serialize/json_form_concepts.h"
#include "serialize/json_names.h"
#include "serialize/json_text_writer.h"
#include "serialize/transfer_context.h"

struct AABB;
struct ColorRGBA32;
struct ColorRGBAf;
struct Keyframe;
struct Matrix4x4f;
struct ObjectRef;
struct Quaternionf;
struct Vector2f;
struct Vector3f;
class AnimationCurve;
class Gradient;

class JsonWrite : public TransferContext {
public:
    explicit JsonWrite(uint32_t transferFlags);
    ~JsonWrite();
    JsonWrite(const JsonWrite&) = delete;
    JsonWrite& operator=(const JsonWrite&) = delete;

    // ---- Scalars -----------------------------------------------------------------------
    void TransferBool(const uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt8(const uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt8(const int8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt16(const int16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt16(const uint16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt32(const int32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt32(const uint32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt64(const int64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt64(const uint64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferFloat(const float& value, const char* name, uint32_t metaFlags = 0);
    void TransferDouble(const double& value, const char* name, uint32_t metaFlags = 0);
    // The text up to its first NUL; any standard string type (Label66 or LabelTempThread).
    template <class String>
    void TransferString(const String& text, const char* name, uint32_t metaFlags = 0)
    {
        WriteField(name, metaFlags, [&] { SetString(text.c_str()); });
    }
    // An object of the file-index and local-id members.
    void TransferObjectRef(const ObjectRef& reference, const char* name, uint32_t metaFlags = 0);

    // A DynamicArray or a standard vector of any type with a JsonForm (serialize/json_forms.h):
    // an array of the elements' values in index order, each of the shape it has as a field.
    template <class Sequence>
    void TransferArray(const Sequence& sequence, const char* name, uint32_t metaFlags = 0)
    {
        WriteField(name, metaFlags, [&] {
            current->SetArray();
            current->Reserve(static_cast<rapidjson::SizeType>(std::distance(std::begin(sequence), std::end(sequence))), allocator);
            const uint32_t elementFlags = MetaFlags();
            for (const auto& element : sequence)
                JsonForm<std::decay_t<decltype(element)>>::Write(*this, element, JsonName::Element, elementFlags);
        });
    }

    // ---- Value forms -------------------------------------------------------------------
    // A record with a field list (core/transfer/field_list.h): an object of its members, each
    // of the shape it has as a field (serialize/field_visitors/json_visitor.h). A record whose
    // list holds a packed array needs its elements' JsonForm (serialize/json_forms.h). The
    // named forms of the engine's value records below are this, compiled once.
    template <FieldList::HasFieldList Record>
    void TransferRecord(const Record& value, const char* name, uint32_t metaFlags = 0)
    {
        // Writing changes nothing in the record; the visitor's kinds take references.
        FieldVisitors::JsonVisitor<JsonWrite> visitor{*this};
        visitor.Record(name, const_cast<Record&>(value), metaFlags);
    }
    void TransferVector2f(const Vector2f& value, const char* name, uint32_t metaFlags = 0);
    void TransferVector3f(const Vector3f& value, const char* name, uint32_t metaFlags = 0);
    // x, y, z, w, as Quaternionf's own form.
    template <JsonFourFloatRecord Vector4>
    void TransferVector4f(const Vector4& value, const char* name, uint32_t metaFlags = 0)
    {
        JsonFourFloatForm<Vector4> form{const_cast<Vector4&>(value)};
        TransferRecord(form, name, metaFlags);
    }
    void TransferQuaternionf(const Quaternionf& value, const char* name, uint32_t metaFlags = 0);
    // Version 2: the version member, then x, y, width, height.
    template <JsonRectRecord Rect>
    void TransferRectf(const Rect& value, const char* name, uint32_t metaFlags = 0)
    {
        JsonRectForm<Rect> form{const_cast<Rect&>(value)};
        TransferRecord(form, name, metaFlags);
    }
    // Sixteen members in row-major order; member (r, c) holds column-major element r + 4c.
    void TransferMatrix4x4f(const Matrix4x4f& value, const char* name, uint32_t metaFlags = 0);
    void TransferColorRGBAf(const ColorRGBAf& value, const char* name, uint32_t metaFlags = 0);
    void TransferColorRGBA32(const ColorRGBA32& value, const char* name, uint32_t metaFlags = 0);
    // Version 2: the version member, then the mask bits.
    template <JsonLayerMaskRecord Mask>
    void TransferLayerMask(const Mask& value, const char* name, uint32_t metaFlags = 0)
    {
        JsonLayerMaskForm<Mask> form{const_cast<Mask&>(value)};
        TransferRecord(form, name, metaFlags);
    }
    void TransferAABB(const AABB& value, const char* name, uint32_t metaFlags = 0);
    void TransferKeyframe(const Keyframe& value, const char* name, uint32_t metaFlags = 0);
    void TransferAnimationCurve(const AnimationCurve& value, const char* name, uint32_t metaFlags = 0);
    void TransferGradient(const Gradient& value, const char* name, uint32_t metaFlags = 0);
    // An object whose one member is the instance id.
    void TransferInstanceIdObject(const int32_t& instanceId, const char* name, uint32_t metaFlags = 0);

    // ---- The protocol ------------------------------------------------------------------
    // One named field: fill () writes the field's content into Current (), which starts as an
    // empty object; scalars replace it, forms add members, arrays make it an array.
    template <class Fill>
    void WriteField(const char* name, uint32_t metaFlags, Fill&& fill)
    {
        if ((Flags() & JsonTransferFlag::SkipMarkedFields) != 0 && (metaFlags & JsonMeta::SkippableField) != 0)
            return;
        metaFlagStack.PushBack(metaFlags | MetaFlags());
        JsonValue* const enclosing = current;
        JsonValue temporary(rapidjson::kObjectType);
        current = &temporary;
        std::forward<Fill>(fill)();
        AddValue(*enclosing, name, temporary);
        metaFlagStack.Resize(metaFlagStack.Size() - 1);
        current = enclosing;
    }
    // The meta flags in force: the top of the stack.
    uint32_t MetaFlags() const { return metaFlagStack[metaFlagStack.Size() - 1]; }
    // Adds a form's scope flags to the field now open.
    void AddScopeMetaFlags(uint32_t metaFlags) { metaFlagStack[metaFlagStack.Size() - 1] |= metaFlags; }

    // Moves value under a copy of name into an object parent, or to the end of an array parent
    // (name ignored). Any other parent: the unexpected-kind error; the value is dropped.
    void WriteValue(JsonValue& parent, const char* name, JsonValue& value)
    {
        foreignValues = true;
        AddValue(parent, name, value);
    }
    // The version member of the current value, as decimal text.
    void WriteVersion(int32_t version);
    // Replaces the current value by a copy of the NUL-terminated text.
    void SetString(const char* text);

    // Renders the root into out: compact (no white space at all), or pretty (one member or
    // element per line, four spaces per level, ": " after names). The document is unchanged.
    template <class String>
    void ToText(String& out, bool pretty) const
    {
        StringSink<String> sink(out);
        RenderText(sink, pretty);
    }

    // Values a caller moves in may hold blocks of their own, so the document is then freed
    // value by value.
    JsonValue& Current()
    {
        foreignValues = true;
        return *current;
    }
    const JsonValue& Root() const { return document; }
    // The allocator of the document's values: what it makes lives as long as this writer.
    JsonAllocator& Allocator() { return allocator; }

private:
    void WriteInteger64(uint64_t bits, bool isSigned, const char* name, uint32_t metaFlags);
    void AddValue(JsonValue& parent, const char* name, JsonValue& value);
    void RenderText(JsonTextSink& sink, bool pretty) const;

    // The text goes straight into the caller's string, which grows by resizing.
    template <class String>
    class StringSink final : public JsonTextSink {
    public:
        explicit StringSink(String& out) : out(out) { out.clear(); }
        char* Grow(size_t minimum, size_t& length) override
        {
            out.resize(minimum);
            length = out.size();
            return out.data();
        }
        void Finish(size_t length) override { out.resize(length); }

    private:
        String& out;
    };

    DynamicArray<uint32_t> metaFlagStack;
    JsonValue* current;
    // The document's values live in the arena (Allocator () hands it out); the document's and
    // the text writers' stacks take blocks of their own.
    JsonArena arena;
    mutable JsonAllocator allocator;
    mutable JsonAllocator stackAllocator;
    JsonDocument document;
    // Whether values from outside may be in the document (see Current ()); without them every
    // block is in the arena and is freed with it.
    bool foreignValues = false;
};
