#pragma once
// Behaviour (persistent id 114, base EnabledComponent): the component that hosts one instance
// of a user script class on an entity. It binds the component to its script asset, holds one
// reference on the class's shared ScriptClassInfo, owns the managed instance (the object's
// cached script wrapper), calls the script's fixed methods at the engine's events and delivers
// engine messages to it by name.
//
// The fixed methods live in the class info's method table (BehaviourSlot below, then one slot
// per engine message from FirstMessageSlot). A behaviour joins an update list only for the
// methods its script defines: update, fixed update and late update each have their own node,
// linked exactly while the behaviour is added to its manager and the script has that method.
//
// Life: created empty (no script, no instance); a read binds the script and creates the
// instance before the script's fields are read; the load completion runs awake and enable;
// start runs once, before the first update, render, GUI or image-effect call, or earlier
// through the delayed start; destruction runs the destroy notification first.
//
// Trait-A classes (ScriptClassInfo::traitA) enter no list and their list entries call nothing;
// only the load completion wakes and enables them.
//
// Direct list calls: a list entry that gets as far as calling its method leaves the list's
// member a direct call of that method on the instance (when the runtime has a direct entry for
// it), which later runs make without reading the behaviour. Each answer the entry's checks gave
// is then held by the member until the event that changes it clears the call: a new or dropped
// wrapper (SetScriptWrapper), a dropped script, class info and method table (DropScriptState,
// also before every rebinding and assembly reload), leaving the list (disabled, deactivated,
// destroyed), while started never reverts and a class info's trait A never changes. Whether the
// instance still holds this behaviour is read at every call, as the entry reads it. The entity
// is active whenever the behaviour is listed outside an activation pass (EnabledComponent's
// invariant), and no list runs inside one.
//
// Stored form, after the enabled-component part: the script reference, the name text, then
// the script's own fields through the class's transfer table. Reading the reference rebinds
// the script (UpdateScriptState) before the script's fields are read. The transfer routines
// (scripting/behaviour_transfer.h) are registered with the class transfer table.
//
// Threads: main thread only, but for the reads: a read on a loading thread keeps the script
// reference it read and binds nothing; the load completion (main thread) binds the script of
// the referenced asset whenever the binding does not name its class yet. The managed instance
// is bound under the global object lock; script asset lookups through the instance-id map take
// the same lock.
//
// Kept script fields: a read that ends its native part without an instance (on a loading
// thread, or before its script asset could be resolved) keeps the script-field part of the
// stored data under the behaviour's label: for the stream reads the bytes after the native
// part and the byte order, for the read by name the stored tree and the object's bytes. The
// load completion applies them once it has bound an instance of the script they were read
// with, and drops them; an instance of another script drops them unread. References that
// the kept bytes hold in file form are resolved against the file they were read from, found
// through the stored tree or, for the stream forms, the bound class's tree. While they are
// kept, a write of the unbound behaviour writes kept stream bytes of this byte order back
// unchanged when neither the kept bytes nor the write hold references in file form, so that
// an object copy of a behaviour whose script cannot be bound loses nothing stored.

#include <cstdint>

#include "core/containers/core_string.h"
#include "objects/behaviour_update_list.h"
#include "objects/enabled_component.h"
#include "objects/message_descriptor.h"
#include "objects/object_ref.h"
#include "objects/script_class_slots.h"
#include "platform/script_runtime/script_runtime_handles.h"

class ScriptAsset;
class ScriptClassInfo;
class ScriptInvocation;
struct ScriptCoroutine;
struct BehaviourGUIState;

// The fixed method slots of the class info's method table that the host calls.
enum class BehaviourSlot : int32_t {
    Update = 0,
    LateUpdate = 1,
    FixedUpdate = 2,
    Awake = 3,
    BeforeAwake = 4,
    RenderObject = 7,
    Enable = 8,
    Disable = 9,
    AfterDisable = 10,
    Start = 11,
    BeforeStart = 12,
    RenderImage = 13,
    Gui = 15,
    Destroy = 19,
    AudioFilterRead = 20,
    AfterLoad = 21,
};

class Behaviour : public EnabledComponent {
public:
    static constexpr int32_t PersistentId = ScriptBehaviourClassId;
    static constexpr uint32_t ClassFlags = 256;
    static constexpr const char* ClassName = "Behaviour";
    // The first slot of the per-message methods: slot FirstMessageSlot + message index.
    static constexpr int32_t FirstMessageSlot = 29;
    // The delayed start: seconds after AddToManager, no repeat, scheduler flags 7.
    static constexpr float DelayedStartDelay = 0.0f;
    static constexpr uint32_t DelayedStartFlags = 7;
    // A load completion mode with this bit calls the after-load method.
    static constexpr LoadMode AfterLoadModeBit = LoadMode::FieldsAnimated;
    // The load completion mode FinishCreation passes.
    static constexpr LoadMode CreationLoadMode = LoadMode::MadeByCode;

    static constexpr const char* ScriptFieldName = "script";
    static constexpr const char* ScriptReferenceType = "ObjectRef<ScriptAsset>";
    static constexpr const char* NameFieldName = "name";
    // Older stored names of the two native fields.
    static constexpr const char* FormerScriptFieldName = "scriptAsset";
    static constexpr const char* FormerNameFieldName = "editorName";
    static constexpr const char* SecondTypeName = "ScriptBehaviour";

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    Behaviour(MemoryLabel label, CreateMode mode);
    ~Behaviour() override;
    Behaviour(const Behaviour&) = delete;
    Behaviour& operator=(const Behaviour&) = delete;

    // The object when its class is the behaviour class or derives from it, else null.
    static Behaviour* Cast(NativeObject* object);
    static const Behaviour* Cast(const NativeObject* object);

    // ---- The script --------------------------------------------------------------------------
    const ObjectRef& ScriptReference() const { return script; }
    // For the object store only: binds the reference while the store produces the behaviour,
    // before its read (the asset may not be loadable yet); SetScriptClass follows.
    void SetScriptReference(ObjectRef reference) { script = reference; }
    ScriptClassInfo* ClassInfo() const { return classInfo; }
    // The class info's execution order; 0 without class info.
    int32_t ExecutionOrder() const;
    // The managed instance: the cached script wrapper, or null.
    ScriptObjectPtr Instance() const { return static_cast<ScriptObjectPtr>(GetScriptWrapper()); }
    // The class of the class info; null without one.
    ScriptClassPtr ScriptClass() const;
    // The class info's status; -1 without class info.
    int32_t ClassStatus() const;
    // The class info's status is 1 or 2.
    bool IsSecondKind() const;
    // The object the script core's object query gives for the script class (of this behaviour,
    // or the one given); null without class or without the query object.
    ScriptObjectPtr ClassObjectQuery() const { return ClassObjectQuery(ScriptClass()); }
    static ScriptObjectPtr ClassObjectQuery(ScriptClassPtr klass);
    // The class name of the script asset, else of the class info's class; "" without either.
    CoreString ScriptClassName() const;
    // "namespace.name", or the bare name for an empty namespace.
    CoreString FullScriptClassName() const;
    // The same text for a class; "" for null.
    static CoreString FullClassName(ScriptClassPtr klass);
    // The byte that marks the destroy notification as done.
    bool IsDestroyCalled() const { return destroyCalled != 0; }
    bool IsAwakeDone() const { return awakeDone != 0; }
    bool IsStarted() const { return started != 0; }

    // Binds the new script reference (and the object, when given, as the instance); the same
    // reference again only re-checks the missing-script warning.
    void UpdateScriptState(ObjectRef newScript, ScriptObjectPtr bindObject);
    // Rebuilds the class info and the managed instance for the class (asset null: execution
    // order 0).
    void SetScriptClass(ScriptClassPtr klass, ScriptObjectPtr bindObject, ScriptAsset* asset);
    void SetScriptFromClass(ScriptClassPtr klass, ScriptObjectPtr bindObject);
    void CopyScriptFrom(const Behaviour& source);
    // The script asset of the script core's list whose class is klass; null (reported) when
    // none fits.
    static ScriptAsset* FindScriptAssetForClass(ScriptClassPtr klass);
    // Drops the managed instance, clears the method table and releases the class info (before
    // the script assemblies are reloaded).
    void ReleaseScript();

    // ---- Calling the script ------------------------------------------------------------------
    // The instance method of the name (any parameter count) in the script class or its bases;
    // the empty handle without a managed instance.
    ScriptMethodHandle FindMethod(const char* name) const;
    // Calls a parameterless method of the name, exceptions logged; false when there is none.
    bool CallMethodByName(const char* name);
    // Calls the method on the managed instance with at most one argument, converted to the
    // parameter's type; exceptions are not logged but stored in *exception. The result, or
    // null.
    ScriptObjectPtr CallWithArgument(ScriptMethodHandle method, ScriptObjectPtr argument, ScriptObjectPtr* exception);
    // The same with the method's parameter count known to the caller (ScriptMethod::ParameterCount).
    ScriptObjectPtr CallWithArgument(ScriptMethodHandle method, uint32_t parameterCount, ScriptObjectPtr argument,
                                     ScriptObjectPtr* exception);
    // CallWithArgument with the exception logged under the behaviour's instance id; a result
    // of a method that returns an enumerator runs as a coroutine.
    void CallAndStartCoroutine(ScriptMethodHandle method, ScriptObjectPtr argument);
    void CallAndStartCoroutine(ScriptMethodHandle method, uint32_t parameterCount, ScriptObjectPtr argument);
    // The boxed number as a new boxed 32-bit integer (code 8), 32-bit float (12) or 64-bit
    // float (13); the same object for equal codes; null for any other code or source.
    static ScriptObjectPtr ConvertNumber(ScriptObjectPtr boxed, int32_t typeCode);

    // ---- Messages ----------------------------------------------------------------------------
    // There is a managed instance and the slot of the message exists.
    static bool HandlesMessage(NativeObject* receiver, int32_t messageId, MessageData* data);
    static void DeliverMessage(NativeObject* receiver, int32_t messageId, MessageData* data);
    bool HandlesMessageIndex(int32_t messageIndex) const;
    // The message-interest bits of the class's handlers: 1 for collision stay, 2 for collision
    // begin or end, 0x200 for trigger stay, so that physics reports those contacts.
    uint32_t GetEntityFlags() const override;
    // The payload type of a message argument that is a managed object (MessageData::value
    // holds the ScriptObjectPtr).
    static inline TypeRecord scriptObjectPayload{};

    // ---- Life ----------------------------------------------------------------------------------
    // Two fixed set-up operations of a new object and, with awake, its load completion in
    // CreationLoadMode (objects that scripts create).
    static void FinishCreation(NativeObject* object, bool awake);
    // Before the collection destroys the behaviour: the disable methods, for the classes that
    // need them.
    void CallDisableBeforeUnload();
    // The destroy notification: a second call reports an error and does nothing.
    void CallDestroy();
    void WillBeDestroyed() override;

    // ---- Coroutines (scripting/script_coroutine.cpp) --------------------------------------------
    // As CallAndStartCoroutine; the coroutine's record while it runs, else null.
    ScriptCoroutine* CallAndStartCoroutineRecord(ScriptMethodHandle method, ScriptObjectPtr argument);
    ScriptCoroutine* CallAndStartCoroutineRecord(ScriptMethodHandle method, uint32_t parameterCount,
                                                 ScriptObjectPtr argument);
    // Each start needs the entity active and an instance method of the name in the script class
    // or its bases; else one error and null.
    ScriptCoroutine* StartCoroutineByName(const char* methodName, ScriptObjectPtr argument);
    ScriptObjectPtr StartCoroutineObjectByName(const char* methodName, ScriptObjectPtr argument);
    void StopCoroutineByName(const char* methodName);
    void StopCoroutineByEnumerator(ScriptObjectPtr enumerator);
    void StopCoroutine(ScriptCoroutine* record);
    // Deactivation and destruction stop every coroutine: records never outlive their list.
    void StopAllCoroutines();
    // The head of the behaviour's circular list of running coroutines.
    ScriptCoroutine** CoroutineList() { return &coroutines; }
    ScriptCoroutine* Coroutines() const { return coroutines; }

    // ---- Rendering, GUI, audio -----------------------------------------------------------------
    bool RunRenderCallback();
    // The GUI module's entry: three values it passes on; false without instance or GUI method.
    bool RunGui(int32_t first, int32_t second, int32_t third);
    static void RunImageEffect(NativeObject* behaviour, NativeObject* source, NativeObject* destination);
    // A camera that joined the entity after its behaviours were enabled has none of their image
    // effects: each behaviour of the entity that is added to its manager (active and enabled)
    // registers its effects again.
    static void RegisterEffectsOfEntity(Entity& entity);
    // The audio module's filter for the audio key, or null.
    void* AudioFilter() const;
    void* GetOrCreateAudioFilter();
    // The script's audio-filter method (float array, channel count); empty without one.
    ScriptMethodHandle AudioFilterMethod() const { return SlotMethod(BehaviourSlot::AudioFilterRead); }
    // The uses-layout flag: set (the default), the GUI method also runs in the layout pass.
    void SetGuiFlag(bool value) { guiFlag = value ? 1 : 0; }
    bool GuiFlag() const { return guiFlag != 0; }
    // The GUI word: the displays the GUI method draws on (bit d = display d).
    int32_t GuiWord() const { return guiWord; }
    // The control bookkeeping of the GUI method, made on first request.
    BehaviourGUIState* GetOrCreateGuiState();

    // ---- Component operations ------------------------------------------------------------------
    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override { RunUpdate(); }
    void FixedUpdate() override { RunFixedUpdate(); }
    void LateUpdate() override { RunLateUpdate(); }
    void RunUpdate();
    void RunFixedUpdate();
    void RunLateUpdate();
    void OnLoaded(LoadMode mode) override;
    void Deactivate(DeactivateMode mode) override;
    void WillDestroy() override;
    const char* GetName() const override;
    void SetName(const char* text) override;
    // The wrapper changes the direct list calls' instance: they go until a list entry runs again.
    void SetScriptWrapper(void* wrapper) override;

    // ---- The object under construction ---------------------------------------------------------
    // The behaviour whose managed instance is being constructed (its constructor may ask for
    // it), else null.
    static Behaviour* ObjectUnderConstruction();

    // ---- Stored fields -------------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        EnabledComponent::Fields(visitor);
        visitor.Ref(ScriptFieldName, ScriptReferenceType, script, 0);
        visitor.String(NameFieldName, name);
    }

    // A read's script-field part waits for an instance (see the header comment).
    bool HoldsKeptScriptFields() const { return keptFields != nullptr; }
    struct KeptScriptFields;

    // The list nodes: the three update lists', the GUI module's and the render callback list's.
    UpdateListNode& UpdateNode() { return updateNode; }
    UpdateListNode& FixedUpdateNode() { return fixedUpdateNode; }
    UpdateListNode& LateUpdateNode() { return lateUpdateNode; }
    UpdateListNode& GuiNode() { return guiNode; }
    UpdateListNode& RenderCallbackNode() { return renderCallbackNode; }

private:
    // A slot's method; the empty handle without method table or beyond it.
    ScriptMethodHandle SlotMethod(int32_t slot) const;
    ScriptMethodHandle SlotMethod(BehaviourSlot slot) const { return SlotMethod(static_cast<int32_t>(slot)); }
    bool HasSlot(BehaviourSlot slot) const { return !SlotMethod(slot).IsEmpty(); }
    // An invocation of the method on the instance, the behaviour's id as exception context.
    void PrepareInvocation(ScriptInvocation& invocation, const ScriptMethodHandle& method) const;
    // Invokes the slot on the instance, exceptions logged; true when it raised.
    bool CallSlot(BehaviourSlot slot);
    // CallSlot only while the entity exists and is active.
    bool CallSlotWhileActive(BehaviourSlot slot);
    bool HasTraitA() const;
    bool EntityIsActive() const;
    // The managed instance still holds its native object (a script may destroy it).
    bool InstanceKeepsNative() const;

    void Awake();
    void EnsureStarted();
    static int32_t DelayedStart(NativeObject* target, void* userData);
    void RegisterInLists();
    void UnlinkAll();
    void RegisterEffects();
    void RunListEntry(BehaviourSlot slot);
    UpdateListNode* ListNodeOf(BehaviourSlot slot);
    // The run's direct call of a listed behaviour: the script's method on the instance through
    // the runtime's direct entry, exceptions logged under the behaviour's id.
    static void RunDirectListCall(EnabledComponent* owner, void* instance, void* entry);
    void ClearDirectListCalls();
    void WarnMissingScript() const;
    bool CanTakeScript(ObjectRef newScript) const;
    void DropScriptState();
    void ReleaseAudioFilter();
    bool PushMessageArgument(ScriptInvocation& invocation, MessageData& data);
    // After a read stored a new reference: puts the former one back and rebinds through
    // UpdateScriptState, so that the instance exists before the script's fields are read.
    void AfterScriptReferenceRead(ObjectRef formerScript);
    // At the load completion: binds the class of the referenced script asset when the binding
    // does not name it yet.
    void BindScriptOfLoadedAsset();
    // Reads the kept script fields into the instance when it is of the script they were read
    // with; drops them whenever there is an instance (scripting/behaviour_transfer.cpp).
    void ApplyKeptScriptFields();
    void DropKeptScriptFields();

    ObjectRef script;
    CoreString name;
    ScriptClassInfo* classInfo = nullptr;  // one reference held while set
    const ScriptMethodHandle* methods = nullptr;
    int32_t methodCount = 0;
    ScriptCoroutine* coroutines = nullptr;
    UpdateListNode updateNode;
    UpdateListNode fixedUpdateNode;
    UpdateListNode lateUpdateNode;
    UpdateListNode guiNode;
    UpdateListNode renderCallbackNode;
    BehaviourGUIState* guiState = nullptr;
    int32_t guiWord = 1;
    uint8_t awakeDone = 0;
    uint8_t started = 0;
    uint8_t guiFlag = 1;
    uint8_t destroyCalled = 0;
    uint32_t audioKey = 0;
    KeptScriptFields* keptFields = nullptr;

    friend struct BehaviourTransferRoutines;
};
