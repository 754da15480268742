// Engine.Core.EngineObject: what every engine object offers scripts: destruction (delayed or at
// once), cloning, the name, the seven script-visible handling flags, the text form, and whether
// an instance id still stands for an object. The destruction entries and the text form take
// the object as an argument and hand a null one on; the others raise null-reference.
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "scripting/behaviour.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_object.h"
#include "serialize/object_cloning.h"
#include "serialize/object_store.h"

namespace {

// The text of a null object.
constexpr const char* NullObjectText = "null";

NativeObject& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<NativeObject>(self); }

// Refused with a report while the engine is not playing; a null object is then nothing to do.
void Destroy(ScriptObjectPtr object, float delaySeconds)
{
    ScriptObject::Destroy(ObjectRef{ScriptWrapper::InstanceId(object)}, delaySeconds);
}

// The flag that would allow destroying assets is accepted and has no effect here.
void DestroyImmediate(ScriptObjectPtr object, int32_t)
{
    if (NativeObject* native = ScriptWrapper::NativeObjectOf(object))
        ScriptObject::DestroyChecked(native);
}

// "name (class)", the class being a script behaviour's script class.
ScriptStringPtr ToString(ScriptObjectPtr object)
{
    NativeObject* native = ScriptWrapper::NativeObjectOf(object);
    if (native == nullptr)
        return ScriptString::NewFromUtf8(NullObjectText);
    CoreString className;
    if (native->IsDerivedFrom(Behaviour::typeRecord))
        className = static_cast<Behaviour*>(native)->ScriptClassName();
    if (className.empty())
        className = native->GetTypeRecord()->name;
    CoreString text(native->GetName());
    text += " (";
    text += className;
    text += ")";
    return ScriptString::NewFromUtf8(text.c_str());
}

ScriptObjectPtr Instantiate(ScriptObjectPtr source)
{
    return Binding::WrapperOf(InstantiateObject(&Self(source)));
}

// The parent is tested before the source.
ScriptObjectPtr InstantiateWithParent(ScriptObjectPtr source, ScriptObjectPtr parent, int32_t keepWorldPose)
{
    Transform& under = Binding::ThisOrThrow<Transform>(parent);
    NativeObject& original = Self(source);
    return Binding::WrapperOf(InstantiateObjectUnder(&original, &under, Binding::ToBool(keepWorldPose) ? 1u : 0u));
}

ScriptObjectPtr InstantiateAt(ScriptObjectPtr source, const Vector3f* position, const Quaternionf* rotation)
{
    return Binding::WrapperOf(InstantiateObjectAt(&Self(source), nullptr, *position, *rotation));
}

ScriptObjectPtr InstantiateAtWithParent(ScriptObjectPtr source, ScriptObjectPtr parent, const Vector3f* position,
                                        const Quaternionf* rotation)
{
    Transform& under = Binding::ThisOrThrow<Transform>(parent);
    NativeObject& original = Self(source);
    return Binding::WrapperOf(InstantiateObjectAt(&original, &under, *position, *rotation));
}

ScriptStringPtr GetName(ScriptObjectPtr self) { return ScriptString::NewFromUtf8(Self(self).GetName()); }

void SetName(ScriptObjectPtr self, ScriptStringArg name)
{
    NativeObject& native = Self(self);
    const CoreString text(name.ToStdString().c_str());
    native.SetName(text.c_str());
}

int32_t GetHideFlags(ScriptObjectPtr self) { return static_cast<int32_t>(Self(self).GetHandlingFlags()); }

void SetHideFlags(ScriptObjectPtr self, int32_t flags)
{
    Self(self).SetHandlingFlags(static_cast<uint32_t>(flags));
}

// An object of an opened file that is not loaded yet counts; the test never loads it.
int32_t DoesObjectWithInstanceIdExist(int32_t instanceId)
{
    if (instanceId == 0)
        return false;
    {
        ObjectLockScope lock;
        const InstanceIdMap* map = InstanceIdMap::Get();
        if (map != nullptr && map->Find(instanceId) != nullptr)
            return true;
    }
    ObjectStore* store = ObjectStore::Get();
    return store != nullptr && store->CanReload(instanceId);
}

#define OBJECT_CALL(function) BindNativeCall<&function>("Engine.Core.EngineObject::" #function)

const NativeCallBinding Calls[] = {
    OBJECT_CALL(Destroy),
    OBJECT_CALL(DestroyImmediate),
    OBJECT_CALL(ToString),
    OBJECT_CALL(Instantiate),
    OBJECT_CALL(InstantiateWithParent),
    OBJECT_CALL(InstantiateAt),
    OBJECT_CALL(InstantiateAtWithParent),
    OBJECT_CALL(GetName),
    OBJECT_CALL(SetName),
    OBJECT_CALL(GetHideFlags),
    OBJECT_CALL(SetHideFlags),
    OBJECT_CALL(DoesObjectWithInstanceIdExist),
    NativeCallBinding::EndMark(),
};

#undef OBJECT_CALL

}  // namespace

void ObjectBindings::Register() { RegisterNativeCallTable(Calls); }
