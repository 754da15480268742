/*
 * Ties a native component to an instance of a script class and drives that instance through the
 * component's life. A new script reference or class ends in SetScriptClass, which drops the former
 * state, takes a class info record and binds or constructs the instance; the record's method table
 * then answers the slot lookups. Adding to the manager links the update nodes, wakes the script
 * once and enables it, and removal undoes the links and disables it. Script code can cut the tie
 * between instance and component, so many paths test InstanceKeepsNative after calling it.
 * Messages, GUI, image effects and audio filters find their methods through the same slots.
 */
#include "scripting/behaviour.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/services/physics2d_interface.h"
#include "core/services/physics3d_module_interface.h"
#include "core/startup/global_run_flag.h"
#include "core/text/format_string.h"
#include "core/threads/thread_identity.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/instance_id_map.h"
#include "objects/message_table.h"
#include "objects/non_object_types.h"
#include "objects/native_class_registration.h"
#include "platform/script_runtime/script_object_layout.h"
#include "scripting/behaviour_gui_state.h"
#include "scripting/core_script_classes.h"
#include "scripting/render_behaviour_slots.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_class_info.h"
#include "scripting/script_class_query.h"
#include "scripting/script_core.h"
#include "scripting/script_coroutine.h"
#include "scripting/script_enabled_binding.h"
#include "scripting/script_exception.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "serialize/transfer_rename.h"

namespace {

// Element type codes of the runtime's signatures.
namespace TypeCode {
constexpr int32_t Boolean = 2;
constexpr int32_t Int32 = 8;
// Closes the range that CallWithArgument treats as plain numbers, codes 2 to 13. It equals Double
// on purpose of that range test; ConvertNumber itself handles only Int32, Float and Double.
constexpr int32_t LastNumber = 13;
constexpr int32_t Float = 12;
constexpr int32_t Double = 13;
constexpr int32_t String = 14;
constexpr int32_t ValueType = 17;
constexpr int32_t Class = 18;
constexpr int32_t Object = 28;
}  // namespace TypeCode

// The non-object payload types of the physics events (objects/non_object_types.h).
constexpr int32_t Collision3DPayloadId = 100003;
constexpr int32_t ControllerHitPayloadId = 100005;
constexpr int32_t Collision2DPayloadId = 100004;

// The memory label of the GUI control record and its entries.
constexpr MemoryLabel GuiStateLabel = Label68;

constexpr const char* NoNameText = "<unnamed>";

// Non-null only while SetScriptClass has the runtime construct an instance, so code reached from
// the constructor can find the behaviour it belongs to.
Behaviour* objectUnderConstruction = nullptr;

void ReportFor(const CoreString& text, uint32_t mode, const NativeObject* context)
{
    Report(text.c_str(), 0, __FILE__, __LINE__, mode, NativeObject::InstanceIdOrZero(context), 0, 0);
}

// A usable status other than the behaviour's: a class of the second script base.
bool IsSecondBaseStatus(int32_t status)
{
    return ScriptClassInfo::IsValidStatus(status) && status != ScriptClassStatus::Behaviour;
}

// Turns a null class and a null name into an empty text, so the result can go straight into a %s
// of a report.
const char* ClassNameOrEmpty(ScriptClassPtr klass)
{
    const char* text = klass != nullptr ? ScriptClass::Name(klass) : nullptr;
    return text != nullptr ? text : "";
}

// The runtime's element type code of the object's class; -1 for null.
int32_t TypeCodeOf(ScriptObjectPtr object)
{
    if (object == nullptr)
        return -1;
    const ScriptClassPtr klass = ScriptObject::Class(object);
    return klass != nullptr ? ScriptType::Code(ScriptClass::Type(klass)) : -1;
}

// The address lies inside the managed object, at an offset the runtime's layout gives. It is
// meaningful only for a boxed value, and writing through it changes that box.
char* BoxedValueAddress(ScriptObjectPtr boxed)
{
    return reinterpret_cast<char*>(boxed) + GetScriptObjectLayout().boxedValueOffset;
}


// Null without an entity and also when the camera slot is not filled, so callers treat both as
// having no camera to attach an image effect to.
void* CameraOf(Entity* entity)
{
    RenderBehaviourSlots& slots = GetRenderBehaviourSlots();
    return entity != nullptr && slots.CameraOfEntity != nullptr ? slots.CameraOfEntity(entity) : nullptr;
}

void UnlinkNode(UpdateListNode& node)
{
    BehaviourUpdateList::Remove(&node);
}

ScriptAsset* AsScriptAsset(NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(ScriptAsset::typeRecord) ? static_cast<ScriptAsset*>(object)
                                                                                : nullptr;
}

// Runs read on the script asset of the id while the global object lock keeps it alive; false
// when the id names no live script asset. Nothing is loaded.
template <class Read>
bool ReadLiveScriptAsset(int32_t instanceId, Read read)
{
    if (instanceId == 0)
        return false;
    ObjectLockScope lock;
    const InstanceIdMap* map = InstanceIdMap::Get();
    const ScriptAsset* asset = AsScriptAsset(map != nullptr ? map->Find(instanceId) : nullptr);
    if (asset == nullptr)
        return false;
    read(*asset);
    return true;
}

}  // namespace

// ===== Registration ======================================================================

namespace {

void InitialiseBehaviourClass()
{
    MessageTable::Get().RegisterDefaultHandler(Behaviour::typeRecord, &Behaviour::DeliverMessage,
                                               &Behaviour::HandlesMessage);
    TransferRename::RegisterRenamedField(Behaviour::ClassName, Behaviour::FormerScriptFieldName,
                                         Behaviour::ScriptFieldName);
    TransferRename::RegisterRenamedField(Behaviour::SecondTypeName, Behaviour::FormerNameFieldName,
                                         Behaviour::NameFieldName);

    // ---- The animatable enabled state ----
    ScriptBehaviourEnabledBinding::Register();
}

void CleanupBehaviourClass()
{
    // ---- The animatable enabled state ----
    ScriptBehaviourEnabledBinding::Release();
}

}  // namespace

void Behaviour::RegisterClass()
{
    RegisterNativeClass<Behaviour, EnabledComponent>(
        ClassName, {.flags = ClassFlags, .initialise = &InitialiseBehaviourClass, .cleanup = &CleanupBehaviourClass});
}

Behaviour::Behaviour(MemoryLabel label, CreateMode mode)
    : EnabledComponent(label, mode),
      updateNode(this),
      fixedUpdateNode(this),
      lateUpdateNode(this),
      guiNode(this),
      renderCallbackNode(this)
{
}

Behaviour::~Behaviour()
{
    if (coroutines != nullptr)
        StopAllCoroutines();
    // The list nodes are members of this object: one still linked after the destructor would leave
    // its list pointing into freed memory.
    UnlinkAll();
    DeleteLabelled(guiState, GuiStateLabel);
    guiState = nullptr;
    // The object system destroys without WillDestroy on some paths: never leak the reference.
    DropScriptState();
    DropKeptScriptFields();
}

Behaviour* Behaviour::Cast(NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<Behaviour*>(object) : nullptr;
}

const Behaviour* Behaviour::Cast(const NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(typeRecord) ? static_cast<const Behaviour*>(object) : nullptr;
}

Behaviour* Behaviour::ObjectUnderConstruction()
{
    return objectUnderConstruction;
}

// ===== The script ========================================================================

int32_t Behaviour::ExecutionOrder() const
{
    return classInfo != nullptr ? classInfo->executionOrder : 0;
}

ScriptClassPtr Behaviour::ScriptClass() const
{
    return classInfo != nullptr ? classInfo->klass : nullptr;
}

int32_t Behaviour::ClassStatus() const
{
    return classInfo != nullptr ? classInfo->status : ScriptClassStatus::NotComputed;
}

bool Behaviour::IsSecondKind() const
{
    return IsSecondBaseStatus(ClassStatus());
}

ScriptObjectPtr Behaviour::ClassObjectQuery(ScriptClassPtr klass)
{
    const ScriptClassQuery* query = ScriptClassQuery::Get();
    if (klass == nullptr || query == nullptr)
        return nullptr;
    return query->ObjectQuery(klass);
}

// The live script asset is asked first, because it can name its class even when this behaviour
// holds no class info. The class itself answers for behaviours that were set up from a class
// without an asset.
CoreString Behaviour::ScriptClassName() const
{
    CoreString text;
    if (ReadLiveScriptAsset(script.instanceId, [&text](const ScriptAsset& asset) { text = asset.ClassName(); }))
        return text;
    return CoreString(ClassNameOrEmpty(ScriptClass()));
}

CoreString Behaviour::FullScriptClassName() const
{
    CoreString text;
    if (ReadLiveScriptAsset(script.instanceId, [&text](const ScriptAsset& asset) { text = asset.FullClassName(); }))
        return text;
    return FullClassName(ScriptClass());
}

// Namespace Game and class Door give "Game.Door"; without a namespace the result is "Door", and a
// null class gives an empty text.
CoreString Behaviour::FullClassName(ScriptClassPtr klass)
{
    if (klass == nullptr)
        return CoreString();
    // The leading :: is needed: inside this class the plain name ScriptClass finds the member
    // function, not the runtime's class functions.
    const char* nameSpace = ::ScriptClass::Namespace(klass);
    CoreString full;
    if (nameSpace != nullptr && nameSpace[0] != '\0') {
        full = nameSpace;
        full += '.';
    }
    full += ClassNameOrEmpty(klass);
    return full;
}

void Behaviour::DropScriptState()
{
    // The audio filter stops calling into the instance and methods that go here; adding the
    // behaviour to its manager again switches it on with the new ones.
    if (AudioModuleInterface* audio = GetAudioModuleInterface(); audio != nullptr && audioKey != 0)
        audio->SetFilterBypass(audioKey, AudioModuleInterface::FilterBypass);
    if (GetScriptWrapper() != nullptr)
        SetScriptWrapper(nullptr);
    // A stored direct call holds the instance and a method entry, and the methods pointer refers
    // to the class info's own array. All of them must be gone before the record is released below.
    ClearDirectListCalls();
    methods = nullptr;
    methodCount = 0;
    // The member is emptied before the release, so anything the release reaches finds a behaviour
    // without class info and cannot release the record a second time.
    ScriptClassInfo* info = classInfo;
    classInfo = nullptr;
    if (info != nullptr)
        info->Release();
}

void Behaviour::ReleaseScript()
{
    DropScriptState();
}

// Silent while the behaviour has a class or the global flag is off. The report names the entity,
// or the behaviour's own name when it has no entity; a null or empty name becomes the placeholder
// text.
void Behaviour::WarnMissingScript() const
{
    if (ScriptClass() != nullptr || !GetGlobalFlag())
        return;
    const char* owner = GetEntity() != nullptr ? GetEntity()->GetName() : name.c_str();
    if (owner == nullptr || owner[0] == '\0')
        owner = NoNameText;
    ReportFor(FormatString("The script behaviour on '%s' has no script, or its script cannot be loaded", owner),
              ReportMode::Warning, this);
}

// Decides by kind of class. A reference that resolves to no script asset is accepted. Without an
// entity, a behaviour of the second kind refuses only classes with the Behaviour status, and one
// that has no class info yet accepts everything. In the remaining cases, which include every
// behaviour on an entity, classes of the second base are refused.
bool Behaviour::CanTakeScript(ObjectRef newScript) const
{
    const ScriptAsset* newAsset = AsScriptAsset(newScript.Dereference());
    if (newAsset == nullptr)
        return true;
    const int32_t newStatus = newAsset->ClassStatus();
    if (GetEntity() == nullptr) {
        if (classInfo != nullptr && IsSecondKind())
            return newStatus != ScriptClassStatus::Behaviour;
        if (classInfo == nullptr)
            return true;
    }
    // Classes of the second script base cannot sit on an entity.
    return !IsSecondBaseStatus(newStatus);
}

void Behaviour::UpdateScriptState(ObjectRef newScript, ScriptObjectPtr bindObject)
{
    // An unchanged reference keeps the instance and its state; only the missing script is
    // reported. Callers that need a rebind for the same id, such as BindScriptOfLoadedAsset,
    // change the member first to get past this test.
    if (newScript.instanceId == script.instanceId) {
        WarnMissingScript();
        return;
    }
    if (CanTakeScript(newScript)) {
        script = newScript;
    } else {
        if (ScriptAsset* refused = AsScriptAsset(newScript.Dereference()))
            refused->ReleaseClassInfo();
        // A refused script leaves no reference behind, so the steps below go on with a null asset
        // and a null class.
        script = ObjectRef{};
    }
    ScriptAsset* asset = AsScriptAsset(script.Dereference());
    const ScriptClassPtr klass = asset != nullptr ? asset->Class() : nullptr;
    const bool wasAdded = IsAddedToManager();
    // Removal must come while the old class is still bound, because it calls the old instance's
    // disable methods and looks up the old slots. Adding again afterwards registers the behaviour
    // by the new method table.
    if (wasAdded)
        RemoveFromManager();
    SetScriptClass(klass, bindObject, asset);
    if (wasAdded)
        AddToManager();
}

void Behaviour::SetScriptClass(ScriptClassPtr klass, ScriptObjectPtr bindObject, ScriptAsset* asset)
{
    // The handlers change with the class: the entity's message interest follows on every way out.
    struct InterestRefresh {
        Behaviour& owner;
        ~InterestRefresh()
        {
            if (Entity* entity = owner.GetEntity())
                entity->RefreshComponentFlags();
        }
    } refresh{*this};
    DropScriptState();
    // The asset's class wins over klass, so a caller that passes an asset must make sure that both
    // agree; the execution order is known only through the asset.
    const ScriptClassPtr infoClass = asset != nullptr ? asset->Class() : klass;
    const int32_t order = asset != nullptr ? asset->ExecutionOrder() : 0;
    ScriptClassInfo* info = ScriptClassInfo::GetOrCreate(infoClass, 0, this, order);
    if (info == nullptr)
        return;
    // GetOrCreate hands over a registered record without a reference of ours, a new one with
    // its creation reference: the registry takes that one over through Acquire.
    info->Acquire();
    // Stored before the checks below, so a class that cannot be used still leaves its record here
    // and ClassStatus can tell the reason.
    classInfo = info;

    const int32_t status = info->status;
    const bool valid = ScriptClassInfo::IsValidStatus(status);
    if (GetGlobalFlag() && !valid) {
        const CoreString full = FullScriptClassName();
        ReportFor(ScriptClassInfo::StatusMessage(status, full.c_str()), ReportMode::Warning, this);
    }
    // The behaviour then has class info but neither a method table nor an instance: slot lookups
    // find nothing and AddToManager returns at once. A usable class of the second base ends the
    // same way on an entity.
    if (!valid || (status != ScriptClassStatus::Behaviour && GetEntity() != nullptr))
        return;

    // Borrowed from the record, not copied. The pointer stays good only as long as the reference
    // acquired above is held, which is why the places that release the record clear it as well.
    methods = info->methods.Data();
    methodCount = static_cast<int32_t>(info->methods.Size());
    // The script object already exists, as when script code made it, so it is bound to this
    // behaviour and no constructor is run from here.
    if (bindObject != nullptr) {
        ScriptObject::GetOrCreateWrapperLocked(bindObject, this);
        return;
    }
    // A script constructor can lead to another behaviour being set up. Putting the former marker
    // back, instead of null, lets the outer construction go on with its own behaviour as the
    // current one.
    Behaviour* formerMarker = objectUnderConstruction;
    objectUnderConstruction = this;
    ScriptObjectPtr exception = nullptr;
    const ScriptObjectPtr instance = ScriptObject::NewBoundConstructed(info->klass, this, &exception);
    objectUnderConstruction = formerMarker;
    // An exception in the constructor is logged but does not end the binding by itself; whether an
    // instance came out of the call is tested separately.
    if (exception != nullptr)
        ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), GetInstanceId(), nullptr);
    if (instance == nullptr && GetGlobalFlag()) {
        const CoreString full = FullScriptClassName();
        ReportFor(FormatString("The script behaviour could not make an instance of '%s'", full.c_str()),
                  ReportMode::Warning, this);
    }
}

// Returns an asset only if its status is usable and its class is resolved. Each way of failing
// gives one error report and null; an asset that was found but has no class yet is reported like
// one that was not found.
ScriptAsset* Behaviour::FindScriptAssetForClass(ScriptClassPtr klass)
{
    if (klass == nullptr) {
        ReportAt("A script asset was asked for a null script class", ReportMode::Error);
        return nullptr;
    }
    ScriptCore* core = ScriptCore::Get();
    ScriptAsset* asset = core != nullptr ? core->GetScriptAssets().FindByClass(klass) : nullptr;
    if (asset != nullptr && !ScriptClassInfo::IsValidStatus(asset->ClassStatus())) {
        ReportAt(FormatString("The script class '%s' cannot be used", ClassNameOrEmpty(klass)).c_str(),
                 ReportMode::Error);
        return nullptr;
    }
    if (asset != nullptr && asset->Class() != nullptr)
        return asset;
    ReportAt(FormatString("No script asset holds the script class '%s'", ClassNameOrEmpty(klass)).c_str(),
             ReportMode::Error);
    return nullptr;
}

void Behaviour::SetScriptFromClass(ScriptClassPtr klass, ScriptObjectPtr bindObject)
{
    if (klass == nullptr) {
        WarnMissingScript();
        return;
    }
    ScriptCore* core = ScriptCore::Get();
    // With an asset for the class the change goes by reference, so the script member, the refusal
    // rules and the class stay in step. Only a class without an asset is set directly below.
    if (ScriptAsset* asset = core != nullptr ? core->GetScriptAssets().FindByClass(klass) : nullptr) {
        UpdateScriptState(ObjectRef{asset->GetInstanceId()}, bindObject);
        return;
    }
    ScriptAsset* current = AsScriptAsset(script.Dereference());
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    // The current asset is passed on only when it holds this very class. SetScriptClass prefers
    // the asset's class, so handing over another asset would bind that asset's class in place of
    // klass.
    SetScriptClass(klass, bindObject, current != nullptr && current->Class() == klass ? current : nullptr);
    if (wasAdded)
        AddToManager();
}

void Behaviour::CopyScriptFrom(const Behaviour& source)
{
    // A reference that resolves is copied as a reference. Otherwise the source's class is used,
    // and if that is null too, the call only warns and leaves this behaviour's script as it was.
    if (source.script.instanceId != 0 && source.script.Dereference() != nullptr)
        UpdateScriptState(source.script, nullptr);
    else
        SetScriptFromClass(source.ScriptClass(), nullptr);
}

// ===== Calling the script ================================================================

ScriptMethodHandle Behaviour::SlotMethod(int32_t slot) const
{
    // Every index is allowed here, including one computed from a message id: anything outside the
    // table gives the empty handle that callers test for.
    if (methods == nullptr || slot < 0 || slot >= methodCount)
        return ScriptMethodHandle{};
    return methods[slot];
}

bool Behaviour::HasTraitA() const
{
    return classInfo != nullptr && classInfo->traitA != 0;
}

bool Behaviour::EntityIsActive() const
{
    Entity* entity = GetEntity();
    return entity != nullptr && entity->IsActive();
}

// True while the script object still names this component as its native side. A script method can
// destroy or rebind the component, so this is the question to ask after calling one and before
// touching the behaviour's state further.
bool Behaviour::InstanceKeepsNative() const
{
    const ScriptObjectPtr instance = Instance();
    return instance != nullptr && ScriptWrapper::NativeObjectOf(instance) == this;
}

void Behaviour::PrepareInvocation(ScriptInvocation& invocation, const ScriptMethodHandle& method) const
{
    invocation.InitWithTarget(Instance(), method);
    invocation.context = GetInstanceId();
}

// The result says whether the method raised an exception, not whether it ran: a missing method, a
// missing instance and a normal return all give false. Awake relies on this to switch a failing
// behaviour off.
bool Behaviour::CallSlot(BehaviourSlot slot)
{
    const ScriptMethodHandle method = SlotMethod(slot);
    const ScriptObjectPtr instance = Instance();
    if (method.IsEmpty() || instance == nullptr)
        return false;
    ScriptObjectPtr exception = nullptr;
    ScriptInvocation::InvokeWithoutArguments(method, instance, GetInstanceId(), &exception);
    return exception != nullptr;
}

bool Behaviour::CallSlotWhileActive(BehaviourSlot slot)
{
    if (!EntityIsActive())
        return false;
    return CallSlot(slot);
}

ScriptMethodHandle Behaviour::FindMethod(const char* methodName) const
{
    if (Instance() == nullptr)
        return ScriptMethodHandle{};
    return ::ScriptClass::FindMethodInHierarchy(ScriptClass(), methodName, ScriptMethodFilter::InstanceOnly);
}

// Unlike CallSlot, true means that a parameterless method was found and called, even if it raised
// an exception. The search covers the class hierarchy by name and does not use the slot table.
bool Behaviour::CallMethodByName(const char* methodName)
{
    const ScriptObjectPtr instance = Instance();
    if (instance == nullptr)
        return false;
    const ScriptMethodHandle method =
        ::ScriptClass::FindMethodInHierarchy(ScriptClass(), methodName, ScriptMethodFilter::ParameterlessOnly);
    if (method.IsEmpty())
        return false;
    ScriptInvocation invocation;
    PrepareInvocation(invocation, method);
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}

// Converts a boxed number among Int32, Float and Double. A value that already has the wanted type
// is returned as the same object, otherwise a new box is made. Null means that there is no
// conversion here, and CallWithArgument then turns to the managed side.
ScriptObjectPtr Behaviour::ConvertNumber(ScriptObjectPtr boxed, int32_t typeCode)
{
    const int32_t sourceCode = TypeCodeOf(boxed);
    auto isNumber = [](int32_t code) {
        return code == TypeCode::Int32 || code == TypeCode::Float || code == TypeCode::Double;
    };
    if (!isNumber(typeCode) || !isNumber(sourceCode))
        return nullptr;
    if (sourceCode == typeCode)
        return boxed;
    ScriptCore* core = ScriptCore::Get();
    if (core == nullptr)
        return nullptr;
    const CommonScriptClasses& common = core->CommonClasses();
    const ScriptClassPtr targetClass = typeCode == TypeCode::Int32 ? common.Int32()
                                       : typeCode == TypeCode::Float ? common.Float()
                                                                     : common.Double();
    if (targetClass == nullptr)
        return nullptr;

    const char* source = BoxedValueAddress(boxed);
    // A double holds every 32-bit integer and every float exactly, so this step loses nothing;
    // rounding can happen only when the result is stored.
    double value = 0;
    if (sourceCode == TypeCode::Int32) {
        int32_t number = 0;
        std::memcpy(&number, source, sizeof(number));
        value = number;
    } else if (sourceCode == TypeCode::Float) {
        float number = 0;
        std::memcpy(&number, source, sizeof(number));
        value = number;
    } else {
        std::memcpy(&value, source, sizeof(value));
    }
    const ScriptObjectPtr result = ScriptObject::New(targetClass);
    if (result == nullptr)
        return nullptr;
    char* target = BoxedValueAddress(result);
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2. 3000000000.0 gives 2147483647,
    // and a NaN, the one value that differs from itself, gives 0.
    if (typeCode == TypeCode::Int32) {
        // Out-of-range values saturate: a float-to-int conversion outside the range is undefined.
        const int32_t number = value != value            ? 0
                               : value >= 2147483647.0   ? INT32_MAX
                               : value <= -2147483648.0  ? INT32_MIN
                                                         : static_cast<int32_t>(value);
        std::memcpy(target, &number, sizeof(number));
    } else if (typeCode == TypeCode::Float) {
        const float number = static_cast<float>(value);
        std::memcpy(target, &number, sizeof(number));
    } else {
        std::memcpy(target, &value, sizeof(value));
    }
    return result;
}

ScriptObjectPtr Behaviour::CallWithArgument(ScriptMethodHandle method, ScriptObjectPtr argument,
                                            ScriptObjectPtr* exception)
{
    if (method.IsEmpty() || Instance() == nullptr)
        return nullptr;
    return CallWithArgument(method, ScriptMethod::ParameterCount(method.method), argument, exception);
}

ScriptObjectPtr Behaviour::CallWithArgument(ScriptMethodHandle method, uint32_t parameterCount, ScriptObjectPtr argument,
                                            ScriptObjectPtr* exception)
{
    const ScriptObjectPtr instance = Instance();
    if (method.IsEmpty() || instance == nullptr)
        return nullptr;
    // A method without parameters is called all the same when an argument was given; the argument
    // is dropped without a report.
    if (parameterCount == 0)
        return ScriptInvocation::InvokeWithoutArguments(method, instance, GetInstanceId(), exception,
                                                        ScriptInvocation::LeaveExceptionUnlogged);
    ScriptInvocation invocation;
    PrepareInvocation(invocation, method);
    // Exceptions on all paths of this method go back through the exception parameter, so logging
    // them is left to the caller.
    invocation.logExceptions = false;

    // Zero parameters were dealt with above, so a null argument here always means that at least
    // one is lacking. For example, a method with two parameters is refused even when one argument
    // is given.
    if (argument == nullptr || parameterCount > 1) {
        const CoreString className = FullScriptClassName();
        ReportFor(FormatString("Method %s of %s takes %u parameters and cannot be called with %s",
                               ScriptMethod::Name(method.method), className.c_str(), parameterCount,
                               argument == nullptr ? "no argument" : "one argument"),
                  ReportMode::Error, this);
        return nullptr;
    }

    const ScriptTypePtr parameterType = ScriptMethod::ParameterType(method.method, 0);
    const int32_t code = ScriptType::Code(parameterType);
    const ScriptClassPtr argumentClass = ScriptObject::Class(argument);
    bool pushed = false;
    // A boxed Int32 of 3 reaches a Float parameter as 3.0. Codes in the range that ConvertNumber
    // does not handle leave pushed false, so even a Boolean for a Boolean parameter takes the
    // managed path below.
    if (code >= TypeCode::Boolean && code <= TypeCode::LastNumber) {
        if (const ScriptObjectPtr converted = ConvertNumber(argument, code)) {
            invocation.PushRawPointer(BoxedValueAddress(converted));
            pushed = true;
        }
    } else if (code == TypeCode::ValueType) {
        // The runtime gets the bare address of the value, without its type. The classes must
        // therefore be identical, since another structure would be read with the wrong layout.
        if (argumentClass == ScriptType::Class(parameterType)) {
            invocation.PushRawPointer(BoxedValueAddress(argument));
            pushed = true;
        }
    } else if (code == TypeCode::Class) {
        const ScriptClassPtr parameterClass = ScriptType::Class(parameterType);
        // An object of the parameter's class or of a class below it fits as it is. A mismatch is
        // no error yet: it goes to the managed fallback like the others.
        if (parameterClass != nullptr && argumentClass != nullptr && ::ScriptClass::IsSubclassOf(argumentClass, parameterClass)) {
            invocation.PushObject(argument);
            pushed = true;
        }
    } else if (code == TypeCode::String) {
        const ScriptCore* core = ScriptCore::Get();
        if (core != nullptr && argumentClass == core->CommonClasses().String()) {
            invocation.PushObject(argument);
            pushed = true;
        }
    } else if (code == TypeCode::Object) {
        // A parameter of the root type takes the argument as the object it is, boxed values
        // included, so no test is needed.
        invocation.PushObject(argument);
        pushed = true;
    }
    if (pushed)
        return invocation.Invoke(exception);

    // The managed side converts what the native side cannot.
    const ScriptMethodHandle fallback = ScriptCore::CoreClasses().CallByNameMethod();
    if (fallback.IsEmpty())
        return nullptr;
    // The fallback is handed the instance, the name of the method and the argument. It gets no
    // method handle, so the method is found again by name on the managed side.
    ScriptInvocation byName(fallback);
    byName.context = GetInstanceId();
    byName.logExceptions = false;
    byName.PushObject(instance);
    byName.PushString(ScriptMethod::Name(method.method));
    byName.PushObject(argument);
    return byName.Invoke(exception);
}

void Behaviour::CallAndStartCoroutine(ScriptMethodHandle method, ScriptObjectPtr argument)
{
    CallAndStartCoroutineRecord(method, argument);
}

void Behaviour::CallAndStartCoroutine(ScriptMethodHandle method, uint32_t parameterCount, ScriptObjectPtr argument)
{
    CallAndStartCoroutineRecord(method, parameterCount, argument);
}

// ===== Life ==============================================================================

void Behaviour::Awake()
{
    // Set before the script runs: if an awake method causes the behaviour to be added again,
    // AddToManager finds the flag and does not wake it twice.
    awakeDone = 1;
    CallSlot(BehaviourSlot::BeforeAwake);
    const bool raised = CallSlot(BehaviourSlot::Awake);
    // An exception in Awake disables the behaviour, and AddToManager then stops at its IsEnabled
    // test. One raised by the BeforeAwake method is not counted. The component is touched only
    // while the instance still belongs to it.
    if (raised && InstanceKeepsNative())
        SetEnabled(false);
}

// Runs the start methods once, at whichever comes first: the delayed call, a list run, a render
// callback, a GUI call or an image effect. Both go through the coroutine call, so a start method
// may be a coroutine.
void Behaviour::EnsureStarted()
{
    if (started != 0)
        return;
    // Set before the calls, so that a start method which leads back here does not start the script
    // again.
    started = 1;
    CallAndStartCoroutine(SlotMethod(BehaviourSlot::BeforeStart), nullptr);
    CallAndStartCoroutine(SlotMethod(BehaviourSlot::Start), nullptr);
}

int32_t Behaviour::DelayedStart(NativeObject* target, void* userData)
{
    (void)userData;
    if (Behaviour* behaviour = Cast(target))
        behaviour->EnsureStarted();
    return 1;
}

// Links only the nodes whose slot has a method, so a behaviour without an update method costs
// nothing per frame. The execution order orders the three update lists; the render and GUI nodes
// are linked without it.
void Behaviour::RegisterInLists()
{
    const int32_t order = ExecutionOrder();
    if (HasSlot(BehaviourSlot::Update))
        if (BehaviourUpdateList* list = BehaviourUpdateList::GetUpdateList())
            list->Add(&updateNode, order);
    if (HasSlot(BehaviourSlot::FixedUpdate))
        if (BehaviourUpdateList* list = BehaviourUpdateList::GetFixedUpdateList())
            list->Add(&fixedUpdateNode, order);
    if (HasSlot(BehaviourSlot::LateUpdate))
        if (BehaviourUpdateList* list = BehaviourUpdateList::GetLateUpdateList())
            list->Add(&lateUpdateNode, order);
    if (HasSlot(BehaviourSlot::RenderObject)) {
        RenderBehaviourSlots& slots = GetRenderBehaviourSlots();
        if (slots.LinkRenderCallback != nullptr) {
            // The node is taken out of its list before it is linked, so a repeated registration
            // moves it instead of linking it twice. The GUI node below is treated the same way.
            UnlinkNode(renderCallbackNode);
            slots.LinkRenderCallback(&renderCallbackNode);
        }
    }
    if (HasSlot(BehaviourSlot::Gui)) {
        if (ImmediateGuiInterface* gui = GetImmediateGuiInterface()) {
            guiWord = gui->BehaviourWordForClass(Instance());
            UnlinkNode(guiNode);
            gui->RegisterBehaviourNode(&guiNode);
        } else {
            LogInfo("The GUI method of a script behaviour does not run without the GUI module");
        }
    }
}

// Takes out all five nodes whatever methods the class has, because the method table may already
// belong to another class or be gone when this runs.
void Behaviour::UnlinkAll()
{
    UnlinkNode(updateNode);
    UnlinkNode(fixedUpdateNode);
    UnlinkNode(lateUpdateNode);
    UnlinkNode(guiNode);
    UnlinkNode(renderCallbackNode);
}

// Attaches the image effect to the entity's camera and switches the audio filter on. Each part is
// skipped on its own when its method, camera or module is lacking, so an entity without a camera
// can still have a working audio filter.
void Behaviour::RegisterEffects()
{
    const ScriptMethodHandle effect = SlotMethod(BehaviourSlot::RenderImage);
    if (!effect.IsEmpty()) {
        RenderBehaviourSlots& slots = GetRenderBehaviourSlots();
        void* camera = CameraOf(GetEntity());
        if (camera != nullptr && slots.AddImageEffect != nullptr) {
            const CoreScriptClasses& core = ScriptCore::CoreClasses();
            ImageEffectRecord record;
            record.behaviour = this;
            record.callback = &RunImageEffect;
            // Both flags come from attributes on the script method. The attribute class is tested
            // for null first, since a core library without it simply means that the flag is 0.
            record.firstFlag = core.ImageEffectOpaqueAttribute() != nullptr &&
                                       ScriptMethod::HasAttribute(effect.method, core.ImageEffectOpaqueAttribute())
                                   ? 1
                                   : 0;
            record.secondFlag = core.ImageEffectLinearAttribute() != nullptr &&
                                        ScriptMethod::HasAttribute(effect.method, core.ImageEffectLinearAttribute())
                                    ? 1
                                    : 0;
            slots.AddImageEffect(camera, record);
        }
    }
    if (AudioModuleInterface* audio = GetAudioModuleInterface()) {
        if (GetOrCreateAudioFilter() != nullptr)
            audio->SetFilterBypass(audioKey, AudioModuleInterface::FilterOn);
    }
}

void Behaviour::RegisterEffectsOfEntity(Entity& entity)
{
    for (uint32_t index = 0; index < entity.GetComponentCount(); ++index) {
        // The registry's live range, not the class record: a process whose classes were registered
        // anew without this library keeps a stale record that would match other components.
        Component* component = entity.GetComponentAtIndex(index);
        if (component == nullptr || !IsScriptBehaviourClassIndex(component->GetClassIndex()))
            continue;
        // Being added implies an active entity and the enabled byte (EnabledComponent's invariant).
        auto* behaviour = static_cast<Behaviour*>(component);
        if (behaviour->IsAddedToManager())
            behaviour->RegisterEffects();
    }
}

void Behaviour::AddToManager()
{
    // Without an instance there is nothing to call, and classes with trait A stay out of the
    // manager's lists altogether; OnLoaded wakes those itself.
    if (Instance() == nullptr || HasTraitA())
        return;
    // A behaviour with a start method but no update, GUI or render method would otherwise never be
    // started. For the others the started flag makes the later of the two ways do nothing.
    if (HasSlot(BehaviourSlot::Start) || HasSlot(BehaviourSlot::BeforeStart)) {
        if (DelayedCallScheduler* scheduler = DelayedCallScheduler::Get())
            scheduler->Schedule(&DelayedStart, GetInstanceId(), DelayedStartDelay, nullptr, 0.0f, nullptr,
                                DelayedStartFlags);
    }
    // Linked before any script method runs. The early returns below therefore leave out only the
    // later steps, and whatever was linked here is undone by RemoveFromManager.
    RegisterInLists();
    if (awakeDone == 0) {
        Awake();
        // Awake may have destroyed or disabled the behaviour. Enabling it or registering its
        // effects after that would leave a camera or audio filter calling into a script that is
        // switched off. The same test follows the enable method.
        if (!InstanceKeepsNative() || !IsEnabled())
            return;
    }
    if (HasSlot(BehaviourSlot::Enable)) {
        CallSlotWhileActive(BehaviourSlot::Enable);
        if (!InstanceKeepsNative() || !IsEnabled())
            return;
    }
    RegisterEffects();
}

void Behaviour::RemoveFromManager()
{
    // The nodes go first, and even without an instance, so the disable methods below run on a
    // behaviour that no list reaches any more.
    UnlinkAll();
    if (HasSlot(BehaviourSlot::RenderImage)) {
        RenderBehaviourSlots& slots = GetRenderBehaviourSlots();
        void* camera = CameraOf(GetEntity());
        if (camera != nullptr && slots.RemoveImageEffect != nullptr) {
            // Names the effect by the same behaviour and callback that RegisterEffects handed
            // over; the two flags are not filled in for the removal.
            ImageEffectRecord record;
            record.behaviour = this;
            record.callback = &RunImageEffect;
            slots.RemoveImageEffect(camera, record);
        }
    }
    if (HasTraitA() || Instance() == nullptr)
        return;
    if (awakeDone != 0) {
        // Tested anew before each call, because the disable method may itself destroy the
        // behaviour. A behaviour that was never awake gets neither call.
        if (InstanceKeepsNative())
            CallSlot(BehaviourSlot::Disable);
        if (InstanceKeepsNative())
            CallSlot(BehaviourSlot::AfterDisable);
    }
    if (HasSlot(BehaviourSlot::Start) || HasSlot(BehaviourSlot::BeforeStart)) {
        if (DelayedCallScheduler* scheduler = DelayedCallScheduler::Get())
            scheduler->Cancel(GetInstanceId(), &DelayedStart, nullptr, nullptr);
    }
    // The filter is only bypassed and its key kept, so adding the behaviour again switches the
    // same filter back on. The key is given up in ReleaseAudioFilter.
    if (AudioModuleInterface* audio = GetAudioModuleInterface(); audio != nullptr && audioKey != 0)
        audio->SetFilterBypass(audioKey, AudioModuleInterface::FilterBypass);
}

// Null for slots without a per-frame list, which tells RunListEntry that there is no node to store
// a direct call in.
UpdateListNode* Behaviour::ListNodeOf(BehaviourSlot slot)
{
    switch (slot) {
    case BehaviourSlot::Update:
        return &updateNode;
    case BehaviourSlot::FixedUpdate:
        return &fixedUpdateNode;
    case BehaviourSlot::LateUpdate:
        return &lateUpdateNode;
    default:
        return nullptr;
    }
}

// The short path for a node in which RunListEntry has stored a call. It skips the started, entity
// and slot tests made there and asks only whether the instance still names its owner. Whatever
// changes the instance or its methods must therefore clear the stored calls through
// ClearDirectListCalls.
void Behaviour::RunDirectListCall(EnabledComponent* owner, void* instance, void* entry)
{
    const auto target = static_cast<ScriptObjectPtr>(instance);
    if (ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), target) != static_cast<NativeObject*>(owner))
        return;
    ScriptObjectPtr exception = nullptr;
    reinterpret_cast<ScriptDirectEntry>(entry)(target, &exception);
    if (exception != nullptr)
        ScriptException::Log(static_cast<ScriptExceptionPtr>(exception), owner->GetInstanceId(), nullptr);
}

// Storing an empty record withdraws the old instance and entry from all three nodes; RunListEntry
// fills them again after its full set of tests.
void Behaviour::ClearDirectListCalls()
{
    for (UpdateListNode* node : {&updateNode, &fixedUpdateNode, &lateUpdateNode})
        BehaviourUpdateList::SetDirectCall(node, UpdateListDirectCall{});
}

// The stored direct calls hold the former wrapper, so each change of the wrapper, also to null,
// has to withdraw them.
void Behaviour::SetScriptWrapper(void* wrapper)
{
    EnabledComponent::SetScriptWrapper(wrapper);
    ClearDirectListCalls();
}

// The per-frame path of every listed behaviour: the same steps as EnsureStarted,
// InstanceKeepsNative and CallSlotWhileActive, taken in line. Once they all pass, the list's
// member takes the direct call (see the header comment).
void Behaviour::RunListEntry(BehaviourSlot slot)
{
    if ((classInfo != nullptr && classInfo->traitA != 0) || Instance() == nullptr)
        return;
    if (started == 0)
        EnsureStarted();
    // Read again after EnsureStarted, because a start method may have destroyed the behaviour or
    // given it another script object.
    const ScriptObjectPtr instance = Instance();
    if (instance == nullptr ||
        ScriptLayoutWrapperNativePointer(GetScriptObjectLayout(), instance) != static_cast<NativeObject*>(this))
        return;
    Entity* entity = GetEntity();
    if (entity == nullptr || !entity->IsActive())
        return;
    const ScriptMethodHandle method = SlotMethod(slot);
    if (method.IsEmpty())
        return;
    UpdateListNode* node = ListNodeOf(slot);
    // A start method may have disabled the behaviour and so unlinked the node; a direct call is
    // stored only for a node that is still in a list.
    if (node != nullptr && node->IsLinked()) {
        // Stored before the method runs. Done afterwards, it could put back an instance that the
        // method itself had just replaced. When the runtime offers no direct entry, each run keeps
        // taking this longer path.
        if (ScriptDirectEntry entry = GetScriptRuntimeApi().DirectEntryWithoutResult(method.method, instance))
            BehaviourUpdateList::SetDirectCall(
                node, UpdateListDirectCall{&RunDirectListCall, instance, reinterpret_cast<void*>(entry)});
    }
    ScriptObjectPtr exception = nullptr;
    // The run that stores the direct call still goes through the ordinary invocation; the stored
    // entry serves the runs after it.
    ScriptInvocation::InvokeWithoutArguments(method, instance, GetInstanceId(), &exception);
}

void Behaviour::RunUpdate()
{
    RunListEntry(BehaviourSlot::Update);
}

void Behaviour::RunFixedUpdate()
{
    RunListEntry(BehaviourSlot::FixedUpdate);
}

void Behaviour::RunLateUpdate()
{
    RunListEntry(BehaviourSlot::LateUpdate);
}

// True means only that there was a script instance. It is returned as well when the entity is
// inactive, or when the start method cut the tie and the render method was not called.
bool Behaviour::RunRenderCallback()
{
    if (Instance() == nullptr)
        return false;
    EnsureStarted();
    if (InstanceKeepsNative())
        CallSlotWhileActive(BehaviourSlot::RenderObject);
    return true;
}

// False when the instance, the GUI method or the GUI module is lacking; otherwise the result is
// the module's own. The module gets the address of a local handle, which is valid only during the
// call.
bool Behaviour::RunGui(int32_t first, int32_t second, int32_t third)
{
    const ScriptMethodHandle method = SlotMethod(BehaviourSlot::Gui);
    ImmediateGuiInterface* gui = GetImmediateGuiInterface();
    if (Instance() == nullptr || method.IsEmpty() || gui == nullptr)
        return false;
    EnsureStarted();
    return gui->CallGuiMethod(first, second, third, GetOrCreateGuiState(), &method, GetInstanceId());
}

// Made at the first GUI call, so behaviours that draw no GUI carry no record. The behaviour owns
// it, and the destructor frees it under the same label.
BehaviourGUIState* Behaviour::GetOrCreateGuiState()
{
    if (guiState == nullptr)
        guiState = NewLabelled<BehaviourGUIState>(GuiStateLabel);
    return guiState;
}

// The callback that RegisterEffects puts into the image effect record. It gets a plain object, so
// a target that is null or of another type ends the call. The start methods come first, and the
// tie to the instance is tested after them.
void Behaviour::RunImageEffect(NativeObject* target, NativeObject* source, NativeObject* destination)
{
    Behaviour* behaviour = Cast(target);
    if (behaviour == nullptr || behaviour->HasTraitA() || behaviour->Instance() == nullptr)
        return;
    behaviour->EnsureStarted();
    const ScriptMethodHandle method = behaviour->SlotMethod(BehaviourSlot::RenderImage);
    if (method.IsEmpty() || !behaviour->InstanceKeepsNative())
        return;
    ScriptInvocation invocation;
    behaviour->PrepareInvocation(invocation, method);
    // Pushed in the order of the script method's parameters, the source first and then the
    // destination.
    invocation.PushObject(ScriptObject::GetOrCreateWrapper(source));
    invocation.PushObject(ScriptObject::GetOrCreateWrapper(destination));
    ScriptObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Only looks up an existing filter and never makes one, unlike GetOrCreateAudioFilter.
void* Behaviour::AudioFilter() const
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr || audioKey == 0)
        return nullptr;
    return audio->FilterOfKey(audioKey);
}

void* Behaviour::GetOrCreateAudioFilter()
{
    AudioModuleInterface* audio = GetAudioModuleInterface();
    if (audio == nullptr)
        return nullptr;
    // A filter is made only for a class with the audio method and while the entity is active. Once
    // there is a key, it is used without these tests, so the filter outlives a later deactivation.
    if (audioKey == 0 && HasSlot(BehaviourSlot::AudioFilterRead) && EntityIsActive())
        audioKey = audio->CreateBehaviourFilter(this);
    return audioKey != 0 ? audio->FilterOfKey(audioKey) : nullptr;
}

// Clearing the key makes a second call do nothing. It is cleared even when the audio module is
// gone and nothing could be released.
void Behaviour::ReleaseAudioFilter()
{
    if (audioKey == 0)
        return;
    if (AudioModuleInterface* audio = GetAudioModuleInterface())
        audio->ReleaseFilterKey(audioKey);
    audioKey = 0;
}

void Behaviour::OnLoaded(LoadMode mode)
{
    BindScriptOfLoadedAsset();
    // Before awake and the after-load method, so that the script starts from its stored values.
    if (keptFields != nullptr)
        ApplyKeptScriptFields();
    // With no script bound there is nothing to call, but the base class must still complete its
    // own load.
    if (Instance() == nullptr) {
        EnabledComponent::OnLoaded(mode);
        return;
    }
    const bool traitA = HasTraitA();
    if (HasAnyLoadBit(mode, AfterLoadModeBit) && EntityIsActive() && !traitA)
        CallSlot(BehaviourSlot::AfterLoad);
    // The ordinary case: an enabled behaviour on an active entity is not woken here, because
    // AddToManager does that when the component is added.
    if (!traitA && IsEnabled() && EntityIsActive()) {
        EnabledComponent::OnLoaded(mode);
        return;
    }
    const bool notAwake = awakeDone == 0;
    // Since the enabled case returned above, this is a disabled behaviour on an active entity: it
    // gets Awake now, but no enable call.
    const bool plainInactive = !traitA && notAwake && EntityIsActive();
    const bool secondKind = notAwake && !traitA && IsSecondKind();
    // The persistent bit says the object store knows the object.
    const bool knownToStore = IsPersistent();
    // A class with trait A is woken here when it is enabled and not yet awake, unless it lacks
    // trait B and the object store knows the object. So a persistent object with trait A alone is
    // left asleep, and the same object without the persistent bit is woken.
    const bool traitAEnabled =
        traitA && !(classInfo->traitB == 0 && knownToStore) && notAwake && IsEnabled();
    if (plainInactive || secondKind || traitAEnabled) {
        Awake();
        // Returns without the base class's load step, since the awake method may have destroyed
        // the component.
        if (!InstanceKeepsNative())
            return;
        if (secondKind || traitAEnabled) {
            CallSlot(BehaviourSlot::Enable);
            if (!InstanceKeepsNative())
                return;
        }
    }
    EnabledComponent::OnLoaded(mode);
}

void Behaviour::CallDestroy()
{
    if (destroyCalled != 0) {
        ReportFor(CoreString("The destroy notification of a script behaviour ran twice"), ReportMode::Error, this);
        return;
    }
    // Set before the tests below, so the notification counts as given even for a behaviour without
    // an instance, and a second call is reported either way.
    destroyCalled = 1;
    // A script that was never woken gets no destroy call, so its methods can rely on Awake having
    // run.
    if (Instance() == nullptr || awakeDone == 0)
        return;
    // Classes of the second base sit on no entity, so their disable methods are called here, ahead
    // of the destroy method.
    if (IsSecondKind()) {
        CallSlot(BehaviourSlot::Disable);
        CallSlot(BehaviourSlot::AfterDisable);
    }
    CallSlot(BehaviourSlot::Destroy);
}

void Behaviour::WillBeDestroyed()
{
    CallDestroy();
}

void Behaviour::CallDisableBeforeUnload()
{
    if (Instance() == nullptr || classInfo == nullptr)
        return;
    // Nothing is called when the reference is empty or its script asset can no longer be found.
    if (script.instanceId == 0 || script.Dereference() == nullptr)
        return;
    const bool traitA = HasTraitA();
    const bool knownToStore = IsPersistent();
    // Matches the cases in which OnLoaded makes the enable call by itself: the second kind without
    // trait A, or trait A with trait B or without the persistent bit. Behaviours in the manager's
    // care get their disable call from RemoveFromManager instead.
    const bool needed = (IsSecondKind() && !traitA) || (traitA && (classInfo->traitB != 0 || !knownToStore));
    if (!needed)
        return;
    if (InstanceKeepsNative())
        CallSlot(BehaviourSlot::Disable);
    if (InstanceKeepsNative())
        CallSlot(BehaviourSlot::AfterDisable);
}

void Behaviour::Deactivate(DeactivateMode mode)
{
    // Stopped before the base class deactivates the component, so no coroutine is left waiting on
    // a deactivated behaviour.
    StopAllCoroutines();
    EnabledComponent::Deactivate(mode);
}

void Behaviour::WillDestroy()
{
    StopAllCoroutines();
    UnlinkAll();
    ReleaseAudioFilter();
    ScriptClassInfo* info = classInfo;
    // From here on SlotMethod gives empty handles, so no slot can be called any more. The
    // destructor's DropScriptState finds the member empty and does not release the record again.
    classInfo = nullptr;
    methods = nullptr;
    methodCount = 0;
    if (info != nullptr)
        info->Release();
    EnabledComponent::WillDestroy();
}

// On an entity the base class supplies the name. Without one the behaviour keeps its own, which
// SetName writes under the same condition, taking null as an empty text.
const char* Behaviour::GetName() const
{
    if (GetEntity() != nullptr)
        return EnabledComponent::GetName();
    return name.c_str();
}

void Behaviour::SetName(const char* text)
{
    if (GetEntity() != nullptr)
        EnabledComponent::SetName(text);
    else
        name.assign(text != nullptr ? text : "");
}

// The order matters: both reset steps come before OnLoaded, because that is where the script may
// be woken and would see values not yet reset. With awake false the load step is left out; a null
// object is ignored.
void Behaviour::FinishCreation(NativeObject* object, bool awake)
{
    if (object == nullptr)
        return;
    object->Reset();
    object->AfterReset();
    if (awake)
        object->OnLoaded(CreationLoadMode);
}

void Behaviour::AfterScriptReferenceRead(ObjectRef formerScript)
{
    // A loading thread neither calls the script runtime nor changes the class info registry:
    // it keeps the reference it read and the load completion binds it.
    if (!CurrentThreadIsMainThread())
        return;
    // The read has already overwritten the member. Putting the former reference back lets
    // UpdateScriptState compare old with new: an unchanged script keeps its instance, and a
    // changed one is rebound.
    const ObjectRef readScript = script;
    script = formerScript;
    UpdateScriptState(readScript, nullptr);
}

void Behaviour::BindScriptOfLoadedAsset()
{
    // A read meets its script asset before the asset is read (the store hands out unread
    // objects for references), or reads on a loading thread: the asset's class is known only
    // now, at the behaviour's load completion on the main thread.
    ScriptAsset* asset = AsScriptAsset(script.Dereference());
    if (asset == nullptr)
        return;
    if (asset->Class() == nullptr)
        asset->ResolveClass();
    // The class is already bound, so the instance and the state it holds are kept.
    if (classInfo != nullptr && classInfo->klass == asset->Class())
        return;
    const ObjectRef readScript = script;
    // UpdateScriptState does nothing for an equal id. Emptying the member first makes the same
    // reference count as a change, so the class that is known by now gets bound.
    script = ObjectRef{};
    UpdateScriptState(readScript, nullptr);
}

// ===== Messages ==========================================================================

bool Behaviour::HandlesMessageIndex(int32_t messageIndex) const
{
    // Message ids map straight to slots: message 5 uses slot FirstMessageSlot + 5. Negative ids
    // are refused here, because the sum could otherwise name a slot that belongs to no message.
    return Instance() != nullptr && messageIndex >= 0 && !SlotMethod(FirstMessageSlot + messageIndex).IsEmpty();
}

// Tells the entity which physics messages the script wants. Methods for collision stay and
// collision end together give 1 | 2 = 3, and one for trigger stay adds 0x200. The result depends
// on the bound class and changes with it.
uint32_t Behaviour::GetEntityFlags() const
{
    uint32_t flags = 0;
    if (HandlesMessageIndex(CollisionStayMessage.id))
        flags |= 1u;
    if (HandlesMessageIndex(CollisionBeginMessage.id) || HandlesMessageIndex(CollisionEndMessage.id))
        flags |= 2u;
    if (HandlesMessageIndex(TriggerStayMessage.id))
        flags |= 0x200u;
    return flags;
}

bool Behaviour::HandlesMessage(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)data;
    const Behaviour* behaviour = Cast(receiver);
    return behaviour != nullptr && behaviour->HandlesMessageIndex(messageId);
}

// Pushes the payload in the form its type record calls for. False means that it has no usable form
// for this method; the mismatch is then already reported, and DeliverMessage drops the call.
bool Behaviour::PushMessageArgument(ScriptInvocation& invocation, MessageData& data)
{
    const TypeRecord* type = data.type;
    if (type == GetNonObjectTypeRecord(NonObjectTypeId::Integer)) {
        invocation.PushInt(data.AsInteger());
        return true;
    }
    if (type == GetNonObjectTypeRecord(NonObjectTypeId::Float)) {
        invocation.PushFloat(data.AsFloat());
        return true;
    }
    if (type == GetNonObjectTypeRecord(NonObjectTypeId::Boolean)) {
        invocation.PushBool(data.value != 0);
        return true;
    }
    if (type == GetNonObjectTypeRecord(Collision3DPayloadId)) {
        Physics3DModuleInterface* physics = GetPhysics3DInterface();
        // Without the physics module the method is still called and gets a null object. The other
        // two physics payloads behave in the same way.
        void* converted = physics != nullptr ? physics->ConvertEventToScriptObject(data.AsPointer<const void>()) : nullptr;
        invocation.PushObject(static_cast<ScriptObjectPtr>(converted));
        return true;
    }
    if (type == GetNonObjectTypeRecord(ControllerHitPayloadId)) {
        Physics3DModuleInterface* physics = GetPhysics3DInterface();
        void* converted =
            physics != nullptr ? physics->ConvertControllerHitToScriptObject(data.AsPointer<const void>()) : nullptr;
        invocation.PushObject(static_cast<ScriptObjectPtr>(converted));
        return true;
    }
    if (type == GetNonObjectTypeRecord(Collision2DPayloadId)) {
        Physics2DInterface* physics = Get2DPhysicsInterface();
        void* converted = physics != nullptr ? physics->CollisionScriptObject(data.AsPointer<const void>()) : nullptr;
        invocation.PushObject(static_cast<ScriptObjectPtr>(converted));
        return true;
    }
    if (type == &scriptObjectPayload) {
        const ScriptObjectPtr object = data.AsPointer<ScriptObjectRecord>();
        invocation.PushObject(object);
        // A null object fits every parameter of a reference type, and a method without parameters
        // has no type to compare with.
        if (object == nullptr || ScriptMethod::ParameterCount(invocation.method.method) == 0)
            return true;
        const ScriptClassPtr parameterClass =
            ScriptType::Class(ScriptMethod::ParameterType(invocation.method.method, 0));
        const ScriptClassPtr objectClass = ScriptObject::Class(object);
        // The invocation passes the object on without a type test of its own here, so a wrong
        // class is caught before the call. The object was pushed already, but false makes the
        // caller give up the whole invocation.
        if (parameterClass == nullptr || objectClass == nullptr || ::ScriptClass::IsSubclassOf(objectClass, parameterClass))
            return true;
        ReportFor(FormatString("Method %s takes a %s, and was sent a %s", ScriptMethod::Name(invocation.method.method),
                               ClassNameOrEmpty(parameterClass), ClassNameOrEmpty(objectClass)),
                  ReportMode::Error, this);
        return false;
    }
    if (type->persistentId < NonObjectTypeId::First) {
        // A native object: its wrapper.
        invocation.PushObject(ScriptObject::GetOrCreateWrapper(data.AsPointer<NativeObject>()));
        return true;
    }
    // Another plain record has no managed form here: its pointer must not be taken for an
    // object, so the method is not called.
    ReportFor(FormatString("Method %s cannot receive an argument of type %s", ScriptMethod::Name(invocation.method.method),
                           type->name != nullptr ? type->name : "?"),
              ReportMode::Error, this);
    return false;
}

void Behaviour::DeliverMessage(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    Behaviour* behaviour = Cast(receiver);
    if (behaviour == nullptr || behaviour->HasTraitA() || behaviour->Instance() == nullptr)
        return;
    const ScriptMethodHandle method = behaviour->SlotMethod(FirstMessageSlot + messageId);
    if (method.IsEmpty())
        return;
    // A disabled behaviour still gets messages, except those whose catalogue entry is marked for
    // enabled receivers only.
    if (!behaviour->IsEnabled() &&
        MessageTable::Get().GetMessage(messageId).HasFlag(MessageFlag::EnabledOnly))
        return;
    ScriptInvocation invocation;
    behaviour->PrepareInvocation(invocation, method);
    // A message without data, or with data of no type, is delivered with no argument pushed.
    if (data != nullptr && data->type != nullptr && !behaviour->PushMessageArgument(invocation, *data))
        return;
    ScriptObjectPtr exception = nullptr;
    ScriptObjectPtr result = invocation.Invoke(&exception);
    // A handler that destroyed its behaviour leaves a wrapper that no longer names it.
    if (exception == nullptr && result != nullptr && ScriptWrapper::NativeObjectOf(invocation.target) == behaviour)
        ScriptCoroutine::StartIfCoroutineMethod(ScriptCoroutineOwner{behaviour, &behaviour->coroutines}, method, result);
}
