/*
 * Delivers an animation event to the scripts of an entity by calling, on each behaviour, the
 * method whose name the event carries. FireAnimationEventOnEntity walks the components and looks
 * the method up; InvokeAnimationEvent then lends the event its firing pointers, has
 * PushAnimationEventArgument choose one argument from the method's parameter type, and makes the
 * call under the callback guard. When the parameter is the script event class, Box copies the
 * native event into a new script object, reading those firing pointers, so they must be set before
 * the argument is pushed. FromScriptValue goes the other way and fills a native event from a
 * script one.
 */
#include "modules/animation/legacy/animation_event_dispatch.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/text/format_string.h"
#include "modules/animation/bindings/animation_script_class_cache.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/native_object.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"

namespace {

// The callback guard bit set while an event method runs.
constexpr uint32_t EventCallbackGuard = 1;

const ScriptRuntimeApi& Api() { return GetScriptRuntimeApi(); }

// The prefixes the compiler gives the methods the runtime marks as special names:
// constructors, property and event accessors, operators.
constexpr std::string_view SpecialNamePrefixes[] = {".", "get_", "set_", "add_", "remove_", "op_"};

bool IsSpecialName(std::string_view name)
{
    // The comparison is case-sensitive and covers the whole prefix: "get_Health" matches "get_",
    // while "getHealth" does not. A name shorter than the prefix is compared as it stands, so
    // "get" matches nothing, and neither does an empty name.
    for (const std::string_view prefix : SpecialNamePrefixes)
        if (name.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

// The method of the name that an event may call (an instance method of the class or its
// bases), or the empty handle. A name of a constructor or accessor is refused and reported once
// per name and class; static methods are never found.
ScriptMethodHandle FindEventMethod(ScriptClassPtr klass, const char* name)
{
    if (IsSpecialName(name)) {
        ReportOnce(FormatString("Animation event '%s' on script class '%s' names a constructor or accessor, which "
                                "events never call",
                                name, ScriptClass::Name(klass))
                       .c_str(),
                   ReportMode::Error, 0);
        // The empty handle makes the caller pass over this behaviour just as it does when the
        // class lacks the method.
        return ScriptMethodHandle{};
    }
    // The parameters are not judged here; PushAnimationEventArgument does that on the method
    // found.
    return ScriptClass::FindMethod(klass, name, -1, ScriptMethodFilter::InstanceOnly);
}

// The script class standing for the object (a behaviour's own class), or null.
ScriptClassPtr ScriptClassOfObject(NativeObject& object)
{
    // A behaviour has to answer with its own script class, since the native type record consulted
    // below is shared by behaviours of different scripts.
    if (NativeObject* scripted = ResolveScriptObjectRef(ObjectRef{object.GetInstanceId()}))
        if (const Behaviour* behaviour = Behaviour::Cast(scripted))
            return behaviour->ScriptClass();
    ScriptCore* core = ScriptCore::Get();
    return core != nullptr ? core->ScriptClassOfNativeOrBase(*object.GetTypeRecord()) : nullptr;
}

// The offset is added to the address of the object itself. Null means the class has no field of
// that name, which the store helpers treat as nothing to do and LoadValue as a zero value.
char* FieldAddress(ScriptObjectPtr boxed, ScriptClassPtr klass, const char* name)
{
    ScriptFieldPtr field = ScriptClass::FieldByName(klass, name);
    return field != nullptr ? reinterpret_cast<char*>(boxed) + ScriptField::Offset(field) : nullptr;
}

// Copies sizeof(T) bytes without checking the field's type, so T must have exactly the width of
// the script field. Not for references, which need StoreReference.
template <class T>
void StoreValue(ScriptObjectPtr boxed, ScriptClassPtr klass, const char* name, const T& value)
{
    if (char* address = FieldAddress(boxed, klass, name))
        std::memcpy(address, &value, sizeof(T));
}

// A null source clears the field instead of leaving it alone. Otherwise size bytes are read from
// the source, so it must be at least that long.
void StoreBytes(ScriptObjectPtr boxed, ScriptClassPtr klass, const char* name, const void* bytes, uint32_t size)
{
    char* address = FieldAddress(boxed, klass, name);
    if (address == nullptr)
        return;
    if (bytes != nullptr)
        std::memcpy(address, bytes, size);
    else
        std::memset(address, 0, size);
}

// References go through the runtime's write barrier.
void StoreReference(ScriptObjectPtr boxed, ScriptClassPtr klass, const char* name, ScriptObjectPtr value)
{
    if (char* address = FieldAddress(boxed, klass, name))
        Api().SetFieldRef(boxed, address, value);
}

template <class T>
T LoadValue(ScriptObjectPtr boxed, ScriptClassPtr klass, const char* name)
{
    T value{};
    if (const char* address = FieldAddress(boxed, klass, name))
        std::memcpy(&value, address, sizeof(T));
    return value;
}

ScriptObjectPtr LoadReference(ScriptObjectPtr boxed, ScriptClassPtr klass, const char* name)
{
    return LoadValue<ScriptObjectPtr>(boxed, klass, name);
}

}  // namespace

NativeObject* ResolveScriptObjectRef(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(Behaviour::typeRecord) ? object : nullptr;
}

namespace ScriptAnimationEvent {

// Returns null when the event class is not known or the object cannot be created; the caller then
// refuses the argument.
ScriptObjectPtr Box(const AnimationEvent& event)
{
    using namespace ScriptAnimationEventField;
    ScriptClassPtr klass = AnimationScriptClassCache::Get().eventClass;
    if (klass == nullptr)
        return nullptr;
    ScriptObjectPtr boxed = ScriptObject::New(klass);
    if (boxed == nullptr)
        return nullptr;
    // The state wins over the second info block: with both set the source is 1, with only
    // firingInfo2 set it is 2, and with neither it is 0.
    const int32_t source = event.firingState != nullptr ? 1 : event.firingInfo2 != nullptr ? 2 : 0;
    StoreValue(boxed, klass, CurveFieldName::Time, event.time);
    StoreReference(boxed, klass, AnimationEventField::FunctionName, ScriptString::NewFromUtf8(event.functionName.c_str()));
    StoreReference(boxed, klass, "stringParameter", ScriptString::NewFromUtf8(event.stringParameter.c_str()));
    StoreReference(boxed, klass, AnimationEventField::ObjectReferenceParameter,
                   ScriptObject::GetOrCreateWrapper(event.objectReferenceParameter.Dereference()));
    StoreValue(boxed, klass, AnimationEventField::FloatParameter, event.floatParameter);
    StoreValue(boxed, klass, AnimationEventField::IntParameter, event.intParameter);
    StoreValue(boxed, klass, AnimationEventField::MessageOptions, event.messageOptions);
    StoreValue(boxed, klass, Source, source);
    // The state's wrapper comes with the legacy states, which hand it out themselves.
    StoreReference(boxed, klass, State, nullptr);
    // Without a firing state or info block these pointers are null, and the script sees zeroed
    // blocks.
    StoreBytes(boxed, klass, StateInformation, event.firingInfo, StateInformationSize);
    StoreBytes(boxed, klass, ClipInformation, event.firingInfo2, ClipInformationSize);
    return boxed;
}

// On a null object or unknown class the event keeps its old contents. Otherwise the fields read
// here are all overwritten, a missing number becoming 0, while the firing pointers are left
// untouched.
void FromScriptValue(ScriptObjectPtr boxed, AnimationEvent& event)
{
    ScriptClassPtr klass = AnimationScriptClassCache::Get().eventClass;
    if (boxed == nullptr || klass == nullptr)
        return;
    event.time = LoadValue<float>(boxed, klass, CurveFieldName::Time);
    const auto text = [&](const char* name) {
        return ScriptString::ToStdString(static_cast<ScriptStringPtr>(LoadReference(boxed, klass, name)));
    };
    const std::string functionName = text(AnimationEventField::FunctionName);
    const std::string stringParameter = text("stringParameter");
    event.functionName.assign(functionName.data(), functionName.size());
    event.stringParameter.assign(stringParameter.data(), stringParameter.size());
    event.objectReferenceParameter.instanceId =
        ScriptWrapper::InstanceId(LoadReference(boxed, klass, AnimationEventField::ObjectReferenceParameter));
    event.floatParameter = LoadValue<float>(boxed, klass, AnimationEventField::FloatParameter);
    event.intParameter = LoadValue<int32_t>(boxed, klass, AnimationEventField::IntParameter);
    event.messageOptions = LoadValue<int32_t>(boxed, klass, AnimationEventField::MessageOptions);
}

}  // namespace ScriptAnimationEvent

// Pushes at most one argument; false means the method's signature or the argument does not fit,
// and the method must not be invoked. The exact types are tried first, then engine objects, then
// enums.
bool PushAnimationEventArgument(ScriptInvocation& invocation, ScriptMethodPtr method, const AnimationEvent& event)
{
    const uint32_t parameterCount = ScriptMethod::ParameterCount(method);
    if (parameterCount == 0)
        return true;
    if (parameterCount > 1)
        return false;
    ScriptClassPtr parameter = ScriptType::Class(ScriptMethod::ParameterType(method, 0));
    // Past this point the parameter class is not null, so it cannot match an event class that is
    // itself still null.
    if (parameter == nullptr)
        return false;
    // Without a script core this stays null and the float, int and string cases are skipped.
    const CommonScriptClasses* common = nullptr;
    if (ScriptCore* core = ScriptCore::Get())
        common = &core->CommonClasses();
    if (common != nullptr && parameter == common->Float())
        return invocation.PushFloat(event.floatParameter) >= 0;
    if (common != nullptr && parameter == common->Int32())
        return invocation.PushInt(event.intParameter) >= 0;
    if (common != nullptr && parameter == common->String())
        return invocation.PushString(event.stringParameter.c_str()) != nullptr;
    if (parameter == AnimationScriptClassCache::Get().eventClass) {
        ScriptObjectPtr boxed = ScriptAnimationEvent::Box(event);
        if (boxed == nullptr)
            return false;
        return invocation.PushObject(boxed) >= 0;
    }
    ScriptClassPtr objectBase = ScriptCore::CoreClasses().EngineObjectBase();
    if (objectBase != nullptr && ScriptClass::IsSubclassOf(parameter, objectBase)) {
        NativeObject* object = event.objectReferenceParameter.Dereference();
        // An unset or destroyed reference is passed as null; with no object there is no class to
        // compare.
        if (object == nullptr)
            return invocation.PushObject(nullptr) >= 0;
        ScriptClassPtr objectClass = ScriptClassOfObject(*object);
        // The object must fit the declared parameter type. One that does not falls through to the
        // enum test and ends as a refused argument, so the handler never receives an object of the
        // wrong class.
        if (objectClass != nullptr && ScriptClass::IsSubclassOf(objectClass, parameter)) {
            // A behaviour is passed as its own script instance, other objects through their
            // wrapper.
            const Behaviour* behaviour = Behaviour::Cast(object);
            ScriptObjectPtr wrapper =
                behaviour != nullptr ? behaviour->Instance() : ScriptObject::GetOrCreateWrapper(object);
            return invocation.PushObject(wrapper) >= 0;
        }
    }
    // An enum parameter takes the event's int parameter as its value, with no check that the enum
    // defines it.
    if (ScriptClass::IsEnum(parameter))
        return invocation.PushInt(event.intParameter) >= 0;
    return false;
}

// False means there was no script instance or no method. A refused argument is reported and a
// thrown exception logged, yet both still return true.
bool InvokeAnimationEvent(AnimationEvent& event, AnimationState* state, Behaviour& behaviour, const void* info,
                          const void* info2, ScriptMethodHandle method)
{
    ScriptObjectPtr instance = behaviour.Instance();
    if (instance == nullptr || method.IsEmpty())
        return false;
    // Set before the argument is pushed, because Box derives the source and the info blocks from
    // them.
    event.firingState = state;
    event.firingInfo = info;
    event.firingInfo2 = info2;
    ScriptInvocation invocation;
    invocation.InitWithTarget(instance, method);
    invocation.context = behaviour.GetInstanceId();
    // The exception is taken from Invoke and logged below with the behaviour's id, so the
    // invocation must not log it as well.
    invocation.logExceptions = false;
    if (PushAnimationEventArgument(invocation, method.method, event)) {
        // The earlier flags are put back rather than cleared, so an event fired from inside a
        // handler leaves the outer handler's guard in place.
        const uint32_t previous = SetCallbackGuardFlags(EventCallbackGuard);
        ScriptObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        SetCallbackGuardFlags(previous);
        if (exception != nullptr)
            ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), behaviour.GetInstanceId(), nullptr);
    } else {
        ReportAt(FormatString("Animation event '%s' of script '%s' cannot take the event's argument: the method "
                              "needs no parameter or one of float, int, string, AnimationEvent, an object or an "
                              "enum",
                              event.functionName.c_str(), behaviour.ScriptClassName().c_str())
                     .c_str(),
                 ReportMode::Error, behaviour.GetInstanceId());
    }
    // The pointers are lent for this call only, while the event lives on; one left behind would
    // give a later Box a wrong source.
    event.firingState = nullptr;
    event.firingInfo = nullptr;
    event.firingInfo2 = nullptr;
    return true;
}

// True means the entity was active and its components were walked, not that a method was found or
// ran. A null receiver, or one whose entity is missing or inactive, gives false.
bool FireAnimationEventOnEntity(AnimationEvent& event, Component* receiver, AnimationState* state, const void* info,
                                const void* info2)
{
    Entity* entity = receiver != nullptr ? receiver->GetEntity() : nullptr;
    if (entity == nullptr || !entity->IsActive())
        return false;
    // Handlers may add or remove components: the count is read again after every call.
    for (uint32_t index = 0; index < entity->GetComponentCount(); ++index) {
        Behaviour* behaviour = Behaviour::Cast(entity->GetComponentAtIndex(index));
        if (behaviour == nullptr || behaviour->ScriptClass() == nullptr)
            continue;
        // The lookup is repeated for each behaviour because their classes differ, and the walk
        // goes on after a match: if two of three behaviours have the method, both are called, in
        // component order.
        const ScriptMethodHandle method = FindEventMethod(behaviour->ScriptClass(), event.functionName.c_str());
        if (!method.IsEmpty())
            InvokeAnimationEvent(event, state, *behaviour, info, info2, method);
    }
    return true;
}
