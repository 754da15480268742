#pragma once
// The pass a script made active for its next draws (the bindings set it): the shader it belongs
// to and the runtime pass. A shader whose runtime goes away clears it first, so the cached pass
// never outlives its runtime. Main thread.

#include <cstdint>

class Shader;
class ShaderPassRuntime;

struct ScriptActivePass {
    const Shader* shader = nullptr;
    ShaderPassRuntime* pass = nullptr;
    int32_t passIndex = -1;
};

ScriptActivePass& GetScriptActivePass();
// Forgets the active pass when it belongs to the shader.
void ClearScriptActivePassOf(const Shader* shader);
