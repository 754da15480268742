/*
 * Parses a JSON text into a document held in an arena, then reads fields out of it by name. The
 * constructor parses at once and points current at the root; after a failed parse that root is a
 * null value, in which lookups find nothing. Named operations hand ReadField a conversion, and the
 * conversions turn whatever current points at into the wanted type, with zero or false for kinds
 * they do not take. The last scope holds the array cursor and the cached version. Array lookups
 * move that cursor, so elements are read once and in order.
 */
#include "serialize/json_read.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include <rapidjson/reader.h>

#include "core/text/hex_text.h"
#include "core/text/number_scanning.h"
#include "objects/object_ref.h"

namespace {

constexpr uint32_t ReservedScopes = 64;

// The iterative parser's stack is on the heap, so it takes any depth up to the limit; its
// result (error code and offset included) is the reader's.
constexpr unsigned IterativeParseFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag;
// The recursive parser is about a tenth faster, but its frames grow the thread's stack with
// every level: it is tried first on copied text, up to this depth only, where it needs a few
// kilobytes (about 80 bytes a level, 110 under the sanitizers; worker stacks are 128 KB).
constexpr unsigned RecursiveParseFlags = rapidjson::kParseNanAndInfFlag;
// Text nested 64 levels deep still passes the recursive attempt; a 65th level stops it and the
// iterative parser starts again from the caller's text.
constexpr uint32_t RecursiveParseDepth = 64;

// Forwards the parser's events to the document and refuses to open a level beyond its
// depth; the parser then stops with its termination error.
class DepthLimitedHandler {
public:
    DepthLimitedHandler(JsonDocument& document, uint32_t maximumDepth) : document(document), maximumDepth(maximumDepth)
    {
    }

    // The answer of each event goes back to the parser, which stops at the first false.
    bool Null() { return document.Null(); }
    bool Bool(bool value) { return document.Bool(value); }
    bool Int(int value) { return document.Int(value); }
    bool Uint(unsigned value) { return document.Uint(value); }
    bool Int64(int64_t value) { return document.Int64(value); }
    bool Uint64(uint64_t value) { return document.Uint64(value); }
    bool Double(double value) { return document.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return document.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return document.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document.Key(text, length, copy); }
    // The depth test comes first, so a refused level never reaches the document's stack.
    bool StartObject() { return Open() && document.StartObject(); }
    bool EndObject(rapidjson::SizeType memberCount)
    {
        // Closing gives the level back, so siblings do not add up: [[],[]] reaches depth 2, not 3.
        --depth;
        return document.EndObject(memberCount);
    }
    bool StartArray() { return Open() && document.StartArray(); }
    bool EndArray(rapidjson::SizeType elementCount)
    {
        --depth;
        return document.EndArray(elementCount);
    }

private:
    bool Open() { return ++depth <= maximumDepth; }

    JsonDocument& document;
    const uint32_t maximumDepth;
    uint32_t depth = 0;
};

// Truncation toward zero that is defined for every double: NaN gives 0, magnitudes beyond
// the 64-bit range give its ends.
int64_t TruncateToInt64(double value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value))
        return 0;
    // The bound is 2^63, which a double holds exactly while INT64_MAX it cannot, hence >= here.
    // The lower end, -2^63, is itself a valid int64_t, hence the plain < below.
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    if (value < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

// Member names are short: a loop beats the library call, and most mismatches are found at
// the first byte.
bool SameBytes(const char* a, const char* b, size_t length)
{
    // Both texts must have at least length bytes: no terminator is looked for. DirectLookup
    // compares the lengths before it calls this.
    for (size_t index = 0; index < length; ++index) {
        if (a[index] != b[index])
            return false;
    }
    return true;
}

bool IsHexDigit(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
           (character >= 'A' && character <= 'F');
}

}  // namespace

// Passing false for inPlace keeps the promise of the const parameter: Parse then writes only to
// its own copy.
JsonRead::JsonRead(const char* text, uint32_t transferFlags, MemoryLabel containerLabel)
    : JsonRead(const_cast<char*>(text), transferFlags, containerLabel, false)
{
}

// With inPlace the parser decodes strings inside the caller's buffer and the values point into it,
// so the buffer is changed and has to live as long as the reader.
JsonRead::JsonRead(char* text, uint32_t transferFlags, MemoryLabel containerLabel, bool inPlace)
    : TransferContext(transferFlags, 0, containerLabel),
      declaredVersion(1),
      currentTypeName(nullptr),
      didRead(false),
      current(nullptr),
      scopes(LabelTempThread),
      formerNames(nullptr),
      allocator(arena),
      document(&allocator, JsonDocumentStackCapacity, &stackAllocator),
      parseErrorCode(0),
      parseErrorOffset(0)
{
    scopes.Reserve(ReservedScopes);
    // The root scope: DirectLookup and GetVersion index the last scope without testing for an
    // empty stack, so one has to exist before the first read.
    scopes.PushBack(Scope{-1, 0, 0});
    static char emptyText[1] = {0};
    // A null text is replaced by a static buffer that all readers share, and in-place parsing is
    // turned off for it so that nothing writes there.
    Parse(text != nullptr ? text : emptyText, inPlace && text != nullptr);
    current = &document;
}

// Every value of the document is in the arena.
JsonRead::~JsonRead()
{
    // The body runs before the members are destroyed, so the document is already null when its own
    // destructor comes and does not visit the tree.
    ForgetValuesInArena(document);
}

// Tries up to two parses. Only the last one, made on the text as passed in, fills result, so the
// stored error offset counts from the start of the caller's text. A first attempt that succeeds
// returns early and leaves both error fields at 0.
void JsonRead::Parse(char* text, bool inPlace)
{
    rapidjson::ParseResult result;
    auto generate = [&](JsonDocument& target) {
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> reader(&stackAllocator);
        DepthLimitedHandler handler(target, MaximumDepth);
        if (inPlace) {
            rapidjson::InsituStringStream stream(text);
            result = reader.Parse<IterativeParseFlags | rapidjson::kParseInsituFlag>(stream, handler);
        } else {
            rapidjson::StringStream stream(text);
            result = reader.Parse<IterativeParseFlags>(stream, handler);
        }
        return !result.IsError();
    };
    // Copied text is first decoded in place in a copy of its own that lives in the arena: the
    // strings then need no block and no second copy each. Decoding changes the copy, so after
    // a failed attempt the caller's text is parsed again; that attempt's values stay in the
    // arena unused.
    if (!inPlace) {
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(allocator.Malloc(length + 1));
        bool parsed = false;
        auto generateRecursively = [&](JsonDocument& target) {
            DepthLimitedHandler handler(target, RecursiveParseDepth);
            rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonAllocator> reader(&stackAllocator);
            rapidjson::InsituStringStream stream(copy);
            // Populate answers the document rather than success, so the outcome is carried out
            // through parsed.
            parsed = !reader.Parse<RecursiveParseFlags | rapidjson::kParseInsituFlag>(stream, handler).IsError();
            return parsed;
        };
        // When the copy cannot be allocated, parsed stays false and the text goes straight to the
        // iterative parser.
        if (copy != nullptr) {
            std::memcpy(copy, text, length + 1);
            // Populate replaces the root only when the generator answers true, so a failed attempt
            // leaves the document null for the next one.
            document.Populate(generateRecursively);
        }
        if (parsed)
            return;
    }
    document.Populate(generate);
    parseErrorCode = static_cast<int32_t>(result.Code());
    parseErrorOffset = static_cast<uint32_t>(result.Offset());
}

// ---- Lookup and scopes ---------------------------------------------------------------------

const JsonValue* JsonRead::DirectLookup(const JsonValue* value, const char* name)
{
    // For an object the name decides and the first of several equal names wins. For an array the
    // name is ignored and each call takes the next element, so even a lookup whose result is
    // dropped uses one up. Other kinds give null.
    if (value == nullptr)
        return nullptr;
    if (value->IsObject()) {
        if (name == nullptr)
            return nullptr;
        const size_t length = std::strlen(name);
        // Most members differ from the name in length or first byte: those tests come first.
        for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member) {
            if (member->name.GetStringLength() != length)
                continue;
            if (SameBytes(member->name.GetString(), name, length))
                return &member->value;
        }
        return nullptr;
    }
    if (value->IsArray()) {
        // The cursor belongs to the innermost scope, not to the array, so value has to be the
        // array that this scope was opened for.
        uint32_t& cursor = scopes[scopes.Size() - 1].arrayCursor;
        if (cursor >= value->Size())
            return nullptr;
        return &(*value)[cursor++];
    }
    return nullptr;
}

const JsonValue* JsonRead::FormerNameLookup(const TransferRename* registry, const JsonValue* value,
                                            const char* name)
{
    const JsonValue* found = nullptr;
    if (registry != nullptr) {
        // Answering true stops the visit, so the earliest former name that is present wins.
        registry->VisitFormerNames(currentTypeName, name, [&](const char* formerName) {
            found = DirectLookup(value, formerName);
            return found != nullptr;
        });
    }
    return found;
}

const JsonValue* JsonRead::FindMember(const JsonValue* value, const char* name)
{
    const JsonValue* found = DirectLookup(value, name);
    // The former names are keyed by type and field name, so without either there is nothing to
    // look up.
    if (found != nullptr || name == nullptr || currentTypeName == nullptr)
        return found;
    // The reader's own registry goes first; the global one is asked only when that finds nothing.
    found = FormerNameLookup(formerNames, value, name);
    if (found == nullptr)
        found = FormerNameLookup(TransferRename::Global(), value, name);
    return found;
}

int32_t JsonRead::GetVersion()
{
    Scope& top = scopes[scopes.Size() - 1];
    // -1 marks a version not looked up yet; later calls in the same scope take the stored answer.
    if (top.storedVersion != -1)
        return top.storedVersion;
    top.storedVersion = 1;
    // The object test is needed: on an array DirectLookup would ignore the name and consume an
    // element.
    const JsonValue* const versionValue =
        current != nullptr && current->IsObject() ? DirectLookup(current, JsonName::Version) : nullptr;
    if (versionValue != nullptr) {
        // ReadInt converts current, so current is pointed at the version member for the call and
        // then put back. This takes the version as text, "2", as well as a number, 2.
        const JsonValue* const saved = current;
        current = versionValue;
        top.storedVersion = ReadInt();
        current = saved;
    }
    return top.storedVersion;
}

// ---- Conversions ---------------------------------------------------------------------------

int32_t JsonRead::ReadInt()
{
    if (current == nullptr)
        return 0;
    if (current->IsInt())
        return current->GetInt();
    if (current->IsNumber()) {
        // Numbers that are not a 32-bit int are cut toward zero and wrapped: -1.9 gives -1, and
        // 4294967297 (2^32 + 1) gives 1.
        const uint64_t truncated = static_cast<uint64_t>(TruncateToInt64(current->GetDouble()));
        return static_cast<int32_t>(static_cast<uint32_t>(truncated));  // the low 32 bits
    }
    if (current->IsString())
        return StringToInt(current->GetString());
    return 0;
}

uint32_t JsonRead::ReadUInt()
{
    // Taken directly so that values above INT32_MAX stay as they are; a negative number goes
    // through ReadInt and wraps, -1 giving 4294967295.
    if (current != nullptr && current->IsUint())
        return current->GetUint();
    return static_cast<uint32_t>(ReadInt());
}

uint8_t JsonRead::ReadByte()
{
    // A JSON true counts as 1 only when the field carries ByteAsBoolean; without that flag both
    // booleans give 0. Numbers keep their low 8 bits, so 300 gives 44.
    if (current != nullptr && current->IsBool())
        return (MetaFlags() & JsonMeta::ByteAsBoolean) != 0 && current->GetBool() ? 1 : 0;
    return static_cast<uint8_t>(ReadUInt());
}

bool JsonRead::ReadBool()
{
    if (current == nullptr)
        return false;
    if (current->IsBool())
        return current->GetBool();
    if (current->IsNumber())
        return current->GetDouble() != 0.0;
    if (current->IsString()) {
        const size_t length = std::strlen(JsonName::TrueText);
        // With the length fixed first, the comparison covers the whole text: "TRUE" is true, while
        // "true " and "1" are false.
        return current->GetStringLength() == length &&
               strncasecmp(current->GetString(), JsonName::TrueText, length) == 0;
    }
    return false;
}

int64_t JsonRead::Read64()
{
    if (current == nullptr)
        return 0;
    if ((MetaFlags() & JsonMeta::HexadecimalInt64) == 0) {
        if (current->IsInt64())
            return current->GetInt64();
        // Values above INT64_MAX keep their bit pattern in the signed answer, and TransferUInt64
        // casts them back unchanged. Without the hexadecimal flag, fractions and text give 0.
        if (current->IsUint64())
            return static_cast<int64_t>(current->GetUint64());
        return 0;
    }
    if (!current->IsString() || current->GetStringLength() != 16)
        return 0;
    const char* digits = current->GetString();
    // All 16 characters are tested before any is converted, so one bad digit gives 0 rather than a
    // partly read number.
    for (uint32_t index = 0; index < 16; ++index) {
        if (!IsHexDigit(digits[index]))
            return 0;
    }
    uint64_t bits = 0;
    for (uint32_t index = 0; index < 8; ++index) {
        // The bytes stand lowest first, each with its high digit first: "2C01000000000000" gives
        // bytes 0x2C and 0x01, that is 0x012C = 300.
        const uint64_t byte = uint64_t(HexDigitValue(digits[2 * index])) << 4 | HexDigitValue(digits[2 * index + 1]);
        bits |= byte << (8 * index);
    }
    return static_cast<int64_t>(bits);
}

float JsonRead::ReadFloat()
{
    if (current == nullptr)
        return 0.0f;
    if (current->IsNumber())
        return static_cast<float>(current->GetDouble());
    if (current->IsString())
        return StringToFloat(current->GetString(), nullptr);
    return 0.0f;
}

// Text goes through the single-precision decimal conversion, as for floats.
double JsonRead::ReadDouble()
{
    if (current != nullptr && current->IsNumber())
        return current->GetDouble();
    return static_cast<double>(ReadFloat());
}

// The answer points into the document, at a constant word or into digits, so it lasts no longer
// than those. Callers have to go by length: to_chars writes no terminator, and for null, an object
// or an array digits is left unwritten with length 0.
const char* JsonRead::TextOfCurrent(char (&digits)[NumberTextSize], uint32_t& length) const
{
    length = 0;
    if (current == nullptr)
        return "";
    if (current->IsString()) {
        length = current->GetStringLength();
        return current->GetString();
    }
    if (current->IsBool()) {
        const char* word = current->GetBool() ? JsonName::TrueText : JsonName::FalseText;
        length = static_cast<uint32_t>(std::strlen(word));
        return word;
    }
    int written = 0;
    // Integers are tested before the general number case so that they print exactly, without a
    // detour through double.
    if (current->IsInt64())
        written = std::snprintf(digits, NumberTextSize, "%lld", static_cast<long long>(current->GetInt64()));
    else if (current->IsUint64())
        written = std::snprintf(digits, NumberTextSize, "%llu", static_cast<unsigned long long>(current->GetUint64()));
    else if (current->IsNumber())
        written = static_cast<int>(std::to_chars(digits, digits + NumberTextSize, current->GetDouble()).ptr - digits);
    length = written > 0 ? static_cast<uint32_t>(written) : 0;
    return digits;
}

uint32_t JsonRead::CompleteLayerMask(uint32_t bits)
{
    constexpr uint32_t LegacyBit = 1u << 5;
    constexpr uint32_t UpperBits = 0xFFFF0000u;
    // For example, 0x21 without a version member becomes 0xFFFF0021, while 0x01, or 0x21 stored
    // with version 2, stays as it is.
    if (GetVersion() == 1 && (bits & LegacyBit) != 0)
        return bits | UpperBits;
    return bits;
}

// ---- Named scalar fields -------------------------------------------------------------------

void JsonRead::TransferBool(uint8_t& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::Bool, [&] { value = ReadBool() ? 1 : 0; });
}

void JsonRead::TransferUInt8(uint8_t& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::UInt8, [&] { value = ReadByte(); });
}

void JsonRead::TransferInt8(int8_t& value, const char* name, uint32_t metaFlags)
{
    // The cast keeps the low 8 bits: 200 gives -56.
    ReadField(name, metaFlags, CommonString::Int8, [&] { value = static_cast<int8_t>(ReadInt()); });
}

void JsonRead::TransferInt16(int16_t& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::Int16, [&] { value = static_cast<int16_t>(ReadInt()); });
}

void JsonRead::TransferUInt16(uint16_t& value, const char* name, uint32_t metaFlags)
{
    // Wraps in the same way, 70000 giving 4464 (70000 - 65536).
    ReadField(name, metaFlags, CommonString::UInt16, [&] { value = static_cast<uint16_t>(ReadUInt()); });
}

void JsonRead::TransferInt32(int32_t& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::Int32, [&] { value = ReadInt(); });
}

void JsonRead::TransferUInt32(uint32_t& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::UInt32, [&] { value = ReadUInt(); });
}

void JsonRead::TransferInt64(int64_t& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::Int64, [&] { value = Read64(); });
}

void JsonRead::TransferUInt64(uint64_t& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::UInt64, [&] { value = static_cast<uint64_t>(Read64()); });
}

void JsonRead::TransferFloat(float& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::Float, [&] { value = ReadFloat(); });
}

void JsonRead::TransferDouble(double& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, CommonString::Double, [&] { value = ReadDouble(); });
}

// ---- References ----------------------------------------------------------------------------

void JsonRead::TransferObjectRef(ObjectRef& reference, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::ObjectRefType, [&] { ReadContent(reference); });
}

// In file form a missing member counts as 0 and the pair is resolved through the object
// store; otherwise only a present file-index member changes the reference.
void JsonRead::ReadContent(ObjectRef& reference)
{
    int32_t fileIndex = 0;
    int64_t localId = 0;
    TransferInt32(fileIndex, JsonName::FileIndex, JsonName::ReferenceMember);
    // Kept at once, because the next transfer reports through the same didRead.
    const bool fileIndexRead = didRead;
    TransferInt64(localId, JsonName::LocalId, JsonName::ReferenceMember);
    if ((Flags() & JsonTransferFlag::FileReferences) != 0)
        ObjectRef::ResolveFileReference(FileReference{fileIndex, localId}, reference.instanceId);
    else if (fileIndexRead)
        reference.instanceId = fileIndex;
}

void JsonRead::TransferInstanceIdObject(int32_t& instanceId, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::InstanceIdObjectType, [&] { ReadInstanceIdObjectContent(instanceId); });
}

void JsonRead::ReadInstanceIdObjectContent(int32_t& instanceId)
{
    // Set first so that a missing member gives 0 instead of keeping the id held before.
    instanceId = 0;
    TransferInt32(instanceId, JsonName::InstanceId);
}
