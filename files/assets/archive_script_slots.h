#pragma once
// The script bridge service that the archive asset's loads call upward, beside the class
// queries the object model declares (objects/script_class_slots.h, ScriptClassOfNativeClass
// in objects/script_bridge_object_slots.h). The scripting library fills the record at
// start-up; tests fill it with a fake. With the slot empty only objects that already have a
// wrapper have a script class.

class NativeObject;

struct ArchiveScriptSlots {
    // The object's script wrapper, created when it has none (takes the global object lock).
    void* (*GetOrCreateWrapperLocked)(NativeObject& object) = nullptr;
};

ArchiveScriptSlots& GetArchiveScriptSlots();

// The script class of the object's wrapper, the wrapper created on demand; null without a
// wrapper or bridge.
void* ScriptClassOfObjectCreatingWrapper(NativeObject& object);
