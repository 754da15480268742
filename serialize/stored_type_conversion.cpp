#include "serialize/stored_type_conversion.h"

#include <bit>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>

#include "core/containers/common_string_block.h"
#include "core/containers/lazy_global.h"
#include "core/memory/stl_allocator.h"
#include "objects/type_registry.h"

namespace {

// ---- The table -------------------------------------------------------------------------

using NamePair = std::pair<const char*, const char*>;  // (stored type, requested type)

// Orders by the stored name's content, then the requested name's.
struct NamePairLess {
    bool operator()(const NamePair& left, const NamePair& right) const
    {
        const int stored = std::strcmp(left.first, right.first);
        if (stored != 0)
            return stored < 0;
        return std::strcmp(left.second, right.second) < 0;
    }
};

using ConversionMap =
    std::map<NamePair, StoredTypeConversions::ConversionFunction, NamePairLess,
             StlAllocator<std::pair<const NamePair, StoredTypeConversions::ConversionFunction>,
                          Label37>>;

constinit LazyGlobal<ConversionMap> conversions{nullptr, Label37, alignof(ConversionMap)};

// ---- Reading the stored value ----------------------------------------------------------

// The stored value in its stored width, as the C++ type of that width and signedness; a
// stored bool is its one raw byte.
template <class Stored>
Stored ReadStored(StoredValueSource& source)
{
    if constexpr (sizeof(Stored) == 1) {
        uint8_t bits = 0;
        source.ReadU8(bits);
        return static_cast<Stored>(bits);
    } else if constexpr (sizeof(Stored) == 2) {
        uint16_t bits = 0;
        source.ReadU16(bits);
        return static_cast<Stored>(bits);
    } else if constexpr (sizeof(Stored) == 4) {
        uint32_t bits = 0;
        source.ReadU32(bits);
        return std::bit_cast<Stored>(bits);
    } else {
        static_assert(sizeof(Stored) == 8);
        uint64_t bits = 0;
        source.ReadU64(bits);
        return std::bit_cast<Stored>(bits);
    }
}

// The member is written by bytes: its address carries no alignment promise.
template <class Value>
void WriteDestination(void* destination, Value value)
{
    std::memcpy(destination, &value, sizeof(Value));
}

// ---- Conversions -----------------------------------------------------------------------

// Integer to integer or bool. Widening into 64 bits extends by the stored type's
// signedness alone (sign for int8/16/32, zeros for the unsigned types and bool); the
// conversion to the requested width then keeps its low bits. A requested bool is 1 for any
// stored value other than zero, not its low bit.
template <class Stored, class Requested>
bool ConvertInteger(void* destination, StoredValueSource& source)
{
    const Stored stored = ReadStored<Stored>(source);
    const uint64_t widened = std::is_signed_v<Stored> ? static_cast<uint64_t>(static_cast<int64_t>(stored))
                                                      : static_cast<uint64_t>(stored);
    if constexpr (std::is_same_v<Requested, bool>)
        WriteDestination<uint8_t>(destination, widened != 0 ? 1 : 0);
    else
        WriteDestination<Requested>(destination, static_cast<Requested>(widened));
    return true;
}

bool ConvertFloatToDouble(void* destination, StoredValueSource& source)
{
    WriteDestination<double>(destination, static_cast<double>(ReadStored<float>(source)));
    return true;
}

// Rounds to the nearest float, ties to even; a value that rounds past the float range gives
// an infinity of its sign.
bool ConvertDoubleToFloat(void* destination, StoredValueSource& source)
{
    WriteDestination<float>(destination, static_cast<float>(ReadStored<double>(source)));
    return true;
}

bool ConvertInt32ToFloat(void* destination, StoredValueSource& source)
{
    WriteDestination<float>(destination, static_cast<float>(ReadStored<int32_t>(source)));
    return true;
}

// A persistent class id to the member's TypeRecord pointer. The all-ones value of the
// stored width is "no class"; an id no class registered gives the registry's placeholder
// record for that id, so the stored id survives a write-back.
template <class Stored>
bool ConvertClassReference(void* destination, StoredValueSource& source)
{
    const Stored stored = ReadStored<Stored>(source);
    const TypeRecord* record = nullptr;
    if (stored != static_cast<Stored>(-1)) {
        const int32_t persistentId = static_cast<int32_t>(stored);
        record = TypeRegistry::FindByPersistentID(persistentId);
        if (record == nullptr)
            record = TypeRegistry::GetPlaceholder(persistentId);
    }
    WriteDestination<const TypeRecord*>(destination, record);
    return true;
}

// ---- Registration ----------------------------------------------------------------------

// One requested integer role: its name, and its C++ type as the template argument.
template <class Type>
struct IntegerRole {
    const char* name;
};

// Registers Stored to every requested role but itself.
template <class Stored, class... Requested>
void RegisterIntegerConversions(const char* storedName, IntegerRole<Requested>... requested)
{
    (
        [&] {
            if (std::strcmp(storedName, requested.name) != 0)
                StoredTypeConversions::Register(storedName, requested.name, &ConvertInteger<Stored, Requested>);
        }(),
        ...);
}

// The requested columns: every integer type and bool.
template <class Stored>
void RegisterIntegerRow(const char* storedName)
{
    RegisterIntegerConversions<Stored>(
        storedName, IntegerRole<uint64_t>{CommonString::UInt64}, IntegerRole<int64_t>{CommonString::Int64},
        IntegerRole<int32_t>{CommonString::Int32}, IntegerRole<uint32_t>{CommonString::UInt32},
        IntegerRole<uint16_t>{CommonString::UInt16}, IntegerRole<int16_t>{CommonString::Int16},
        IntegerRole<uint8_t>{CommonString::UInt8}, IntegerRole<int8_t>{CommonString::Int8},
        IntegerRole<bool>{CommonString::Bool});
}

}  // namespace

void StoredTypeConversions::Register(const char* storedType, const char* requestedType, ConversionFunction function)
{
    conversions.EnsureCreated();
    if (conversions.object == nullptr)
        return;
    (*conversions.object)[NamePair(storedType, requestedType)] = function;
}

StoredTypeConversions::ConversionFunction StoredTypeConversions::Find(const char* storedType, const char* requestedType)
{
    if (conversions.object == nullptr)
        return nullptr;
    const auto found = conversions.object->find(NamePair(storedType, requestedType));
    return found != conversions.object->end() ? found->second : nullptr;
}

void StoredTypeConversions::RegisterAll()
{
    // A stored int64 has no integer row: an int64 field stays an int64 field.
    RegisterIntegerRow<uint64_t>(CommonString::UInt64);
    RegisterIntegerRow<int32_t>(CommonString::Int32);
    RegisterIntegerRow<uint32_t>(CommonString::UInt32);
    RegisterIntegerRow<uint16_t>(CommonString::UInt16);
    RegisterIntegerRow<int16_t>(CommonString::Int16);
    RegisterIntegerRow<uint8_t>(CommonString::UInt8);
    RegisterIntegerRow<int8_t>(CommonString::Int8);
    // A stored bool widens as its unsigned byte.
    RegisterIntegerRow<uint8_t>(CommonString::Bool);

    Register(CommonString::Float, CommonString::Double, &ConvertFloatToDouble);
    Register(CommonString::Double, CommonString::Float, &ConvertDoubleToFloat);
    Register(CommonString::Int32, CommonString::Float, &ConvertInt32ToFloat);

    Register(CommonString::Int16, CommonString::ClassReference, &ConvertClassReference<int16_t>);
    Register(CommonString::UInt16, CommonString::ClassReference, &ConvertClassReference<uint16_t>);
    Register(CommonString::Int32, CommonString::ClassReference, &ConvertClassReference<int32_t>);
    Register(CommonString::UInt32, CommonString::ClassReference, &ConvertClassReference<uint32_t>);
}

void StoredTypeConversions::Clear() { conversions.Destroy(); }
