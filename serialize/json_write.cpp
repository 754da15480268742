/*
 * Builds a JSON document one field at a time and renders it as text. Each Transfer operation hands
 * WriteField a lambda; while it runs, current points to a fresh temporary, which AddValue then
 * attaches to the enclosing value. A lambda that calls further Transfer operations therefore nests
 * their members inside its own field. Meta flags follow the same nesting on metaFlagStack, and the
 * lambdas read its top through MetaFlags ().
 */
#include "serialize/json_write.h"

#include <cstdio>

#include "core/log/report.h"
#include "core/text/hex_text.h"
#include "objects/object_ref.h"
#include "serialize/json_text_writer.h"
#include "serialize/stream_write_transfer.h"

namespace {
constexpr uint32_t ReservedScopes = 64;
}  // namespace

// The document keeps pointers to allocator and stackAllocator, and allocator draws on arena, so
// the class must go on declaring them in that order: members are built in declaration order and
// destroyed in reverse.
JsonWrite::JsonWrite(uint32_t transferFlags)
    : TransferContext(transferFlags, 0, LabelTempThread),
      metaFlagStack(LabelTempThread),
      current(nullptr),
      allocator(arena),
      document(rapidjson::kObjectType, &allocator, JsonDocumentStackCapacity, &stackAllocator)
{
    metaFlagStack.Reserve(ReservedScopes);
    // The zero at the bottom lets MetaFlags () read a top entry before any field is open.
    metaFlagStack.PushBack(0);
    current = &document;
}

// Without values from outside, every value is in the arena.
JsonWrite::~JsonWrite()
{
    // Current () and WriteValue set foreignValues and nothing clears it, so one call to either
    // ends this shortcut. Code here uses current directly to keep it.
    if (!foreignValues)
        ForgetValuesInArena(document);
}

void JsonWrite::TransferBool(const uint8_t& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { current->SetBool(value != 0); });
}

void JsonWrite::TransferUInt8(const uint8_t& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        // Tests the flags in force, not the parameter, so a flag on an enclosing array field also
        // reaches its bytes.
        if ((MetaFlags() & JsonMeta::ByteAsBoolean) != 0)
            current->SetBool(value != 0);
        else
            current->SetUint(value);
    });
}

void JsonWrite::TransferInt8(const int8_t& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { current->SetInt(value); });
}

void JsonWrite::TransferInt16(const int16_t& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { current->SetInt(value); });
}

void JsonWrite::TransferUInt16(const uint16_t& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { current->SetUint(value); });
}

void JsonWrite::TransferInt32(const int32_t& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { current->SetInt(value); });
}

void JsonWrite::TransferUInt32(const uint32_t& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { current->SetUint(value); });
}

void JsonWrite::TransferInt64(const int64_t& value, const char* name, uint32_t metaFlags)
{
    // The cast keeps the bit pattern: -1 travels as all ones and is cast back for decimal output.
    WriteInteger64(static_cast<uint64_t>(value), true, name, metaFlags);
}

void JsonWrite::TransferUInt64(const uint64_t& value, const char* name, uint32_t metaFlags)
{
    WriteInteger64(value, false, name, metaFlags);
}

// Under the hexadecimal flag the bytes are taken from the value arithmetically, least
// significant first, so the text is the same on every host.
void JsonWrite::WriteInteger64(uint64_t bits, bool isSigned, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        if ((MetaFlags() & JsonMeta::HexadecimalInt64) == 0) {
            if (isSigned)
                current->SetInt64(static_cast<int64_t>(bits));
            else
                current->SetUint64(bits);
            return;
        }
        char digits[16];
        for (uint32_t index = 0; index < 8; ++index) {
            // For 0x1234, index 0 gives 0x34 and index 1 gives 0x12, so the text is
            // 3412000000000000.
            const uint32_t byte = static_cast<uint32_t>(bits >> (8 * index)) & 0xFFu;
            digits[2 * index] = LowerHexDigits[byte >> 4];
            digits[2 * index + 1] = LowerHexDigits[byte & 0xFu];
        }
        // The digits have no terminating NUL, hence the explicit length; the allocator makes a
        // copy, as the array is local.
        current->SetString(digits, 16, allocator);
    });
}

void JsonWrite::TransferFloat(const float& value, const char* name, uint32_t metaFlags)
{
    // Widening shows the float's exact value: 0.1f is written as 0.10000000149011612.
    WriteField(name, metaFlags, [&] { current->SetDouble(static_cast<double>(value)); });
}

void JsonWrite::TransferDouble(const double& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { current->SetDouble(value); });
}

// File form: the object's (file index, local id) from the object store, zeros for null or an
// object not in memory (writing never loads an object to learn its reference). Otherwise the
// instance id and 0.
void JsonWrite::TransferObjectRef(const ObjectRef& reference, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        FileReference fileReference{reference.instanceId, 0};
        if ((Flags() & JsonTransferFlag::FileReferences) != 0)
            fileReference = FileReferenceForWrite(reference.instanceId);
        TransferInt32(fileReference.fileIndex, JsonName::FileIndex, JsonName::ReferenceMember);
        TransferInt64(fileReference.localId, JsonName::LocalId, JsonName::ReferenceMember);
    });
}

void JsonWrite::TransferInstanceIdObject(const int32_t& instanceId, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { TransferInt32(instanceId, JsonName::InstanceId); });
}

void JsonWrite::AddValue(JsonValue& parent, const char* name, JsonValue& value)
{
    if (parent.IsObject()) {
        // The name is measured only in this branch, so it must be NUL-terminated text for an
        // object parent.
        JsonValue memberName(name, static_cast<rapidjson::SizeType>(std::strlen(name)), allocator);
        parent.AddMember(memberName, value, allocator);
    } else if (parent.IsArray()) {
        parent.PushBack(value, allocator);
    } else {
        // Reached when a field is added to a value that a scalar has already replaced.
        ReportAt(JsonName::UnexpectedKind, ReportMode::Error);
    }
}

void JsonWrite::WriteVersion(int32_t version)
{
    // The longest text, -2147483648, takes 12 characters with its NUL.
    char digits[16];
    const int length = std::snprintf(digits, sizeof(digits), "%d", version);
    JsonValue text(digits, static_cast<rapidjson::SizeType>(length), allocator);
    AddValue(*current, JsonName::Version, text);
}

void JsonWrite::SetString(const char* text)
{
    current->SetString(text, static_cast<rapidjson::SizeType>(std::strlen(text)), allocator);
}

void JsonWrite::RenderText(JsonTextSink& sink, bool pretty) const
{
    // A field still open is absent from the text, since it joins its parent only after its lambda
    // returns.
    RenderJsonText(document, pretty, stackAllocator, sink);
}
