#pragma once
// JsonRead: the transfer context that fills the fields a transfer routine visits from a parsed
// JSON document. It reads what JsonWrite writes, tolerantly: members are found by name
// wherever they stand in their object (names compare exactly), or under a former name
// (TransferRename, serialize/transfer_rename.h); a value of another JSON kind is converted where a
// conversion exists and otherwise gives the column default (0, false, empty text); an absent
// member leaves its field untouched and the did-read flag clear.
//
// Named field protocol (every named operation, also those of the UI module's style forms):
// the did-read flag is cleared; a field marked 0x80000 is skipped under transfer flag 2; with
// a name, a current value that is not an object finds nothing; otherwise the member is looked
// up while the type name of the enclosing value is current, made current with the field's
// type name, a scope {version not yet looked up, meta flags} is pushed, the content is read,
// the did-read flag set, and everything restored.
//
// Parsing accepts the bare words NaN, Infinity and -Infinity. Text nested deeper than
// MaximumDepth levels fails with the library's termination error, so no document of this
// reader is deeper than that. A parse error keeps the library's code and offset and leaves a
// null root: every lookup then finds nothing and every field keeps its value. In place, the
// parser decodes strings into the caller's buffer and the document points into it: the buffer
// must stay alive and untouched until the reader is destroyed. Copied text is decoded in a
// copy of its own in the reader's arena, and its strings point into that copy too: a value
// copied out of the reader (into a writer's document, say) must copy its strings
// (copyConstStrings true) or it dangles once the reader is gone.
//
// Object references: under transfer flag 1 the two members are a file reference resolved
// through the object store; otherwise the file-index member is stored as the instance id as
// it stands (binding it to a live object is the caller's business).
//
// Every block is allocated under LabelTempThread; containers the reader sizes while they have no
// storage take the container label given at construction. One thread at a time.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/containers/dynamic_array.h"
#include "core/transfer/value_transfers.h"
#include "core/log/report.h"
#include "core/transfer/field_list.h"
#include "serialize/field_visitors/json_visitor.h"
#include "serialize/json_document.h"
#include "serialize/json_form_concepts.h"
#include "serialize/json_names.h"
#include "serialize/transfer_context.h"
#include "serialize/transfer_rename.h"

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

class JsonRead : public TransferContext {
public:
    static constexpr uint32_t MaximumDepth = 512;

    // Parses a copy of the text's strings.
    JsonRead(const char* text, uint32_t transferFlags, MemoryLabel containerLabel);
    // Parses in place when inPlace is set (see above), else copies.
    JsonRead(char* text, uint32_t transferFlags, MemoryLabel containerLabel, bool inPlace);
    ~JsonRead();
    JsonRead(const JsonRead&) = delete;
    JsonRead& operator=(const JsonRead&) = delete;

    // ---- Parse result ------------------------------------------------------------------
    // The library's error code (0: none) and the byte offset where the parser stopped.
    int32_t ParseErrorCode() const { return parseErrorCode; }
    uint32_t ParseErrorOffset() const { return parseErrorOffset; }
    const JsonValue& Root() const { return document; }

    // ---- Scalars -----------------------------------------------------------------------
    // Bool fields of engine records: ReadBool.
    void TransferBool(uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt8(uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt8(int8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt16(int16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt16(uint16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt32(int32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt32(uint32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferInt64(int64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt64(uint64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferFloat(float& value, const char* name, uint32_t metaFlags = 0);
    void TransferDouble(double& value, const char* name, uint32_t metaFlags = 0);
    template <class String>
    void TransferString(String& text, const char* name, uint32_t metaFlags = 0)
    {
        ReadField(name, metaFlags, CommonString::String, [&] { ReadString(text); });
    }
    void TransferObjectRef(ObjectRef& reference, const char* name, uint32_t metaFlags = 0);

    // A DynamicArray or a standard vector of any type with a JsonForm (serialize/json_forms.h).
    // Null empties it; an array resizes it (new elements zeroed) and reads each element with
    // its content reader, under the array's meta flags; any other kind is the unexpected-kind
    // error and leaves it as it was.
    template <class Sequence>
    void TransferArray(Sequence& sequence, const char* name, uint32_t metaFlags = 0)
    {
        ReadField(name, metaFlags, JsonName::ArrayType, [&] { ReadArrayContent(sequence); });
    }

    // ---- Value forms -------------------------------------------------------------------
    // A record with a field list (core/transfer/field_list.h), named: the member found and
    // its members read by name (absent ones keep theirs), then its AfterRead. A record whose
    // list holds a packed array needs its elements' JsonForm (serialize/json_forms.h). The
    // named forms of the engine's value records below are this, compiled once.
    template <FieldList::HasFieldList Record>
    void TransferRecord(Record& value, const char* name, uint32_t metaFlags = 0)
    {
        FieldVisitors::JsonVisitor<JsonRead> visitor{*this};
        visitor.Record(name, value, metaFlags);
    }
    void TransferVector2f(Vector2f& value, const char* name, uint32_t metaFlags = 0);
    void TransferVector3f(Vector3f& value, const char* name, uint32_t metaFlags = 0);
    template <JsonFourFloatRecord Vector4>
    void TransferVector4f(Vector4& value, const char* name, uint32_t metaFlags = 0)
    {
        JsonFourFloatForm<Vector4> form{value};
        TransferRecord(form, name, metaFlags);
    }
    void TransferQuaternionf(Quaternionf& value, const char* name, uint32_t metaFlags = 0);
    template <JsonRectRecord Rect>
    void TransferRectf(Rect& value, const char* name, uint32_t metaFlags = 0)
    {
        JsonRectForm<Rect> form{value};
        TransferRecord(form, name, metaFlags);
    }
    void TransferMatrix4x4f(Matrix4x4f& value, const char* name, uint32_t metaFlags = 0);
    void TransferColorRGBAf(ColorRGBAf& value, const char* name, uint32_t metaFlags = 0);
    void TransferColorRGBA32(ColorRGBA32& value, const char* name, uint32_t metaFlags = 0);
    template <JsonLayerMaskRecord Mask>
    void TransferLayerMask(Mask& value, const char* name, uint32_t metaFlags = 0)
    {
        ReadField(name, metaFlags, JsonName::LayerMaskType, [&] { ReadContent(value); });
    }
    void TransferAABB(AABB& value, const char* name, uint32_t metaFlags = 0);
    void TransferKeyframe(Keyframe& value, const char* name, uint32_t metaFlags = 0);
    void TransferAnimationCurve(AnimationCurve& value, const char* name, uint32_t metaFlags = 0);
    void TransferGradient(Gradient& value, const char* name, uint32_t metaFlags = 0);
    // The id member; 0 when the field's value is not an object or lacks the member.
    void TransferInstanceIdObject(int32_t& instanceId, const char* name, uint32_t metaFlags = 0);

    // Content readers: the current value into the value, without lookup or scope of its own
    // (array elements, and the named forms above once their member is current).
    template <FieldList::HasFieldList Record>
    void ReadRecordContent(Record& value)
    {
        FieldVisitors::JsonVisitor<JsonRead> visitor{*this};
        visitor.ReadElement(value);
    }
    template <JsonFourFloatRecord Vector4>
    void ReadContent(Vector4& value)
    {
        JsonFourFloatForm<Vector4> form{value};
        ReadRecordContent(form);
    }
    template <JsonRectRecord Rect>
    void ReadContent(Rect& value)
    {
        JsonRectForm<Rect> form{value};
        ReadRecordContent(form);
    }
    // A mask of a value without version 2 whose bit 5 is set gets bits 16 to 31 as well.
    template <JsonLayerMaskRecord Mask>
    void ReadContent(Mask& value)
    {
        JsonLayerMaskForm<Mask> form{value};
        ReadRecordContent(form);
        value.bits = CompleteLayerMask(value.bits);
    }
    void ReadContent(ObjectRef& reference);
    void ReadInstanceIdObjectContent(int32_t& instanceId);

    // ---- Conversions of the current value ----------------------------------------------
    int32_t ReadInt();
    uint32_t ReadUInt();
    bool ReadBool();
    // Booleans count (1, 0) only under meta flag 0x100; otherwise the low byte of ReadUInt.
    uint8_t ReadByte();
    // Integers as 64 bits; under meta flag 0x1000000 exactly sixteen hexadecimal digits.
    // Anything else gives 0.
    int64_t Read64();
    float ReadFloat();
    double ReadDouble();
    // Numbers as decimal text, booleans as the true and false words, other kinds empty.
    template <class String>
    void ReadString(String& out)
    {
        char digits[NumberTextSize];
        uint32_t length = 0;
        const char* text = TextOfCurrent(digits, length);
        out.assign(text, length);
    }

    // ---- The protocol ------------------------------------------------------------------
    // One named field; content () reads Current () into the field. Answers the did-read flag.
    template <class Content>
    bool ReadField(const char* name, uint32_t metaFlags, const char* typeName, Content&& content)
    {
        didRead = false;
        if ((Flags() & JsonTransferFlag::SkipMarkedFields) != 0 && (metaFlags & JsonMeta::SkippableField) != 0)
            return false;
        if (name != nullptr && (current == nullptr || !current->IsObject()))
            return false;
        const JsonValue* const found = FindMember(current, name);
        if (found == nullptr)
            return false;
        const JsonValue* const enclosing = current;
        const char* const enclosingTypeName = currentTypeName;
        current = found;
        currentTypeName = typeName;
        PushScope(metaFlags);
        std::forward<Content>(content)();
        PopScope();
        current = enclosing;
        currentTypeName = enclosingTypeName;
        didRead = true;
        return true;
    }

    // The member named name of value (or, for an array, the element at the array cursor,
    // which then advances); failing that, the first former name of (current type name, name)
    // present, from the context's own registry and then the global TransferRename. Null
    // otherwise.
    const JsonValue* FindMember(const JsonValue* value, const char* name);
    // Pushes {not looked up, metaFlags | the flags in force, array cursor 0}; PopScope removes
    // it.
    void PushScope(uint32_t metaFlags) { scopes.PushBack(Scope{-1, metaFlags | MetaFlags(), 0}); }
    void PopScope() { scopes.Resize(scopes.Size() - 1); }
    // The version of the value of the top scope: its version member converted with ReadInt,
    // or 1 without one; looked up once per scope.
    int32_t GetVersion();
    uint32_t MetaFlags() const { return scopes[scopes.Size() - 1].metaFlags; }

    bool DidRead() const { return didRead; }
    const JsonValue* Current() const { return current; }
    const char* CurrentTypeName() const { return currentTypeName; }
    // The type name of the value being read: the key of former-name lookups for its members.
    // Null at the root until the caller names the root's type.
    void SetCurrentTypeName(const char* typeName) { currentTypeName = typeName; }
    // The version the value class being read declares; recorded for the caller's routines.
    void SetDeclaredVersion(int32_t version) { declaredVersion = version; }
    int32_t DeclaredVersion() const { return declaredVersion; }
    // The context's own former-name registry (not owned), consulted before the global one.
    void SetFormerNames(const TransferRename* registry) { formerNames = registry; }

private:
    // One per open field. arrayCursor: the index of the next element that a lookup in an
    // array value of this field yields, so each array entered has its own.
    struct Scope {
        int32_t storedVersion;  // -1: not looked up yet
        uint32_t metaFlags;
        uint32_t arrayCursor;
    };

    void Parse(char* text, bool inPlace);
    const JsonValue* DirectLookup(const JsonValue* value, const char* name);
    const JsonValue* FormerNameLookup(const TransferRename* registry, const JsonValue* value, const char* name);
    uint32_t CompleteLayerMask(uint32_t bits);
    static constexpr uint32_t NumberTextSize = 40;
    // The text ReadString gives: the string's own bytes, or the digits written into digits.
    const char* TextOfCurrent(char (&digits)[NumberTextSize], uint32_t& length) const;

    template <class Sequence>
    void ReadArrayContent(Sequence& sequence)
    {
        using Element = std::decay_t<decltype(*ValueTransferDetail::SequenceData(sequence))>;
        if (current->IsNull()) {
            ValueTransferDetail::ResizeForRead(sequence, 0, Label());
            return;
        }
        if (!current->IsArray()) {
            ReportAt(JsonName::UnexpectedKind, ReportMode::Error);
            return;
        }
        const JsonValue* const array = current;
        const char* const arrayTypeName = currentTypeName;
        const uint32_t count = array->Size();
        if (!ValueTransferDetail::ResizeForRead(sequence, count, Label()))
            return;
        Element* elements = ValueTransferDetail::SequenceData(sequence);
        for (uint32_t index = 0; index < count; ++index) {
            current = &(*array)[index];
            currentTypeName = JsonForm<Element>::TypeName;
            JsonForm<Element>::ReadContent(*this, elements[index]);
        }
        current = array;
        currentTypeName = arrayTypeName;
    }

    int32_t declaredVersion;
    const char* currentTypeName;
    bool didRead;
    const JsonValue* current;
    DynamicArray<Scope> scopes;
    const TransferRename* formerNames;
    // The document's values live in the arena; the parser's and the document's stacks, which
    // grow and shrink, take blocks of their own.
    JsonArena arena;
    JsonAllocator allocator;
    JsonAllocator stackAllocator;
    JsonDocument document;
    int32_t parseErrorCode;
    uint32_t parseErrorOffset;
};
