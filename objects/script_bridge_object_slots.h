#pragma once
// The script bridge services that the object model calls upward, beside the handle slots
// the core already declares (ScriptBridgeSlots in core/services/service_slots.h:
// NewPinnedHandle, FreeHandle). The scripting library fills the records at start-up: the
// script bridge ScriptBridgeObjectSlots, its script behaviour services
// ScriptBehaviourObjectSlots; tests fill them with fakes. Without a script runtime no object
// has a wrapper.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class Component;
struct TypeRecord;

struct ScriptBridgeObjectSlots {
    // Clears the wrapper's pointer to its native object.
    void (*DetachWrapper)(void* wrapper) = nullptr;
    // Script exceptions; in the bridge neither returns. Empty: nothing is raised.
    // The script argument exception for a null argument, naming the parameter.
    void (*ThrowArgumentNull)(const char* parameterName) = nullptr;
    // A script exception with the message (ScriptException::ThrowViaCore).
    void (*ThrowViaCore)(const char* message) = nullptr;

    // ---- Class load settings and the script thread slot (the load queue) ----------------
    // The bucket override of the record's class in the bridge's ClassLoadSettings: 0 to 13,
    // or 14 for none. Empty: 14 for every class. Neither slot is passed a null record.
    int32_t (*BucketOverride)(const TypeRecord* record) = nullptr;
    // The execution order of the object of the id: its script's for a class derived from
    // ScriptBehaviour (0 when it has none), else its class's default. Empty: 0.
    int32_t (*ExecutionOrderOf)(int32_t instanceId, const TypeRecord* record) = nullptr;
    // The calling thread's ScriptThreadSlot value, read and replaced. Empty: the slot holds
    // no value.
    void* (*GetScriptThreadSlot)() = nullptr;
    void (*SetScriptThreadSlot)(void* value) = nullptr;

    // ---- Script classes ----------------------------------------------------------------------
    // The namespace of a script class ("" for none).
    const char* (*ClassNamespace)(void* scriptClass) = nullptr;
    // The script class the bridge keeps for a native class, or null.
    void* (*ScriptClassOfNativeClass)(const TypeRecord* record) = nullptr;

    // ---- Unreferenced-object collection ------------------------------------------------------
    // Empty LivenessWalkBegin: no script runtime is loaded, and the collection takes its
    // branches without one. The batch callback receives arrays of script objects.
    using LivenessBatch = void (*)(void* const* scriptObjects, uint32_t count, void* userData);
    void* (*LivenessWalkBegin)(uint32_t expectedCount, LivenessBatch batch, void* userData) = nullptr;
    void (*LivenessWalkFromRoots)(void* walk) = nullptr;
    void (*LivenessWalkEnd)(void* walk) = nullptr;
    // The instance id of the native object a script object stands for (0 for none).
    int32_t (*NativeIdOfScriptObject)(void* scriptObject) = nullptr;
};

ScriptBridgeObjectSlots& GetScriptBridgeObjectSlots();

// The script behaviours' services that the object model calls upward: adding, destroying and
// collecting script behaviours. The scripting library's behaviour services fill the record
// (beside the bridge, which fills ScriptBridgeObjectSlots); tests fill it with fakes.
struct ScriptBehaviourObjectSlots {
    // Script classes and script assets are opaque to the object model. Without a runtime
    // the script behaviour class (114) is not registered, so these are never reached.
    // The script asset whose class is the script class, or null.
    void* (*FindScriptAssetOfClass)(void* scriptClass) = nullptr;
    // The script class of the script asset whose class has the name, or null.
    void* (*FindScriptClassByName)(const char* name) = nullptr;
    // The validity code of a script asset (0 valid; -1, -3, -4, -5, -6 or another code),
    // and the asset's flag that its class is missing.
    int32_t (*ValidateScriptAsset)(void* scriptAsset, bool& classMissing) = nullptr;
    // The name of a script asset, for texts.
    const char* (*ScriptAssetName)(void* scriptAsset) = nullptr;
    // Appends the types (script classes) the script class requires; nulls may appear.
    void (*RequiredTypes)(void* scriptClass, DynamicArray<void*>& out) = nullptr;
    // The class carrying the disallow-multiple mark for the script class (itself or a
    // base), or null.
    void* (*DisallowMultipleClass)(void* scriptClass) = nullptr;
    // Attaches the script to a new behaviour, by asset when there is one, else by class;
    // the behaviour may be destroyed by it.
    void (*AttachScript)(Component* behaviour, void* scriptAsset, void* scriptClass) = nullptr;
    // The behaviour's own byte that marks it as being destroyed.
    bool (*IsBehaviourBeingDestroyed)(const Component* behaviour) = nullptr;

    // ---- Unreferenced-object collection ------------------------------------------------------
    // Walks from the behaviour's script object and from each of its further script objects,
    // after marking the object of its script reference through markById (a walk that
    // ScriptBridgeObjectSlots::LivenessWalkBegin made).
    void (*LivenessWalkFromBehaviour)(void* walk, Component* behaviour, void (*markById)(int32_t, void*),
                                      void* markData) = nullptr;
    // Called on each script behaviour about to be unloaded while still alive.
    void (*BeforeUnload)(Component* behaviour) = nullptr;
};

ScriptBehaviourObjectSlots& GetScriptBehaviourObjectSlots();
