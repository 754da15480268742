#pragma once
// GUIBuiltinObject: the GUI's table of built-in objects, whose one entry (index 0) is the
// built-in resource ResourceName of the script behaviour class: a script-backed object that
// scripts reach through the GUI's drawing calls. It is looked up once and kept by instance id, so
// a restart of the object system leaves no stale pointer behind; a lookup that found nothing is
// not repeated (nor reported again) while the built-in resources stay the same. Main thread.

#include <cstdint>

class NativeObject;

namespace GUIBuiltinObject {

constexpr const char* ResourceName = "EngineGUI/DefaultSkin.gui";
constexpr int32_t Count = 1;

// The object of index 0, the one entry (callers check an index against Count); null while the
// resource is missing.
NativeObject* Get();

}  // namespace GUIBuiltinObject
