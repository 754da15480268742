/*
 * Keeps a single object behind a file-local pointer and copies its fields into other instances on
 * request. Get returns null until Create has succeeded and again after Destroy. The pointer is
 * neither atomic nor locked, so creation and destruction must not overlap with readers.
 */
#include "graphics/shaders/global_shader_properties.h"

#include <new>

#include "core/memory/memory_manager.h"

namespace {
GlobalShaderProperties* globalProperties = nullptr;
}

GlobalShaderProperties* GlobalShaderProperties::Get() { return globalProperties; }

GlobalShaderProperties* GlobalShaderProperties::Create()
{
    if (globalProperties != nullptr)
        return globalProperties;
    // Destroy must free with this same label. A failed allocation leaves the pointer null, so the
    // next call tries again.
    void* storage = MemAlloc(sizeof(GlobalShaderProperties), alignof(GlobalShaderProperties), Label20, 0);
    if (storage != nullptr)
        globalProperties = new (storage) GlobalShaderProperties();
    return globalProperties;
}

void GlobalShaderProperties::Destroy()
{
    if (globalProperties == nullptr)
        return;
    globalProperties->~GlobalShaderProperties();
    MemFree(globalProperties, Label20);
    globalProperties = nullptr;
}

void GlobalShaderProperties::CopyFrom(const GlobalShaderProperties& source)
{
    if (&source == this)
        return;
    word = source.word;
    keywords = source.keywords;
    sheet.CopyFrom(source.sheet);
    passStencilEnabled = source.passStencilEnabled;
    parallelRendering = source.parallelRendering;
    passCacheDisabled = source.passCacheDisabled;
    flags[0] = source.flags[0];
    flags[1] = source.flags[1];
}

ShaderKeywordScope::ShaderKeywordScope(const ShaderKeywordSet& added, GlobalShaderProperties& properties)
    : globals(properties), saved(properties.keywords)
{
    // The saved set is taken before this loop adds bits, so nested scopes must end in reverse
    // order.
    for (int32_t word = 0; word < ShaderKeywordWordCount; ++word)
        globals.keywords.words[word] |= added.words[word];
}
