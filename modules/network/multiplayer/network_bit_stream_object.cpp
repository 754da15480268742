/*
 * Ties a script object to a native serializer by keeping the serializer's bare address in the
 * object's record word. The object does not own the serializer.
 */
#include "modules/network/multiplayer/network_bit_stream_object.h"

#include "scripting/bindings/binding_glue.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"

namespace NetworkBitStreamObject {

ScriptObjectPtr New(StateSyncSerializer& serializer)
{
    const CoreScriptClasses* classes = CoreScriptClasses::Current();
    const ScriptClassPtr klass = classes != nullptr ? classes->NetworkBitStreamClass() : nullptr;
    ScriptObjectPtr object = klass != nullptr ? ScriptObject::New(klass) : nullptr;
    // A native pointer is a plain word to the collector: no write barrier.
    HandleStyle::SetRecordWord(object, &serializer);
    return object;
}

StateSyncSerializer* SerializerOf(ScriptObjectPtr object)
{
    // The cast is unchecked, so the object must be one whose word was written by New or Clear.
    return static_cast<StateSyncSerializer*>(HandleStyle::RecordWord(object));
}

void Clear(ScriptObjectPtr object) { HandleStyle::SetRecordWord(object, nullptr); }

}  // namespace NetworkBitStreamObject
