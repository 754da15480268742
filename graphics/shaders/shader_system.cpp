/*
 * Puts creating and freeing the two name tables behind one pair of calls.
 */
#include "graphics/shaders/shader_system.h"

#include "graphics/shaders/shader_name_table.h"
#include "graphics/shaders/shader_name_to_index.h"

void InitShaderSystem()
{
    ShaderNameTable::Create();
    InitShaderNameToIndex();
}

void CleanupShaderSystem()
{
    ShaderNameTable::Destroy();
    CleanupShaderNameToIndex();
}
