#pragma once
// FontScriptClasses: the managed value classes of the text module's script side, looked up once
// in the core script assembly and dropped before every reload of the script assemblies (through
// the script bridge's class-cache lists): the font's character information, and the character,
// line and vertex records of script text generators. A missing class is reported once per build
// and stays null; a native call that needs it then raises.
//
// ScriptCharacterInfo is the 52-byte script view of a glyph record, copied field by field.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "math/rect.h"
#include "platform/script_runtime/script_runtime_handles.h"

struct GlyphRecord;

struct ScriptCharacterInfo {
    int32_t index = 0;
    float uv[4] = {};
    float vert[4] = {};
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    uint8_t flipped = 0;
    uint8_t padding[3] = {};
};
static_assert(sizeof(ScriptCharacterInfo) == 52, "scripts read character information as 52 bytes");

struct FontScriptClasses {
    static constexpr const char* Namespace = "Engine.Core";
    static constexpr const char* CharacterInfoClassName = "CharacterInfo";
    static constexpr const char* CharacterRecordClassName = "TextCharacterRecord";
    static constexpr const char* LineRecordClassName = "TextLineRecord";
    static constexpr const char* VertexClassName = "UIMeshVertex";

    ScriptClassPtr characterInfoClass = nullptr;
    ScriptClassPtr characterRecordClass = nullptr;
    ScriptClassPtr lineRecordClass = nullptr;
    ScriptClassPtr vertexClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then).
    static const FontScriptClasses& Get();
    static void Build();
    static void Free();
    // Inside a native call only: a class the assembly lacks raises.
    static ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name);
};

namespace FontScript {
ScriptCharacterInfo ToScript(const GlyphRecord& glyph);
// The glyph of a script's record, the fields a script does not see at their defaults.
GlyphRecord FromScript(const ScriptCharacterInfo& info);
}  // namespace FontScript
