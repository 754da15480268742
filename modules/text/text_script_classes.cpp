/*
 * Looks up and holds the script classes that the text module needs, and converts glyph records to
 * and from their script form. The first Get registers Build and Free with the script class cache
 * and then builds; a later Free drops the storage, and the next Build or Get makes it again.
 * ToScript and FromScript share none of this state.
 */
#include "modules/text/text_script_classes.h"

#include <new>

#include "core/memory/memory_manager.h"
#include "modules/text/glyph_record.h"
#include "scripting/script_class_cache.h"
#include "scripting/script_core.h"
#include "scripting/script_exception.h"

namespace {

// Null before the first build, after Free, and when the allocation in Build failed.
FontScriptClasses* cache = nullptr;
// Stays true after Free, so a rebuild through Get does not register the same pair of callbacks
// twice.
bool registered = false;

ScriptClassPtr Find(const char* name)
{
    return ScriptCore::FindClassOrReport(ScriptCore::CoreAssemblyName, FontScriptClasses::Namespace, name);
}

void CopyRect(const Rectf& rect, float (&out)[4])
{
    out[0] = rect.x;
    out[1] = rect.y;
    out[2] = rect.width;
    out[3] = rect.height;
}

}  // namespace

void FontScriptClasses::Build()
{
    if (cache == nullptr) {
        void* storage = MemAlloc(sizeof(FontScriptClasses), 16, Label76, 0);
        if (storage == nullptr)
            return;
        cache = new (storage) FontScriptClasses();
    }
    // Runs on existing storage too, so calling Build again replaces the four handles with fresh
    // lookups.
    cache->characterInfoClass = Find(CharacterInfoClassName);
    cache->characterRecordClass = Find(CharacterRecordClassName);
    cache->lineRecordClass = Find(LineRecordClassName);
    cache->vertexClass = Find(VertexClassName);
}

void FontScriptClasses::Free()
{
    if (cache == nullptr)
        return;
    // The storage came from MemAlloc and placement new, so the destructor is called by hand and
    // the memory goes back under the same label.
    cache->~FontScriptClasses();
    MemFree(cache, Label76);
    cache = nullptr;
}

const FontScriptClasses& FontScriptClasses::Get()
{
    // Stands in when storage could not be allocated: its handles are all null, so ClassOrRaise
    // raises on them and Get still returns a valid reference.
    static const FontScriptClasses none;
    if (cache == nullptr) {
        if (!registered) {
            ScriptClassCache::Register(&FontScriptClasses::Build, &FontScriptClasses::Free);
            registered = true;
        }
        Build();
    }
    return cache != nullptr ? *cache : none;
}

ScriptClassPtr FontScriptClasses::ClassOrRaise(ScriptClassPtr klass, const char* name)
{
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s.%s is missing from %s", Namespace, name,
                                ScriptCore::CoreAssemblyName);
    return klass;
}

ScriptCharacterInfo FontScript::ToScript(const GlyphRecord& glyph)
{
    ScriptCharacterInfo info;
    info.index = int32_t(glyph.index);
    CopyRect(glyph.uv, info.uv);
    CopyRect(glyph.vert, info.vert);
    info.advance = glyph.advance;
    info.size = glyph.size;
    info.style = int32_t(glyph.style);
    info.flipped = glyph.flipped;
    return info;
}

GlyphRecord FontScript::FromScript(const ScriptCharacterInfo& info)
{
    GlyphRecord glyph;
    glyph.index = uint32_t(info.index);
    // The order x, y, width, height must mirror CopyRect, or a round trip would swap components.
    glyph.uv = Rectf(info.uv[0], info.uv[1], info.uv[2], info.uv[3]);
    glyph.vert = Rectf(info.vert[0], info.vert[1], info.vert[2], info.vert[3]);
    glyph.advance = info.advance;
    glyph.size = info.size;
    glyph.style = uint32_t(info.style);
    // A script may store any byte here; 2, for example, becomes 1.
    glyph.flipped = info.flipped != 0 ? 1 : 0;
    return glyph;
}
