#pragma once
// Finding shaders by name: through the shader-name registry (the last unflagged shader of the
// name wins), with a table of superseded names as a second chance, and the lookup a shader's
// preparation uses (its own dependency list only, once that list is resolved). Main thread.

#include "core/containers/dynamic_array.h"
#include "objects/object_ref.h"

class Shader;

// The current name of a superseded shader name, or null.
const char* MapSupersededShaderName(const char* name);
// Null when there is no registry.
Shader* FindShaderByName(const char* name);
// resolved: names are looked up in dependencies only. Otherwise the registry answers, and the
// found shader joins dependencies once. A shader flagged for preparation is prepared.
Shader* FindShaderForShader(const char* name, DynamicArray<ObjectRef>& dependencies, bool resolved);
