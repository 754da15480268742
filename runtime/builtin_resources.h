#pragma once
// BuiltinResources: the engine's own assets (default shaders, the GUI's shaders, the default font with its
// material and texture, the primitive meshes, textures, the UI sprite and the splash's engine
// logo sprite, two script behaviours (one the GUI's built-in object) and three script assets),
// kept in the built-in resources file under fixed local file ids and looked up by name and class.
//
// One manager per process, made by CreateInstance (from the priority initialisation table)
// and freed by DestroyInstance at process teardown. BuildTable asks the object store for the
// instance id of every row and loads nothing: an asset is loaded through the ordinary load
// road the first time GetByName finds it. The manager owns its table and path, never the
// objects the rows name; those stay the object system's until UnloadAll destroys them.
//
// Threads: the table is built and emptied on the main thread (start-up phase 2 and engine
// shut-down); in between it is only read, and lookups take no lock of their own. Loading a
// found object follows the object store's locking.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"

struct TypeRecord;
class NativeObject;

struct BuiltinResourceEntry {
    const char* name;  // static text, never freed
    const TypeRecord* type;  // null while the row's class is not registered
    int64_t localFileId;
    int32_t instanceId;
    bool flag;  // set for the font, its shader and six meshes; nothing reads it

    // Names as NUL-terminated unsigned bytes, then the persistent class id; an entry without
    // a type record comes before every entry of the same name that has one.
    static bool Less(const BuiltinResourceEntry& left, const BuiltinResourceEntry& right);
};

class BuiltinResources {
public:
    // The store path of the built-in resources file; start-up maps it to the application
    // folder's copy.
    static constexpr const char* FilePath = "library/engine default resource";
    // The one name that GetByName searches before the table is prepared.
    static constexpr const char* EarlyName = "WhiteTex";
    static constexpr uint32_t RowCount = 70;

    // Allocates the manager (label 51, 16-byte aligned); null is stored when that fails.
    static void CreateInstance();
    static void DestroyInstance();

    // Assigns the file path, sets prepared and enters every row with the id the object store
    // gives (file path, local file id), then sorts the table.
    void BuildTable();
    // The instance id of the row of exactly this class and name, or 0; loads nothing. The name
    // is compared up to its first NUL.
    int32_t FindInstanceId(const TypeRecord* type, std::string_view name) const;
    // The row's object, loaded on demand, when it is of the class or one derived from it;
    // otherwise one error report and null. Before preparation every name but EarlyName
    // answers null silently.
    NativeObject* GetByName(const TypeRecord* type, std::string_view name) const;
    // Destroys every row's object that is in memory (nothing is loaded for it) and empties
    // the table; the path and the prepared flag stay, so later lookups report and fail.
    void UnloadAll();

    bool IsPrepared() const { return prepared; }
    // Changes whenever the table is built or emptied, and differs between managers of one
    // process: what a caller remembers about a lookup (a row it found missing) holds only while
    // this stays the same, even when a later manager sits at the same address.
    uint32_t TableGeneration() const { return generation; }
    const DynamicArray<BuiltinResourceEntry>& Entries() const { return entries; }
    const CoreString& Path() const { return path; }

private:
    BuiltinResources();

    DynamicArray<BuiltinResourceEntry> entries;
    CoreString path;
    bool prepared = false;
    uint32_t generation = 0;
};

// The single manager, or null before CreateInstance and after DestroyInstance.
BuiltinResources* GetBuiltinResourceManager();

// BuildTable on the single manager; a no-op without one. Step 10 of GraphicsAndManagers.
void InitializeBuiltinResources();
