#include "modules/network/multiplayer/remote_call_arguments.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/containers/core_string.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/network/multiplayer/call_argument_arena.h"
#include "modules/network/multiplayer/remote_call_method_cache.h"
#include "modules/network/multiplayer/state_sync_serializer.h"
#include "objects/entity.h"
#include "platform/packet/packet_string_codec.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/behaviour.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_coroutine.h"
#include "scripting/script_exception.h"

namespace RemoteCallArguments {

namespace {

using Kind = ParameterKind;
using Shape = ParameterShape;

std::string MethodText(ScriptMethodPtr method)
{
    const ScriptClassPtr klass = ScriptMethod::Class(method);
    return std::string(klass != nullptr ? ScriptClass::Name(klass) : "") + "." + ScriptMethod::Name(method);
}

void Refuse(const Behaviour& behaviour, const CoreString& text)
{
    ReportAt(text.c_str(), ReportMode::Error, behaviour.GetInstanceId());
}

void WriteStruct(StateSyncSerializer& out, Kind kind, const uint8_t* value)
{
    switch (kind) {
    case Kind::Player: {
        int32_t player = 0;
        std::memcpy(&player, value, sizeof(player));
        out.Serialize(player);
        break;
    }
    case Kind::ViewId: {
        NetworkViewId id;
        std::memcpy(&id, value, sizeof(id));
        out.Serialize(id);
        break;
    }
    default: {
        float floats[4] = {};
        const uint32_t count = StructBytes(kind) / sizeof(float);
        std::memcpy(floats, value, count * sizeof(float));
        out.SerializeFloats(floats, count);
        break;
    }
    }
}

bool ReadStruct(StateSyncSerializer& in, Kind kind, uint8_t* value)
{
    switch (kind) {
    case Kind::Player: {
        int32_t player = 0;
        in.Serialize(player);
        std::memcpy(value, &player, sizeof(player));
        break;
    }
    case Kind::ViewId: {
        NetworkViewId id;
        in.Serialize(id);
        std::memcpy(value, &id, sizeof(id));
        break;
    }
    default: {
        float floats[4] = {};
        const uint32_t count = StructBytes(kind) / sizeof(float);
        in.SerializeFloats(floats, count);
        std::memcpy(value, floats, count * sizeof(float));
        break;
    }
    }
    return in.IsOk();
}

void RefuseMismatch(const Behaviour& behaviour, ScriptMethodPtr method, uint32_t index, const char* given,
                    const char* taken)
{
    Refuse(behaviour, FormatString("Remote call %s: argument %u is a %s where the method takes a %s",
                                   MethodText(method).c_str(), index, given, taken));
}

void RefuseUnsendable(const Behaviour& behaviour, ScriptMethodPtr method, uint32_t index, const char* typeName)
{
    Refuse(behaviour, FormatString("Remote call %s: argument %u, a %s, cannot be sent", MethodText(method).c_str(),
                                   index, typeName));
}

// Whether an argument of this class can be written for the parameter; every refusal is
// reported. An accepted class is kept in the shape, so the next argument of that class goes
// straight to its writer.
bool AcceptsClass(ScriptMethodPtr method, uint32_t index, const Shape& shape, ScriptClassPtr argumentClass,
                  const Behaviour& behaviour)
{
    const ScriptTypePtr argumentType = argumentClass != nullptr ? ScriptClass::Type(argumentClass) : nullptr;
    if (argumentType == nullptr || ScriptType::Code(argumentType) != shape.typeCode) {
        RefuseMismatch(behaviour, method, index, argumentType != nullptr ? ScriptType::Name(argumentType).c_str() : "?",
                       ScriptType::Name(shape.type).c_str());
        return false;
    }
    if (shape.typeCode == TypeCode::Struct) {
        if (argumentClass != shape.klass) {
            RefuseMismatch(behaviour, method, index, ScriptClass::Name(argumentClass),
                           shape.klass != nullptr ? ScriptClass::Name(shape.klass) : "?");
            return false;
        }
        if (StructBytes(shape.kind) == 0) {
            RefuseUnsendable(behaviour, method, index, ScriptClass::Name(argumentClass));
            return false;
        }
    } else if (shape.kind == Kind::Array) {
        if (shape.elementBytes == 0 || argumentClass != shape.klass) {
            Refuse(behaviour, FormatString("Remote call %s: argument %u is an array of a type that cannot be sent",
                                           MethodText(method).c_str(), index));
            return false;
        }
    } else if (shape.kind != Kind::Bool && shape.kind != Kind::Int && shape.kind != Kind::Float &&
               shape.kind != Kind::Text) {
        RefuseUnsendable(behaviour, method, index, ScriptType::Name(shape.type).c_str());
        return false;
    }
    shape.matchedClass = argumentClass;
    return true;
}

// Checks the value of an argument of an accepted class and, with write, appends it.
bool WriteValue(StateSyncSerializer& out, const ScriptObjectLayout& layout, ScriptMethodPtr method, uint32_t index,
                const Shape& shape, ScriptObjectPtr argument, const Behaviour& behaviour, bool write)
{
    switch (shape.kind) {
    case Kind::Bool: {
        bool value = *static_cast<const uint8_t*>(ScriptLayoutBoxedValue(layout, argument)) != 0;
        if (write)
            out.Serialize(value);
        return true;
    }
    case Kind::Int: {
        int32_t value = 0;
        std::memcpy(&value, ScriptLayoutBoxedValue(layout, argument), sizeof(value));
        if (write)
            out.Serialize(value);
        return true;
    }
    case Kind::Float: {
        float value = 0;
        std::memcpy(&value, ScriptLayoutBoxedValue(layout, argument), sizeof(value));
        if (write)
            out.Serialize(value);
        return true;
    }
    case Kind::Text: {
        // Kept between calls: a text past the short-string size would otherwise take and give
        // back a block on every call.
        thread_local std::string text;
        ScriptString::ToStdStringInto(reinterpret_cast<ScriptStringPtr>(argument), text);
        if (text.size() > MaxTextBytes) {
            Refuse(behaviour, FormatString("Remote call %s: the text of argument %u has %zu bytes, more than %u",
                                           MethodText(method).c_str(), index, text.size(), MaxTextBytes));
            std::string().swap(text);
            return false;
        }
        if (write)
            out.Serialize(text);
        return true;
    }
    case Kind::Array: {
        auto* array = reinterpret_cast<ScriptArrayPtr>(argument);
        uint32_t count = ScriptLayoutArrayLength(layout, array);
        if (write) {
            out.Serialize(count);
            if (count > 0)
                out.SerializeBytes(
                    reinterpret_cast<uint8_t*>(ScriptLayoutArrayElement(layout, array, 0, shape.elementBytes)),
                    count * shape.elementBytes);
        }
        return true;
    }
    default:
        // Only the struct kinds with wire bytes are accepted besides the above.
        if (write)
            WriteStruct(out, shape.kind, static_cast<const uint8_t*>(ScriptLayoutBoxedValue(layout, argument)));
        return true;
    }
}

}  // namespace

int32_t FindCallMethod(const char* name, const Behaviour& behaviour, ScriptMethodHandle& method)
{
    const ScriptClassPtr klass = behaviour.ScriptClass();
    const RemoteCallMethodCache::CallMethod& found = RemoteCallMethodCache::Find(klass, name);
    method = found.method;
    if (method.method == nullptr) {
        if (behaviour.Instance() != nullptr)
            return 0;
        Refuse(behaviour, FormatString("Remote call %s: the behaviour has no script instance", name));
        return -1;
    }
    if (!found.isRemoteCall) {
        Refuse(behaviour, FormatString("Remote call %s: the method of %s does not carry the remote-call attribute",
                                        name, ScriptClass::Name(klass)));
        return -1;
    }
    return 1;
}

bool WriteCallArguments(ScriptMethodPtr method, PacketBitStream& stream, ScriptArrayPtr arguments,
                        const Behaviour& behaviour, bool write)
{
    const std::span<const Shape> shapes = RemoteCallMethodCache::Parameters(method);
    const auto parameters = static_cast<uint32_t>(shapes.size());
    const ScriptObjectLayout& layout = GetScriptObjectLayout();
    const uint32_t count = arguments != nullptr ? ScriptLayoutArrayLength(layout, arguments) : 0;
    if (count != parameters && count + 1 != parameters) {
        Refuse(behaviour, FormatString("Remote call %s takes %u parameters, but %u arguments were given",
                                       MethodText(method).c_str(), parameters, count));
        return false;
    }
    StateSyncSerializer out(stream, false);
    for (uint32_t i = 0; i < parameters; ++i) {
        const Shape& shape = shapes[i];
        if (i == count) {
            if (shape.kind != Kind::Info) {
                Refuse(behaviour, FormatString("Remote call %s takes %u parameters, but %u arguments were given, and "
                                               "the last parameter is not the call's info",
                                               MethodText(method).c_str(), parameters, count));
                return false;
            }
            break;
        }
        // Read in place: a call through the runtime's array functions for each argument cost
        // more than writing it.
        ScriptObjectPtr argument = nullptr;
        std::memcpy(&argument,
                    ScriptLayoutArrayElement(layout, arguments, i, layout.referenceElementSize), sizeof(argument));
        if (argument == nullptr) {
            Refuse(behaviour, FormatString("Remote call %s: argument %u is null", MethodText(method).c_str(), i));
            return false;
        }
        const ScriptClassPtr argumentClass = ScriptLayoutObjectClass(layout, argument);
        if ((argumentClass == nullptr || argumentClass != shape.matchedClass) &&
            !AcceptsClass(method, i, shape, argumentClass, behaviour))
            return false;
        if (!WriteValue(out, layout, method, i, shape, argument, behaviour, write))
            return false;
    }
    if (!out.IsOk()) {
        Refuse(behaviour, FormatString("Remote call %s: an argument cannot be written", MethodText(method).c_str()));
        return false;
    }
    return true;
}

bool ReadCallArgumentsAndInvoke(Behaviour& behaviour, ScriptMethodPtr method, PacketBitStream& stream,
                                const RemoteCallInfo& info)
{
    const std::span<const Shape> shapes = RemoteCallMethodCache::Parameters(method);
    const auto parameters = static_cast<uint32_t>(shapes.size());
    CallArgumentArena arena;
    std::vector<void*> values(parameters, nullptr);
    StateSyncSerializer in(stream, true);
    bool valid = true;
    for (uint32_t i = 0; i < parameters && valid; ++i) {
        const Shape& shape = shapes[i];
        switch (shape.kind) {
        case Kind::Bool: {
            bool value = false;
            in.Serialize(value);
            auto* slot = static_cast<uint8_t*>(arena.Take(1));
            valid = slot != nullptr;
            if (valid)
                *slot = value ? 1 : 0;
            values[i] = slot;
            break;
        }
        case Kind::Int:
        case Kind::Float: {
            void* slot = arena.Take(4);
            valid = slot != nullptr;
            if (valid && shape.kind == Kind::Int)
                in.Serialize(*static_cast<int32_t*>(slot));
            else if (valid)
                in.Serialize(*static_cast<float*>(slot));
            values[i] = slot;
            break;
        }
        case Kind::Text: {
            std::string text;
            values[i] = PacketStringCodec::Decode(stream, text) ? ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()))
                                                                : nullptr;
            break;
        }
        case Kind::Player:
        case Kind::ViewId:
        case Kind::Vector:
        case Kind::Quaternion: {
            auto* slot = static_cast<uint8_t*>(arena.Take(StructBytes(shape.kind)));
            valid = slot != nullptr && ReadStruct(in, shape.kind, slot);
            values[i] = slot;
            break;
        }
        case Kind::Info: {
            // Value slots are 4-aligned: the record is copied, not assigned.
            void* slot = arena.Take(sizeof(RemoteCallInfo));
            valid = slot != nullptr;
            if (valid)
                std::memcpy(slot, &info, sizeof(info));
            values[i] = slot;
            break;
        }
        case Kind::Array: {
            uint32_t count = 0;
            in.Serialize(count);
            // The count is the peer's: refuse it unless its bytes are all there.
            if (shape.elementBytes == 0 || !in.IsOk() ||
                static_cast<uint64_t>(count) * shape.elementBytes * 8 > stream.BitsLeft()) {
                valid = false;
                break;
            }
            ScriptArrayPtr array = ScriptArray::New(shape.elementClass, static_cast<int32_t>(shape.elementBytes), count);
            if (array == nullptr) {
                valid = false;
                break;
            }
            if (count > 0)
                in.SerializeBytes(reinterpret_cast<uint8_t*>(ScriptArray::ElementAddress(array, 0, shape.elementBytes)),
                                  count * shape.elementBytes);
            values[i] = array;
            break;
        }
        default: valid = false; break;
        }
    }
    if (!valid || !in.IsOk()) {
        Refuse(behaviour, FormatString("Remote call %s: its arguments could not be read", MethodText(method).c_str()));
        return false;
    }
    const ScriptObjectPtr instance = behaviour.Instance();
    if (instance == nullptr) {
        Refuse(behaviour, FormatString("Remote call %s: the behaviour has no script instance", MethodText(method).c_str()));
        return true;
    }
    ScriptObjectPtr exception = nullptr;
    const ScriptObjectPtr result = GetScriptRuntimeApi().Invoke(method, instance, values.data(), &exception);
    if (exception != nullptr) {
        ScriptException::Log(reinterpret_cast<ScriptExceptionPtr>(exception), behaviour.GetInstanceId(), nullptr);
        return false;
    }
    if (result != nullptr)
        ScriptCoroutine::StartIfCoroutineMethod(ScriptCoroutineOwner{&behaviour, behaviour.CoroutineList()},
                                                ScriptMethodHandles::FromMethod(method), result);
    return true;
}

}  // namespace RemoteCallArguments
