#pragma once
// The shader subsystem's name tables: InitShaderSystem creates the keyword table
// (ShaderNameTable) and the tag-word table (ShaderNameToIndex) once at start-up;
// CleanupShaderSystem frees them in the reverse order at shut-down. The property-id registry
// has its own pair (InitShaderPropertyIds, CleanupShaderPropertyIds).

void InitShaderSystem();
void CleanupShaderSystem();
