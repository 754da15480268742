#include "scripting/behaviour_object_slots.h"

#include "core/containers/dynamic_array.h"
#include "core/services/slot_install_registry.h"
#include "core/threads/thread_identity.h"
#include "files/assets/archive_script_slots.h"
#include "objects/component.h"
#include "objects/object_ref.h"
#include "objects/script_bridge_object_slots.h"
#include "scripting/behaviour.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_class_info.h"
#include "scripting/script_core.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "serialize/object_cloning_slots.h"
#include "serialize/object_store_script_slots.h"

namespace {

// The core script assembly's class query and the attribute of single-instance classes.
constexpr const char* EngineNamespace = "Engine.Core";
constexpr const char* ClassQueryClassName = "ClassQuery";
constexpr const char* RequiredComponentsMethodName = "RequiredComponents";
constexpr const char* SingleInstanceAttributeName = "SingleInstanceAttribute";

// The landed adding reader's codes (objects/component_adding.cpp) beside the class statuses.
constexpr int32_t ValidCode = 0;
constexpr int32_t NotBehaviourCode = -1;
constexpr int32_t MissingClassCode = -7;

ScriptImagePtr EngineCoreImage()
{
    const ScriptCore* core = ScriptCore::Get();
    if (core == nullptr || core->Images().size() <= static_cast<size_t>(ScriptCore::CoreAssemblyIndex))
        return nullptr;
    return core->Images()[ScriptCore::CoreAssemblyIndex];
}

ScriptClassPtr EngineCoreClass(const char* name)
{
    const ScriptImagePtr image = EngineCoreImage();
    return image != nullptr ? ScriptImage::FindClass(image, EngineNamespace, name) : nullptr;
}

// ---- Script assets ---------------------------------------------------------------------------

void* FindScriptAssetOfClass(void* scriptClass)
{
    const ScriptCore* core = ScriptCore::Get();
    if (core == nullptr || scriptClass == nullptr)
        return nullptr;
    return core->GetScriptAssets().FindByClass(static_cast<ScriptClassPtr>(scriptClass));
}

void* FindScriptClassByName(const char* name)
{
    const ScriptCore* core = ScriptCore::Get();
    if (core == nullptr || name == nullptr)
        return nullptr;
    const ScriptAsset* asset = core->GetScriptAssets().FindByClassName(name);
    return asset != nullptr ? asset->Class() : nullptr;
}

// An asset without class info (status -1) has no class to add either: it reads as missing,
// not as the reader's "not a behaviour" (-1).
int32_t ValidateScriptAsset(void* scriptAsset, bool& classMissing)
{
    classMissing = false;
    if (scriptAsset == nullptr) {
        classMissing = true;
        return MissingClassCode;
    }
    const int32_t status = static_cast<const ScriptAsset*>(scriptAsset)->ClassStatus();
    switch (status) {
    case ScriptClassStatus::Behaviour:
        return ValidCode;
    case ScriptClassStatus::NoBase:
        return NotBehaviourCode;
    case ScriptClassStatus::MessageOnly3:
    case ScriptClassStatus::Abstract:
    case ScriptClassStatus::MessageOnly5:
    case ScriptClassStatus::Refused:
        return status;
    case ScriptClassStatus::NoClass:
    case ScriptClassStatus::NotComputed:
        classMissing = true;
        return MissingClassCode;
    default:
        // Statuses 1 and 2 are usable classes but not components: any other non-zero code.
        return status;
    }
}

// An asset made for a class at run time has no name of its own: its class name stands in.
const char* ScriptAssetName(void* scriptAsset)
{
    if (scriptAsset == nullptr)
        return "";
    const ScriptAsset* asset = static_cast<const ScriptAsset*>(scriptAsset);
    const char* name = asset->GetName();
    return name != nullptr && name[0] != '\0' ? name : asset->ClassName().c_str();
}

// ---- Class attributes ------------------------------------------------------------------------

// What the class query raises is logged; the class then requires nothing.
void RequiredTypes(void* scriptClass, DynamicArray<void*>& out)
{
    const ScriptClassPtr query = EngineCoreClass(ClassQueryClassName);
    if (query == nullptr || scriptClass == nullptr)
        return;
    const ScriptMethodHandle method =
        ScriptClass::FindMethod(query, RequiredComponentsMethodName, 1, ScriptMethodFilter::StaticOnly);
    const ScriptObjectPtr typeObject = ScriptClass::TypeObject(static_cast<ScriptClassPtr>(scriptClass));
    if (method.IsEmpty() || typeObject == nullptr)
        return;
    ScriptInvocation invocation(method);
    invocation.PushCheckedObject(typeObject);
    ScriptObjectPtr exception = nullptr;
    const ScriptArrayPtr types = static_cast<ScriptArrayPtr>(invocation.Invoke(&exception));
    if (types == nullptr || exception != nullptr)
        return;
    const uint32_t count = ScriptArray::Length(types);
    for (uint32_t index = 0; index < count; ++index) {
        const ScriptObjectPtr type = ScriptArray::GetRef(types, index);
        out.PushBack(type != nullptr ? ScriptClass::FromTypeObject(type) : nullptr);
    }
}

void* DisallowMultipleClass(void* scriptClass)
{
    const ScriptClassPtr attribute = EngineCoreClass(SingleInstanceAttributeName);
    if (attribute == nullptr)
        return nullptr;
    for (ScriptClassPtr klass = static_cast<ScriptClassPtr>(scriptClass); klass != nullptr;
         klass = ScriptClass::Parent(klass)) {
        if (ScriptClass::HasAttribute(klass, attribute))
            return klass;
    }
    return nullptr;
}

// ---- Behaviours -----------------------------------------------------------------------------

void AttachScript(Component* component, void* scriptAsset, void* scriptClass)
{
    Behaviour* behaviour = Behaviour::Cast(component);
    if (behaviour == nullptr)
        return;
    if (scriptAsset != nullptr)
        behaviour->UpdateScriptState(ObjectRef{static_cast<NativeObject*>(scriptAsset)->GetInstanceId()}, nullptr);
    else
        behaviour->SetScriptFromClass(static_cast<ScriptClassPtr>(scriptClass), nullptr);
}

bool IsBehaviourBeingDestroyed(const Component* component)
{
    const Behaviour* behaviour = Behaviour::Cast(component);
    return behaviour != nullptr && behaviour->IsDestroyCalled();
}

// The behaviour's one further script object is its managed instance.
void LivenessWalkFromBehaviour(void* walk, Component* component, void (*markById)(int32_t, void*), void* markData)
{
    Behaviour* behaviour = Behaviour::Cast(component);
    if (behaviour == nullptr)
        return;
    const int32_t scriptId = behaviour->ScriptReference().instanceId;
    if (scriptId != 0 && markById != nullptr)
        markById(scriptId, markData);
    if (const ScriptObjectPtr instance = behaviour->Instance()) {
        ScriptWalkPtr handle = static_cast<ScriptWalkPtr>(walk);
        ScriptApi::WalkAddObject(instance, handle);
        ScriptApi::RunWalk(handle);
    }
}

void BeforeUnload(Component* component)
{
    if (Behaviour* behaviour = Behaviour::Cast(component))
        behaviour->CallDisableBeforeUnload();
}

// The store calls this while producing the behaviour, before its read. Without the asset
// and its class there is nothing to bind: the reference is left for the read, which binds
// it then (storing it here would make the read's rebind a no-op and leave the behaviour
// without its script). A loading thread that meets the asset before its class is resolved
// keeps only the reference, which the load completion binds: class infos are made on the
// main thread.
void SetScript(NativeObject* object, int32_t scriptInstanceId, void* scriptClass, NativeObject* asset)
{
    Behaviour* behaviour = Behaviour::Cast(object);
    if (behaviour == nullptr || (asset == nullptr && scriptClass == nullptr))
        return;
    ScriptAsset* scriptAsset =
        asset != nullptr && asset->IsDerivedFrom(ScriptAsset::typeRecord) ? static_cast<ScriptAsset*>(asset) : nullptr;
    behaviour->SetScriptReference(ObjectRef{scriptInstanceId});
    const bool classKnown = scriptClass != nullptr || (scriptAsset != nullptr && scriptAsset->Class() != nullptr);
    if (!classKnown && !CurrentThreadIsMainThread())
        return;
    behaviour->SetScriptClass(static_cast<ScriptClassPtr>(scriptClass), nullptr, scriptAsset);
}

void SetUpScriptBehaviourClone(Component* clone, const Component* source)
{
    Behaviour* target = Behaviour::Cast(clone);
    const Behaviour* from = Behaviour::Cast(source);
    if (target != nullptr && from != nullptr)
        target->CopyScriptFrom(*from);
}

// ---- Wrappers -------------------------------------------------------------------------------

// The wrapper's native pointer is the object base's first field, whose offset only the loaded
// core assembly gives: until it is set no wrapper can be bound, and every behaviour would read
// as destroyed by its script. A class cache, so that every load of the core assembly sets it.
constexpr const char* NativePointerFieldName = "nativePointer";

void BindWrapperNativePointerOffset()
{
    const ScriptClassPtr base = EngineCoreClass(CoreScriptClasses::EngineObjectBaseName);
    const ScriptFieldPtr field = base != nullptr ? ScriptClass::FieldByName(base, NativePointerFieldName) : nullptr;
    if (field != nullptr && ScriptField::Offset(field) != GetScriptObjectLayout().wrapperNativePointerOffset)
        SetScriptWrapperNativePointerOffset(ScriptField::Offset(field));
}

// The offset stays across a reload: the next load sets it again.
void KeepWrapperNativePointerOffset()
{
}

void* GetOrCreateWrapperLocked(NativeObject& object)
{
    return ScriptObject::GetOrCreateWrapper(&object);
}

// The script class a script asset describes.
void* ScriptAssetClass(NativeObject* asset)
{
    if (asset == nullptr || !asset->IsDerivedFrom(ScriptAsset::typeRecord))
        return nullptr;
    return static_cast<ScriptAsset*>(asset)->Class();
}

// ---- The records the behaviour services own ----

void FindEmptyScriptBehaviourObjectSlots(EmptySlotList& list)
{
    const ScriptBehaviourObjectSlots& objects = GetScriptBehaviourObjectSlots();
    list.Expect(objects.FindScriptAssetOfClass, "FindScriptAssetOfClass");
    list.Expect(objects.FindScriptClassByName, "FindScriptClassByName");
    list.Expect(objects.ValidateScriptAsset, "ValidateScriptAsset");
    list.Expect(objects.ScriptAssetName, "ScriptAssetName");
    list.Expect(objects.RequiredTypes, "RequiredTypes");
    list.Expect(objects.DisallowMultipleClass, "DisallowMultipleClass");
    list.Expect(objects.AttachScript, "AttachScript");
    list.Expect(objects.IsBehaviourBeingDestroyed, "IsBehaviourBeingDestroyed");
    list.Expect(objects.LivenessWalkFromBehaviour, "LivenessWalkFromBehaviour");
    list.Expect(objects.BeforeUnload, "BeforeUnload");
}

void FindEmptyObjectStoreScriptSlots(EmptySlotList& list)
{
    const ObjectStoreScriptSlots& store = GetObjectStoreScriptSlots();
    list.Expect(store.ScriptAssetClass, "ScriptAssetClass");
    list.Expect(store.SetScript, "SetScript");
}

void FindEmptyArchiveScriptSlots(EmptySlotList& list)
{
    list.Expect(GetArchiveScriptSlots().GetOrCreateWrapperLocked, "GetOrCreateWrapperLocked");
}

void FindEmptyObjectCloningSlots(EmptySlotList& list)
{
    list.Expect(GetObjectCloningSlots().SetUpScriptBehaviourClone, "SetUpScriptBehaviourClone");
}

// Installed together by InstallBehaviourObjectSlots, in this order; each one's Uninstall
// empties all four.
const SlotRecordOwner behaviourOwners[] = {
    {"ScriptBehaviourObjectSlots", "scripting", &UninstallBehaviourObjectSlots, &FindEmptyScriptBehaviourObjectSlots},
    {"ObjectStoreScriptSlots", "scripting", &UninstallBehaviourObjectSlots, &FindEmptyObjectStoreScriptSlots},
    {"ArchiveScriptSlots", "scripting", &UninstallBehaviourObjectSlots, &FindEmptyArchiveScriptSlots},
    {"ObjectCloningSlots", "scripting", &UninstallBehaviourObjectSlots, &FindEmptyObjectCloningSlots},
};

}  // namespace

void InstallBehaviourObjectSlots()
{
    bool recorded = true;
    for (const SlotRecordOwner& owner : behaviourOwners)
        recorded = RecordSlotInstall(owner) && recorded;
    if (!recorded)
        return;
    ScriptClassCache::BuildList().Unregister(&BindWrapperNativePointerOffset);
    ScriptClassCache::DropList().Unregister(&KeepWrapperNativePointerOffset);
    ScriptClassCache::Register(&BindWrapperNativePointerOffset, &KeepWrapperNativePointerOffset);
    ScriptBehaviourObjectSlots& objects = GetScriptBehaviourObjectSlots();
    objects.FindScriptAssetOfClass = &FindScriptAssetOfClass;
    objects.FindScriptClassByName = &FindScriptClassByName;
    objects.ValidateScriptAsset = &ValidateScriptAsset;
    objects.ScriptAssetName = &ScriptAssetName;
    objects.RequiredTypes = &RequiredTypes;
    objects.DisallowMultipleClass = &DisallowMultipleClass;
    objects.AttachScript = &AttachScript;
    objects.IsBehaviourBeingDestroyed = &IsBehaviourBeingDestroyed;
    objects.LivenessWalkFromBehaviour = &LivenessWalkFromBehaviour;
    objects.BeforeUnload = &BeforeUnload;
    GetObjectStoreScriptSlots().ScriptAssetClass = &ScriptAssetClass;
    GetObjectStoreScriptSlots().SetScript = &SetScript;
    GetArchiveScriptSlots().GetOrCreateWrapperLocked = &GetOrCreateWrapperLocked;
    GetObjectCloningSlots().SetUpScriptBehaviourClone = &SetUpScriptBehaviourClone;
}

void UninstallBehaviourObjectSlots()
{
    ScriptClassCache::BuildList().Unregister(&BindWrapperNativePointerOffset);
    ScriptClassCache::DropList().Unregister(&KeepWrapperNativePointerOffset);
    ScriptBehaviourObjectSlots& objects = GetScriptBehaviourObjectSlots();
    objects.FindScriptAssetOfClass = nullptr;
    objects.FindScriptClassByName = nullptr;
    objects.ValidateScriptAsset = nullptr;
    objects.ScriptAssetName = nullptr;
    objects.RequiredTypes = nullptr;
    objects.DisallowMultipleClass = nullptr;
    objects.AttachScript = nullptr;
    objects.IsBehaviourBeingDestroyed = nullptr;
    objects.LivenessWalkFromBehaviour = nullptr;
    objects.BeforeUnload = nullptr;
    GetObjectStoreScriptSlots() = ObjectStoreScriptSlots{};
    GetArchiveScriptSlots().GetOrCreateWrapperLocked = nullptr;
    GetObjectCloningSlots().SetUpScriptBehaviourClone = nullptr;
    for (const SlotRecordOwner& owner : behaviourOwners)
        RecordSlotUninstall(owner);
}
