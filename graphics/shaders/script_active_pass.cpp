/*
 * Holds the one process-wide active-pass record and puts it back to its defaults when its shader
 * is cleared.
 */
#include "graphics/shaders/script_active_pass.h"

ScriptActivePass& GetScriptActivePass()
{
    static ScriptActivePass active;
    return active;
}

void ClearScriptActivePassOf(const Shader* shader)
{
    ScriptActivePass& active = GetScriptActivePass();
    if (shader != nullptr && active.shader == shader)
        active = ScriptActivePass{};
}
