#include "scripting/script_convert_scalar.h"

#include <cstring>
#include <type_traits>

#include "core/base/unaligned_load.h"
#include "serialize/field_tree_builder.h"
#include "serialize/field_visitors/by_name_visitor.h"
#include "serialize/field_visitors/field_tree_visitor.h"
#include "serialize/field_visitors/stream_read_visitor.h"
#include "serialize/field_visitors/stream_write_visitor.h"
#include "serialize/stream_read_transfer.h"
#include "serialize/stream_write_transfer.h"
#include "serialize/transfer_by_name.h"

namespace {

// The list call of a scalar of type T: the integer kind of its width and signedness, or the
// float kinds. Booleans and chars travel as the unsigned integers of their width.
template <class T, class Visitor>
void VisitScalar(Visitor& visitor, const char* name, T& value, uint32_t metaFlags)
{
    if constexpr (std::is_same_v<T, float>)
        visitor.Float(name, value, metaFlags);
    else if constexpr (std::is_same_v<T, double>)
        visitor.Double(name, value, metaFlags);
    else
        FieldList::VisitInteger(visitor, name, value, metaFlags);
}

template <class T>
void ScalarFieldTree(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::FieldTreeVisitor<FieldTreeBuilder> visitor{static_cast<FieldTreeBuilder&>(*frame.context)};
    // Only the address is taken (the node records its offset); the value is never loaded.
    T& value = *reinterpret_cast<T*>(frame.host.ValueAddress(command.info));
    VisitScalar(visitor, command.info.name, value, command.info.metaFlags);
    if constexpr (sizeof(T) < 4)
        visitor.Align();
}

template <class T>
void ScalarWrite(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamWriteVisitor<StreamWriteTransfer> visitor{static_cast<StreamWriteTransfer&>(*frame.context)};
    T value = LoadUnaligned<T>(frame.host.ValueAddress(command.info));
    VisitScalar(visitor, command.info.name, value, 0);
    if constexpr (sizeof(T) < 4)
        visitor.Align();
}

template <class T, FieldList::StreamByteOrder Order>
void ScalarReadInOrder(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::StreamReadVisitor<StreamReadTransfer, Order> visitor{static_cast<StreamReadTransfer&>(*frame.context)};
    T value{};
    VisitScalar(visitor, command.info.name, value, 0);
    StoreUnaligned(frame.host.ValueAddress(command.info), value);
    if constexpr (sizeof(T) < 4)
        visitor.Align();
}

template <class T>
void ScalarRead(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScalarReadInOrder<T, FieldList::StreamByteOrder::Native>(command, frame);
}

template <class T>
void ScalarReadSwapped(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    ScalarReadInOrder<T, FieldList::StreamByteOrder::Swapped>(command, frame);
}

// Starts from the field's value, so that an absent or unconvertible stored field stores it
// back unchanged.
template <class T>
void ScalarReadByName(const ScriptFieldCommand& command, ScriptFieldRunFrame& frame)
{
    FieldVisitors::ByNameVisitor<TransferByName> visitor{static_cast<TransferByName&>(*frame.context)};
    char* const address = frame.host.ValueAddress(command.info);
    T value = LoadUnaligned<T>(address);
    VisitScalar(visitor, command.info.name, value, 0);
    StoreUnaligned(address, value);
}

template <class T>
ScriptFieldConverterSet SetOf()
{
    ScriptFieldConverterSet set;
    set.fieldTree = &ScalarFieldTree<T>;
    set.write = &ScalarWrite<T>;
    set.readNative = &ScalarRead<T>;
    set.readSwapped = &ScalarReadSwapped<T>;
    set.readByName = &ScalarReadByName<T>;
    return set;
}

}  // namespace

namespace ScriptScalarConverters {

ScriptFieldConverterSet Field(int32_t code)
{
    switch (code) {
        case 2: return SetOf<uint8_t>();    // boolean: the unsigned byte
        case 3: return SetOf<uint16_t>();   // char: the unsigned 16-bit value
        case 4: return SetOf<int8_t>();
        case 5: return SetOf<uint8_t>();
        case 6: return SetOf<int16_t>();
        case 7: return SetOf<uint16_t>();
        case 8: return SetOf<int32_t>();
        case 9: return SetOf<uint32_t>();
        case 10: return SetOf<int64_t>();
        case 11: return SetOf<uint64_t>();
        case 12: return SetOf<float>();
        case 13: return SetOf<double>();
        default: return {};
    }
}

void Register()
{
    for (int32_t code = FirstCode; code <= LastCode; ++code)
        ScriptFieldConverters::SetScalar(code, Field(code), ScriptElementConverterSet{});
}

}  // namespace ScriptScalarConverters
