#pragma once
// The script bridge services the object store calls while it produces a script behaviour:
// the script class a script asset describes, and binding a behaviour to its script. The
// scripting library fills the record at start-up; tests fill it with fakes. With a slot
// empty no asset has a script class and behaviours are not bound.

#include <cstdint>

class NativeObject;

// Persistent class id of the script assets.
constexpr int32_t ScriptAssetClassId = 115;

struct ObjectStoreScriptSlots {
    // The script class the asset describes, or null.
    void* (*ScriptAssetClass)(NativeObject* asset) = nullptr;
    // Stores the script asset's instance id in the behaviour's script reference field and
    // binds the behaviour to the class and the asset (either may be null).
    void (*SetScript)(NativeObject* behaviour, int32_t scriptInstanceId, void* scriptClass, NativeObject* asset) = nullptr;
};

ObjectStoreScriptSlots& GetObjectStoreScriptSlots();
