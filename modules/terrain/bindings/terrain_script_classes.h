#pragma once
// TerrainScriptClassCache: the script classes the terrain calls build arrays and records of,
// looked up by name in the core script assembly on first use and again after every reload of
// the assemblies (through the script bridge's class-cache lists, which drop it before a reload
// and build it after a load). One per process, under label 76. A class the assembly lacks is
// reported once per build and stays null; inside a native call ClassOrRaise then raises instead
// of handing the runtime a null class.
//
// Main thread, the script runtime's.

#include "platform/script_runtime/script_runtime_handles.h"

struct TerrainScriptClassCache {
    static constexpr const char* DetailPrototypeClassName = "DetailPrototype";
    static constexpr const char* SplatPrototypeClassName = "SplatPrototype";
    static constexpr const char* TerrainClassName = "Terrain";
    static constexpr const char* TreeInstanceClassName = "TreeInstance";
    static constexpr const char* TreePrototypeClassName = "TreePrototype";

    ScriptClassPtr detailPrototypeClass = nullptr;
    ScriptClassPtr splatPrototypeClass = nullptr;
    ScriptClassPtr terrainClass = nullptr;
    ScriptClassPtr treeInstanceClass = nullptr;
    ScriptClassPtr treePrototypeClass = nullptr;

    // The cache, built on first use (and registered with the bridge's class caches then); an
    // empty record when it cannot be allocated.
    static const TerrainScriptClassCache& Get();
    // True while a built cache exists.
    static bool IsBuilt();
    static void Build();
    static void Drop();

    // The class, or the engine exception naming the class the core assembly lacks.
    static ScriptClassPtr ClassOrRaise(ScriptClassPtr klass, const char* name);
};
