#pragma once
// The script-class queries that the entity code calls upward into the script bridge, beside
// ScriptBridgeObjectSlots (objects/script_bridge_object_slots.h): finding a script behaviour
// by script class and naming one. The scripting library fills the record at start-up; tests
// fill it with fakes. With a slot empty no object has a script class: the queries for script
// behaviours find nothing and the texts fall back to the native class name.

#include <cstdint>

class NativeObject;

// The persistent class id of the script behaviours, whose objects are told apart by the
// script class of their wrapper.
constexpr int32_t ScriptBehaviourClassId = 114;

struct ScriptClassSlots {
    // The script class of a script wrapper.
    void* (*ClassOfWrapper)(void* wrapper) = nullptr;
    // Whether the script class is the base class or derives from it.
    bool (*IsSubclassOf)(void* scriptClass, void* baseClass) = nullptr;
    // The name of a script class.
    const char* (*ClassName)(void* scriptClass) = nullptr;
};

ScriptClassSlots& GetScriptClassSlots();

// Whether a class index lies in the range of the script behaviours (false while that class
// is not registered).
bool IsScriptBehaviourClassIndex(uint32_t classIndex);

// The script class of an object's wrapper; null without wrapper or bridge.
void* ScriptClassOfObject(const NativeObject& object);

// What a component counts as for the scripts' requirements: a script behaviour its own
// script class, any other component the script class the bridge keeps for its native class
// (null without one).
void* ScriptClassOfComponent(const NativeObject& component);
// Whether the script class is the type or derives from it (false when either is null).
bool ScriptClassMatches(void* scriptClass, void* type);
// The name of a script class, or "(script)" when it has none.
const char* ScriptClassNameOrDefault(void* scriptClass);
