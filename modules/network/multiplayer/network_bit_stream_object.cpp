#include "modules/network/multiplayer/network_bit_stream_object.h"

#include <cstring>

#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"

namespace {

ScriptFieldPtr PointerField(ScriptClassPtr klass)
{
    return klass != nullptr ? ScriptClass::FieldByName(klass, NetworkBitStreamObject::NativePointerFieldName) : nullptr;
}

ScriptFieldPtr PointerFieldOf(ScriptObjectPtr object)
{
    return object != nullptr ? PointerField(ScriptObject::Class(object)) : nullptr;
}

// A native pointer is a plain word to the collector: no write barrier.
void StorePointer(ScriptObjectPtr object, ScriptFieldPtr field, void* pointer)
{
    std::memcpy(reinterpret_cast<char*>(object) + ScriptField::Offset(field), &pointer, sizeof(pointer));
}

}  // namespace

namespace NetworkBitStreamObject {

ScriptObjectPtr New(StateSyncSerializer& serializer)
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    const ScriptClassPtr klass = classes != nullptr ? classes->NetworkBitStreamClass() : nullptr;
    const ScriptFieldPtr field = PointerField(klass);
    ScriptObjectPtr object = field != nullptr ? ScriptObject::New(klass) : nullptr;
    if (object != nullptr)
        StorePointer(object, field, &serializer);
    return object;
}

StateSyncSerializer* SerializerOf(ScriptObjectPtr object)
{
    const ScriptFieldPtr field = PointerFieldOf(object);
    if (field == nullptr)
        return nullptr;
    void* pointer = nullptr;
    std::memcpy(&pointer, reinterpret_cast<const char*>(object) + ScriptField::Offset(field), sizeof(pointer));
    return static_cast<StateSyncSerializer*>(pointer);
}

void Clear(ScriptObjectPtr object)
{
    if (const ScriptFieldPtr field = PointerFieldOf(object))
        StorePointer(object, field, nullptr);
}

}  // namespace NetworkBitStreamObject
