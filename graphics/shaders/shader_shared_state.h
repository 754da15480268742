#pragma once
// What every shader shares: the runtime of the default shader (the one unbuilt and unsupported
// shaders draw with), the global maximum level of detail, and the services the runtime and
// binding layers call back into (finding shaders by name, the default pass, the queues of the
// re-evaluation). Main thread.

#include <cstdint>

class Shader;
class ShaderRuntime;

// Null before the default shader has been found.
ShaderRuntime* GetSharedShaderRuntime();
void SetSharedShaderRuntime(ShaderRuntime* runtime);

// The largest int32 once per engine start (start-up phase 2, or the first shader made while no
// shared runtime exists).
void InitGlobalMaximumLOD();
int32_t GetGlobalMaximumLOD();
// A new value chooses the sub-shaders of every live shader again; the same value does nothing.
void SetGlobalMaximumLOD(int32_t value);

// Engine shut-down: the shared runtime is freed, the default shader lets go of it, and the
// next start initialises the global LOD again.
void DestroySharedShaderRuntime();

// Fills the runtime's and binding's service slots from the shader layer (class registration).
void InstallShaderServices();
