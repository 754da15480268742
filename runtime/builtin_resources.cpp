/*
 * Maps a name and a class to the instance id of a built-in object. BuildTable resolves the
 * constant rows into entries with type records and instance ids, then sorts them; FindInstanceId
 * does a binary search with the same comparison, and GetByName turns the id into an object and
 * checks its class. CreateInstance has to come before InitializeBuiltinResources, which does
 * nothing without a manager. Each build or unload gives the table a new generation number, so a
 * holder of earlier results can tell that they are out of date.
 */
#include "runtime/builtin_resources.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "objects/instance_id_map.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/script_class_slots.h"
#include "objects/type_registry.h"
#include "serialize/object_store.h"
#include "serialize/object_store_script_slots.h"

namespace {

// Null before CreateInstance, after DestroyInstance and when the allocation failed, so callers of
// GetBuiltinResourceManager have to check it.
BuiltinResources* manager = nullptr;

struct BuiltinRow {
    int32_t classId;
    // Together with FilePath, the key by which BuildTable asks the object store for the instance
    // id. Names repeat between rows, so a name alone does not identify one.
    int64_t localFileId;
    bool flag;
    const char* name;
};

// Persistent class ids, which BuildTable turns into type records. They also decide the order of
// entries that share a name.
constexpr int32_t ShaderClassId = 48;
constexpr int32_t Texture2DClassId = 28;
constexpr int32_t MaterialClassId = 21;
constexpr int32_t FontClassId = 128;
constexpr int32_t MeshClassId = 43;
constexpr int32_t SpriteClassId = 213;

// The default font, its material and its glyph texture share one name; so do the sprite and
// its texture. The classes tell them apart.
constexpr const char* FontName = "DefaultFont";
constexpr const char* SpriteName = "UISprite";

// In the order BuildTable enters them; sorting loses it.
constexpr BuiltinRow Rows[] = {
    // The graphics library's default and quad shaders (graphics/shaders/builtin_shaders.h).
    {ShaderClassId, 17, false, "Internal-ErrorShader.shader"},
    {ShaderClassId, 68, false, "Internal-Quads.shader"},
    {ShaderClassId, 69, false, "Internal-Flare.shader"},
    {ShaderClassId, 10770, false, "UI-Default.shader"},
    {ShaderClassId, 10782, false, "UI-DefaultFont.shader"},
    // The immediate-mode GUI's texture, text and script texture shaders.
    {ShaderClassId, 10783, false, "GUI-Texture.shader"},
    {ShaderClassId, 10784, false, "GUI-Text.shader"},
    {ShaderClassId, 10785, false, "GUI-ScriptTexture.shader"},
    {Texture2DClassId, 10001, false, BuiltinResources::EarlyName},
    {MaterialClassId, 10100, false, FontName},
    {ShaderClassId, 10101, true, "Font.shader"},
    {FontClassId, 10102, true, FontName},
    {Texture2DClassId, 10103, false, FontName},
    {MeshClassId, 10202, true, "Cube.mesh"},
    {MeshClassId, 10206, true, "Cylinder.mesh"},
    {MeshClassId, 10207, true, "Sphere.mesh"},
    {MeshClassId, 10208, true, "Capsule.mesh"},
    {MeshClassId, 10209, true, "Plane.mesh"},
    {MeshClassId, 10210, true, "Quad.mesh"},
    {MeshClassId, 10211, false, "Cone.mesh"},
    {MeshClassId, 10212, false, "Torus.mesh"},
    {MeshClassId, 10213, false, "Arrow.mesh"},
    {MeshClassId, 10200, false, "LowPolySphere.mesh"},
    {MeshClassId, 10203, false, "Disc.mesh"},
    {MeshClassId, 10204, false, "Wedge.mesh"},
    {MeshClassId, 10205, false, "Tetrahedron.mesh"},
    {Texture2DClassId, 10400, false, "Background.tex"},
    {Texture2DClassId, 10401, false, "InputFieldBackground.tex"},
    {Texture2DClassId, 10402, false, "Knob.tex"},
    {Texture2DClassId, 10407, false, "Checkmark.tex"},
    {Texture2DClassId, 10408, false, "DropdownArrow.tex"},
    {Texture2DClassId, 10409, false, "UIMask.tex"},
    {Texture2DClassId, 10410, false, "DefaultParticle.tex"},
    {Texture2DClassId, 10411, false, "SoftParticle.tex"},
    {Texture2DClassId, 10413, false, "DefaultCursor.tex"},
    {Texture2DClassId, 10414, false, "SplashLogo.tex"},
    {Texture2DClassId, 10403, false, SpriteName},
    {SpriteClassId, 10404, false, SpriteName},
    {SpriteClassId, 10415, false, "SplashLogo"},
    {ScriptBehaviourClassId, 11000, false, "DefaultBehaviour"},
    // The GUI's built-in object (modules/ui/gui/gui_builtin_object.h).
    {ScriptBehaviourClassId, 11100, false, "EngineGUI/DefaultSkin.gui"},
    {Texture2DClassId, 11001, false, "Glyph-A.tex"},
    {Texture2DClassId, 11002, false, "Glyph-B.tex"},
    {Texture2DClassId, 11003, false, "Glyph-C.tex"},
    {Texture2DClassId, 11004, false, "Glyph-D.tex"},
    {Texture2DClassId, 11005, false, "Glyph-E.tex"},
    {Texture2DClassId, 11006, false, "Glyph-F.tex"},
    {Texture2DClassId, 11007, false, "Glyph-G.tex"},
    {Texture2DClassId, 11008, false, "Glyph-H.tex"},
    {Texture2DClassId, 11009, false, "Glyph-I.tex"},
    {Texture2DClassId, 11010, false, "Glyph-J.tex"},
    {Texture2DClassId, 11011, false, "Glyph-K.tex"},
    {Texture2DClassId, 11012, false, "Glyph-L.tex"},
    {Texture2DClassId, 11013, false, "Glyph-M.tex"},
    {Texture2DClassId, 11014, false, "Glyph-N.tex"},
    {Texture2DClassId, 11015, false, "Glyph-O.tex"},
    {Texture2DClassId, 11016, false, "Glyph-P.tex"},
    {Texture2DClassId, 11017, false, "Glyph-Q.tex"},
    {Texture2DClassId, 11018, false, "Glyph-R.tex"},
    {Texture2DClassId, 11019, false, "Glyph-S.tex"},
    {Texture2DClassId, 11020, false, "Glyph-T.tex"},
    {Texture2DClassId, 11021, false, "Glyph-U.tex"},
    {Texture2DClassId, 11022, false, "Glyph-V.tex"},
    {Texture2DClassId, 11023, false, "Glyph-W.tex"},
    {Texture2DClassId, 11024, false, "Glyph-X.tex"},
    {Texture2DClassId, 11025, false, "Glyph-Y.tex"},
    {Texture2DClassId, 11026, false, "Glyph-Z.tex"},
    {ScriptAssetClassId, 11998, false, "EngineScripts.Core"},
    {ScriptAssetClassId, 11999, false, "EngineScripts.Interface"},
    {ScriptAssetClassId, 12001, false, "EngineScripts.Editor"},
};
// Adding or removing a row means changing RowCount as well; BuildTable reserves exactly that many
// entries.
static_assert(sizeof(Rows) / sizeof(Rows[0]) == BuiltinResources::RowCount);
static_assert(sizeof("WhiteTex") - 1 == 8);

// Unsigned bytes up to the first NUL; a name that is a prefix of the other comes first.
int CompareNames(std::string_view left, std::string_view right)
{
    const size_t common = std::min(left.size(), right.size());
    // An empty view may hold a null data pointer, which memcmp must not be given even for a length
    // of 0.
    if (common != 0) {
        if (const int order = std::memcmp(left.data(), right.data(), common); order != 0)
            return order;
    }
    // Reached when the shared bytes are equal, so length decides: "Font" against "Font.shader"
    // gives -1, and equal lengths give 0.
    return left.size() < right.size() ? -1 : (left.size() > right.size() ? 1 : 0);
}

// Without a NUL, find returns npos, which min cuts to the full size. For the four bytes U, I, NUL,
// x it returns 2, and the key becomes "UI".
std::string_view UpToFirstNul(std::string_view text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

// Absent type records order before present ones; present ones by persistent class id.
int CompareTypes(const TypeRecord* left, const TypeRecord* right)
{
    // The difference of the two tests gives the order: absent against present is 0 - 1 = -1, and
    // two absent types compare equal at 0.
    if (left == nullptr || right == nullptr)
        return (left != nullptr) - (right != nullptr);
    // Comparisons stand in for a subtraction, which could wrap or overflow. Class 28 against 213
    // gives 0 - 1 = -1.
    return (left->persistentId > right->persistentId) - (left->persistentId < right->persistentId);
}

// The name decides first and the type only between equal names. The three "DefaultFont" entries
// therefore stand side by side as material (21), texture (28) and font (128). Sorting and
// searching both rely on this one order; a change to only one of them would break the binary
// search.
int CompareEntry(const BuiltinResourceEntry& entry, std::string_view name, const TypeRecord* type)
{
    if (const int order = CompareNames(entry.name, name); order != 0)
        return order;
    return CompareTypes(entry.type, type);
}

void ReportUnloadable(std::string_view name)
{
    const CoreString message = "The built-in resource \"" + CoreString(name) + "\" was not found or is not of the "
                               "class asked for: this built-in resource cannot be loaded.";
    Report(message.c_str(), 0, __FILE__, __LINE__, ReportMode::Error, 0, 0, 0);
}

// Managers are made and their tables built on the main thread only.
uint32_t NextTableGeneration()
{
    // Shared by all managers rather than kept in one, so a manager made after DestroyInstance does
    // not repeat its predecessor's numbers. The first number handed out is 1.
    static uint32_t last = 0;
    return ++last;
}

}  // namespace

bool BuiltinResourceEntry::Less(const BuiltinResourceEntry& left, const BuiltinResourceEntry& right)
{
    return CompareEntry(left, right.name, right.type) < 0;
}

BuiltinResources::BuiltinResources() : entries(LabelNewDelete), generation(NextTableGeneration()) {}

void BuiltinResources::CreateInstance()
{
    void* storage = MemAlloc(sizeof(BuiltinResources), 16, Label51, AllocOptionAllowFailure);
    // Constructed in place because the memory comes from MemAlloc; DestroyInstance accordingly
    // calls the destructor by hand and frees under the same label.
    manager = storage != nullptr ? new (storage) BuiltinResources() : nullptr;
}

void BuiltinResources::DestroyInstance()
{
    if (manager == nullptr)
        return;
    manager->~BuiltinResources();
    MemFree(manager, Label51);
    manager = nullptr;
}

BuiltinResources* GetBuiltinResourceManager() { return manager; }

void InitializeBuiltinResources()
{
    if (manager != nullptr)
        manager->BuildTable();
}

void BuiltinResources::BuildTable()
{
    path = FilePath;
    prepared = true;
    ObjectStore* store = ObjectStore::Get();
    // A second build starts over rather than doubling every row.
    entries.Resize(0);
    entries.Reserve(RowCount);
    for (const BuiltinRow& row : Rows) {
        // Without a store the row is still entered, with id 0, the value FindInstanceId also
        // returns for no match. Ids and types are resolved only here, so a store or class that
        // appears later is picked up by the next build.
        const int32_t instanceId = store != nullptr ? store->InstanceIdOf(FilePath, row.localFileId) : 0;
        entries.PushBack(BuiltinResourceEntry{row.name, TypeRegistry::FindByPersistentID(row.classId), row.localFileId,
                                              instanceId, row.flag});
    }
    // Needed by the lower_bound in FindInstanceId, as the rows are not written in name order.
    std::sort(entries.begin(), entries.end(), &BuiltinResourceEntry::Less);
    generation = NextTableGeneration();
}

int32_t BuiltinResources::FindInstanceId(const TypeRecord* type, std::string_view name) const
{
    // A row whose class is not registered has no type either; a lookup without a type must
    // not take it for a match.
    if (type == nullptr)
        return 0;
    const std::string_view key = UpToFirstNul(name);
    // Finds the first entry that is not below the key, which on a miss is merely a neighbour:
    // "Cone" lands on "Cone.mesh". The full comparison below turns that into 0. The type has to
    // match exactly, so asking for a base class of the stored type finds nothing.
    const BuiltinResourceEntry* found =
        std::lower_bound(entries.begin(), entries.end(), key, [type](const BuiltinResourceEntry& entry, std::string_view k) {
            return CompareEntry(entry, k, type) < 0;
        });
    if (found == entries.end() || CompareEntry(*found, key, type) != 0)
        return 0;
    return found->instanceId;
}

NativeObject* BuiltinResources::GetByName(const TypeRecord* type, std::string_view name) const
{
    // Before the first build, a request for any other name returns null without an error.
    // EarlyName goes on to the lookup and is reported if that fails.
    if (!prepared && name != EarlyName)
        return nullptr;
    NativeObject* object = ObjectRef::Dereference(FindInstanceId(type, name));
    // The table only records which class was expected, so the class of the object actually found
    // is checked before it is returned. A class derived from the requested one passes.
    if (object != nullptr && TypeRegistry::IsDerivedFrom(object->GetClassIndex(), *type))
        return object;
    ReportUnloadable(name);
    return nullptr;
}

void BuiltinResources::UnloadAll()
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    for (const BuiltinResourceEntry& entry : entries) {
        // Looked up by id right before its own destruction, so an object that went away with an
        // earlier one is not destroyed twice.
        NativeObject* object = map != nullptr ? map->Find(entry.instanceId) : nullptr;
        if (object != nullptr)
            NativeObject::Destroy(object);
    }
    // The prepared flag stays set, so a GetByName after this finds an empty table and reports an
    // error instead of returning null quietly. Another BuildTable fills the table again.
    entries.Resize(0);
    generation = NextTableGeneration();
}
