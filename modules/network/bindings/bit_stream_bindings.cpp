// The bit stream's calls. Each Serialize entry works both ways: while the stream reads it
// overwrites the referenced value with the one read, while it writes it sends the value (the
// serializer decides what a delta costs).

#include <cstring>
#include <string>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/network/bindings/multiplayer_bindings.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "scripting/bindings/binding_glue.h"

namespace {

StateSyncSerializer& StreamOrThrow(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<StateSyncSerializer>(self); }

// A script bool is one byte; any non-zero byte is true, and it comes back as 0 or 1.
void SerializeBool(ScriptObjectPtr self, uint8_t* value)
{
    StateSyncSerializer& stream = StreamOrThrow(self);
    bool flag = *value != 0;
    stream.Serialize(flag);
    *value = flag ? 1 : 0;
}

void SerializeByte(ScriptObjectPtr self, uint8_t* value) { StreamOrThrow(self).Serialize(*value); }

void SerializeShort(ScriptObjectPtr self, int16_t* value)
{
    StateSyncSerializer& stream = StreamOrThrow(self);
    uint16_t bits = 0;
    std::memcpy(&bits, value, sizeof(bits));
    stream.Serialize(bits);
    std::memcpy(value, &bits, sizeof(bits));
}

void SerializeInt(ScriptObjectPtr self, int32_t* value) { StreamOrThrow(self).Serialize(*value); }

void SerializeFloat(ScriptObjectPtr self, float* value, float maxDelta) { StreamOrThrow(self).Serialize(*value, maxDelta); }

void SerializeVector3(ScriptObjectPtr self, Vector3f* value, float maxDelta)
{
    StreamOrThrow(self).SerializeFloats(&value->x, 3, maxDelta);
}

void SerializeQuaternion(ScriptObjectPtr self, Quaternionf* value, float maxDelta)
{
    static_assert(sizeof(Quaternionf) == 4 * sizeof(float));
    StreamOrThrow(self).SerializeFloats(reinterpret_cast<float*>(value), 4, maxDelta);
}

void SerializeViewId(ScriptObjectPtr self, NetworkViewId* value) { StreamOrThrow(self).Serialize(*value); }

// The script passes its string and assigns the result back: a managed reference is never
// stored from here, where no write barrier knows its holder.
ScriptStringPtr SerializeString(ScriptObjectPtr self, ScriptStringArg value)
{
    StateSyncSerializer& stream = StreamOrThrow(self);
    std::string text = stream.IsReading() ? std::string() : value.ToStdString();
    stream.Serialize(text);
    if (!stream.IsReading())
        return value.string;
    return ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

bool IsReading(ScriptObjectPtr self) { return StreamOrThrow(self).IsReading(); }

bool IsWriting(ScriptObjectPtr self) { return !StreamOrThrow(self).IsReading(); }

}  // namespace

std::span<const NativeCallBinding> MultiplayerBindings::BitStreamEntries()
{
    static const NativeCallBinding entries[] = {
        BindNativeCall<&SerializeBool>("Engine.Core.NetworkBitStream::SerializeBool"),
        BindNativeCall<&SerializeByte>("Engine.Core.NetworkBitStream::SerializeByte"),
        BindNativeCall<&SerializeShort>("Engine.Core.NetworkBitStream::SerializeShort"),
        BindNativeCall<&SerializeInt>("Engine.Core.NetworkBitStream::SerializeInt"),
        BindNativeCall<&SerializeFloat>("Engine.Core.NetworkBitStream::SerializeFloat"),
        BindNativeCall<&SerializeVector3>("Engine.Core.NetworkBitStream::SerializeVector3"),
        BindNativeCall<&SerializeQuaternion>("Engine.Core.NetworkBitStream::SerializeQuaternion"),
        BindNativeCall<&SerializeViewId>("Engine.Core.NetworkBitStream::SerializeViewId"),
        BindNativeCall<&SerializeString>("Engine.Core.NetworkBitStream::SerializeString"),
        BindNativeCall<&IsReading>("Engine.Core.NetworkBitStream::IsReading"),
        BindNativeCall<&IsWriting>("Engine.Core.NetworkBitStream::IsWriting"),
        NativeCallBinding::EndMark(),
    };
    return entries;
}
