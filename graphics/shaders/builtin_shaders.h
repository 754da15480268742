#pragma once
// The two shaders the engine finds by fixed names among the built-in resources: the default
// shader, whose runtime every unbuilt or unsupported shader shares, and the quad shader of
// full-screen draws. Main thread.

class Shader;

constexpr const char* DefaultShaderName = "Internal-ErrorShader.shader";
constexpr const char* QuadShaderName = "Internal-Quads.shader";

// The cached default shader, else the built-in one (whose runtime becomes the shared one).
Shader* GetDefaultShader();
Shader* GetCachedDefaultShader();
// The default shader is being destroyed: the next GetDefaultShader looks it up again.
void ForgetDefaultShader();
Shader* GetQuadShader();
// Engine shut-down: both caches empty (the built-in resources are unloaded next).
void ForgetBuiltinShaders();
