/*
 * Translates between the names shaders use for built-in parameters and the indices the engine uses
 * for them, and sets up the storage for bindings and values. Build turns the constant name lists
 * into sorted tables, adding aliases and array names that lead to the same indices. Lookups by
 * name search those tables, while lookups by index read the constant lists or the count tables.
 * They all depend on one shared pointer: before Build and after Destroy, names are not found,
 * counts are 0 and the fallback name is returned.
 */
#include "graphics/builtin_property_tables.h"

#include <algorithm>
#include <cstring>

#include "core/containers/dynamic_array.h"
#include "core/memory/labelled_new.h"

namespace {

// ---- The shader vocabulary ----------------------------------------------------------------
// Main names by index.
constexpr const char* SpecialNames[BuiltinSpecialCount] = {
    "eg_DrawId", "eg_InstanceCount", "eg_BaseInstance",
    "eg_BaseVertex", "eg_VertexCount", "eg_ViewIndex",
};
// A name's position is its index, and the alias and array lists below, as well as
// BuiltinValueBlock::Init, hold such positions as plain numbers. Inserting or moving a name shifts
// those behind it, so these numbers have to move with it. A list shorter than BuiltinVectorCount
// would still compile but end in null names, which Sort would then read.
constexpr const char* VectorNames[BuiltinVectorCount] = {
    "eg_Time", "eg_SinTime", "eg_CosTime",
    "eg_DeltaTime", "eg_ProjectionParams", "eg_ScreenParams",
    "eg_ZBufferParams", "eg_OrthoParams", "eg_LightAtten0",
    "eg_LightAtten1", "eg_LightAtten2", "eg_LightAtten3",
    "eg_LightAtten4", "eg_LightAtten5", "eg_LightAtten6",
    "eg_LightAtten7", "eg_LightColor0", "eg_LightColor1",
    "eg_LightColor2", "eg_LightColor3", "eg_LightColor4",
    "eg_LightColor5", "eg_LightColor6", "eg_LightColor7",
    "eg_LightPosition0", "eg_LightPosition1", "eg_LightPosition2",
    "eg_LightPosition3", "eg_LightPosition4", "eg_LightPosition5",
    "eg_LightPosition6", "eg_LightPosition7", "eg_SpotDirection0",
    "eg_SpotDirection1", "eg_SpotDirection2", "eg_SpotDirection3",
    "eg_SpotDirection4", "eg_SpotDirection5", "eg_SpotDirection6",
    "eg_SpotDirection7", "eg_AmbientSky", "eg_AmbientEquator",
    "eg_AmbientGround", "eg_AmbientLight", "eg_FogColor",
    "eg_FogParams", "eg_CameraPosition", "eg_CameraForward",
    "eg_ClipPlane0", "eg_ClipPlane1", "eg_ClipPlane2",
    "eg_ClipPlane3", "eg_ClipPlane4", "eg_ClipPlane5",
    "eg_LightmapParams", "eg_DynamicLightmapParams", "eg_VertexLightPosX",
    "eg_VertexLightPosY", "eg_VertexLightPosZ", "eg_VertexLightAtten",
    "eg_LodFade", "eg_LightmapScaleOffset", "eg_DynamicLightmapScaleOffset",
    "eg_ShL1R", "eg_ShL1G", "eg_ShL1B",
    "eg_ShL2R", "eg_ShL2G", "eg_ShL2B",
    "eg_ShC", "eg_MainLightPosition", "eg_MainLightColor",
    "eg_ShadowSplitSphere0", "eg_ShadowSplitSphere1", "eg_ShadowSplitSphere2",
    "eg_ShadowSplitSphere3", "eg_ShadowSplitSqRadii", "eg_LightShadowBias",
    "eg_LightSplitsNear", "eg_LightSplitsFar", "eg_ShadowFadeCenter",
    "eg_ShadowStrength", "eg_ColorSpaceGrey", "eg_ColorSpaceDielectricSpec",
    "eg_ColorSpaceLuminance", "eg_MotionParams", "eg_WorldTransformParams",
    "eg_RenderingLayer", "eg_StereoEyeIndex", "eg_BillboardNormal",
    "eg_BillboardTangent", "eg_BillboardCameraParams", "eg_JitterOffset",
    "eg_SceneTime", "eg_FrameParams", "eg_ReflectionProbeHdr0",
    "eg_ReflectionProbeBoxMax0", "eg_ReflectionProbeBoxMin0", "eg_ReflectionProbePosition0",
    "eg_ReflectionProbeHdr1", "eg_ReflectionProbeBoxMax1", "eg_ReflectionProbeBoxMin1",
    "eg_ReflectionProbePosition1", "eg_ProbesOcclusion", "eg_ExposureParams",
    "eg_ProbeVolumeMax", "eg_ProbeVolumeMin", "eg_ProbeVolumeSizeInv",
    "eg_ProbeVolumeParams", "eg_DepthRange", "eg_LightPositionRange",
    "eg_ShadowOffsets0", "eg_ShadowOffsets1", "eg_ShadowOffsets2",
    "eg_ShadowOffsets3",
};
// Positions matter here in the same way: MatrixAliases and MatrixArrays refer to them by number,
// such as 12 for eg_WorldToShadow0.
constexpr const char* MatrixNames[BuiltinMatrixCount] = {
    "eg_MatrixMVP", "eg_MatrixMV", "eg_MatrixTransposeMV",
    "eg_MatrixInverseTransposeMV", "eg_ObjectToWorld", "eg_WorldToObject",
    "eg_MatrixV", "eg_MatrixInverseV", "eg_MatrixP",
    "eg_MatrixInverseP", "eg_MatrixVP", "eg_MatrixInverseVP",
    "eg_WorldToShadow0", "eg_WorldToShadow1", "eg_WorldToShadow2",
    "eg_WorldToShadow3", "eg_CameraProjection", "eg_CameraInverseProjection",
    "eg_ProbeVolumeWorldToVolume",
};
// Textures have neither aliases nor arrays, so this list alone fills their table and they have no
// count table.
constexpr const char* TextureNames[BuiltinTextureCount] = {
    "eg_ShadowMap", "eg_ShadowMapTexture", "eg_LightTexture0",
    "eg_LightTextureB0", "eg_LightTexture1", "eg_CookieTexture",
    "eg_DepthTexture", "eg_DepthNormalsTexture", "eg_ShadowMask",
    "eg_MotionVectorTexture", "eg_Lightmap", "eg_LightmapDirection",
    "eg_DynamicLightmap", "eg_DynamicDirectionality", "eg_DynamicLightmapExtra",
    "eg_DitherMaskLOD", "eg_DitherMask", "eg_RandomRotation",
    "eg_GrabTexture", "eg_ReflectionProbe0", "eg_ReflectionProbe1",
    "eg_ProbeVolumeSH",
};

// Another name for an index that already has a main name. Several aliases may share an index, as
// eg_Model and eg_LocalToWorld do with matrix 4.
struct AliasName {
    const char* name;
    int32_t index;
};
// A name for a run of neighbouring indices: index is the first of the run and count its length.
// eg_ShArray with 63 and 7 covers eg_ShL1R at 63 to eg_ShC at 69.
struct ArrayName {
    const char* name;
    int32_t index;
    uint16_t count;
};

// Second names of existing indices.
constexpr AliasName VectorAliases[] = {
    {"eg_Light0Color", 16},
    {"eg_Light1Color", 17},
    {"eg_Light2Color", 18},
    {"eg_Light3Color", 19},
    {"eg_Light0Position", 24},
    {"eg_Light1Position", 25},
    {"eg_Light2Position", 26},
    {"eg_Light3Position", 27},
    {"eg_Light0Atten", 8},
    {"eg_Light1Atten", 9},
    {"eg_Light2Atten", 10},
    {"eg_Light3Atten", 11},
    {"eg_CameraWorldPos", 46},
    {"eg_AmbientColor", 43},
    {"eg_TimeParams", 0},
    {"eg_ScreenParameters", 5},
};
constexpr AliasName MatrixAliases[] = {
    {"eg_ModelViewProjection", 0},
    {"eg_ModelView", 1},
    {"eg_TransposeModelView", 2},
    {"eg_InverseTransposeModelView", 3},
    {"eg_Model", 4},
    {"eg_ModelInverse", 5},
    {"eg_View", 6},
    {"eg_ViewInverse", 7},
    {"eg_Projection", 8},
    {"eg_ProjectionInverse", 9},
    {"eg_ViewProjection", 10},
    {"eg_ViewProjectionInverse", 11},
    {"eg_LocalToWorld", 4},
    {"eg_WorldToLocal", 5},
    {"eg_WorldToCamera", 6},
    {"eg_CameraToWorld", 7},
    {"eg_ShadowMatrix", 12},
};
// Names of the runs of consecutive indices that programs declare as one array.
constexpr ArrayName VectorArrays[] = {
    {"eg_LightAttenArray", 8, 8},
    {"eg_LightColorArray", 16, 8},
    {"eg_LightPositionArray", 24, 8},
    {"eg_SpotDirectionArray", 32, 8},
    {"eg_ShArray", 63, 7},
    {"eg_ShadowSplitSphereArray", 72, 4},
    {"eg_ClipPlaneArray", 48, 6},
};
constexpr ArrayName MatrixArrays[] = {
    {"eg_WorldToShadowArray", 12, 4},
};
// These checks pin the list lengths, so adding or removing an entry means changing the number too.
// They do not check that the indices match the main lists.
static_assert(std::size(VectorAliases) == 16 && std::size(MatrixAliases) == 17);
static_assert(std::size(VectorArrays) == 7 && std::size(MatrixArrays) == 1);

// ---- The tables ---------------------------------------------------------------------------
struct NameEntry {
    // Points to a string literal from the lists above, so entries can be copied and sorted without
    // owning any text.
    const char* name;
    int32_t index;
};

// The name tables are kept in name order for searching. The count tables stay in index order,
// since they are read by index and must not be sorted.
struct Tables {
    DynamicArray<NameEntry> specialNames{Label68};
    DynamicArray<NameEntry> vectorNames{Label68};
    DynamicArray<uint16_t> vectorCounts{Label68};
    DynamicArray<NameEntry> matrixNames{Label68};
    DynamicArray<uint16_t> matrixCounts{Label68};
    DynamicArray<NameEntry> textureNames{Label68};
};

// Null means not built, and each lookup tests for it. Nothing here locks it, so Build and Destroy
// must not overlap with lookups on other threads.
Tables* tables = nullptr;

// Unsigned byte order, a prefix before the longer name.
bool NameLess(std::string_view left, std::string_view right)
{
    // Comparing eg_Time with eg_TimeParams finds the first 7 bytes equal, so the sizes 7 and 13
    // decide and eg_Time comes first.
    const size_t common = std::min(left.size(), right.size());
    const int order = std::memcmp(left.data(), right.data(), common);
    return order != 0 ? order < 0 : left.size() < right.size();
}

void AddMainNames(DynamicArray<NameEntry>& table, const char* const* names, int32_t count)
{
    for (int32_t index = 0; index < count; ++index)
        table.PushBack(NameEntry{names[index], index});
}

// Uses the same order as the search in FindInNameTable; if the two differed, the binary search
// would miss names that are present. Names within a table have to be unique, because std::sort
// leaves the order of equal entries open and a lookup could then return either index.
void Sort(DynamicArray<NameEntry>& table)
{
    std::sort(table.begin(), table.end(),
              [](const NameEntry& left, const NameEntry& right) { return NameLess(left.name, right.name); });
}

// Gives each index a count of 1, the value for a parameter that starts no array. The slots have to
// exist before Build writes array lengths into them by index.
void FillCounts(DynamicArray<uint16_t>& counts, int32_t count)
{
    for (int32_t index = 0; index < count; ++index)
        counts.PushBack(1);
}

bool FindInNameTable(const DynamicArray<NameEntry>* table, std::string_view name, int32_t& outIndex)
{
    if (table == nullptr)
        return false;
    const NameEntry* found = std::lower_bound(
        table->begin(), table->end(), name,
        [](const NameEntry& entry, std::string_view wanted) { return NameLess(entry.name, wanted); });
    // lower_bound stops at the first entry not less than the name, which may be a different, later
    // name, so equality still has to be tested. On a miss outIndex keeps its old value.
    if (found == table->end() || std::string_view(found->name) != name)
        return false;
    outIndex = found->index;
    return true;
}

// Returns the main name even if the index was found through an alias: eg_Light0Color leads to 16,
// and 16 gives eg_LightColor0. The names are constant, yet the fallback is returned until the
// tables are built, in line with the other lookups.
const char* NameOf(const char* const* names, int32_t count, int32_t index)
{
    return tables != nullptr && index >= 0 && index < count ? names[index] : BuiltinNameFallback;
}

uint16_t CountOf(const DynamicArray<uint16_t>* counts, int32_t index)
{
    // A negative index is ruled out before the cast, which would otherwise turn it into a large
    // unsigned number. An index outside the table gives 0, which differs from the 1 of a single
    // parameter.
    return counts != nullptr && index >= 0 && static_cast<uint32_t>(index) < counts->Size()
               ? (*counts)[static_cast<uint32_t>(index)]
               : uint16_t(0);
}

}  // namespace

// A second call returns at once, so the names are not added twice. The pointer is set before the
// tables are filled, so no lookup may run until this returns.
void BuiltinPropertyTables::Build()
{
    if (tables != nullptr)
        return;
    tables = NewLabelled<Tables>(Label68);
    AddMainNames(tables->specialNames, SpecialNames, BuiltinSpecialCount);
    Sort(tables->specialNames);

    AddMainNames(tables->vectorNames, VectorNames, BuiltinVectorCount);
    FillCounts(tables->vectorCounts, BuiltinVectorCount);
    for (const AliasName& alias : VectorAliases)
        tables->vectorNames.PushBack(NameEntry{alias.name, alias.index});
    for (const ArrayName& array : VectorArrays) {
        tables->vectorNames.PushBack(NameEntry{array.name, array.index});
        // The length is stored at the first index of the run and so holds for the main name there
        // too. eg_LightColorArray and eg_LightColor0 both lead to 16 with a count of 8, while
        // index 17 keeps its count of 1.
        tables->vectorCounts[static_cast<uint32_t>(array.index)] = array.count;
    }
    // Sorting waits until main names, aliases and array names are all in, since a name added later
    // would break the order the search needs.
    Sort(tables->vectorNames);

    AddMainNames(tables->matrixNames, MatrixNames, BuiltinMatrixCount);
    FillCounts(tables->matrixCounts, BuiltinMatrixCount);
    for (const AliasName& alias : MatrixAliases)
        tables->matrixNames.PushBack(NameEntry{alias.name, alias.index});
    for (const ArrayName& array : MatrixArrays) {
        tables->matrixNames.PushBack(NameEntry{array.name, array.index});
        tables->matrixCounts[static_cast<uint32_t>(array.index)] = array.count;
    }
    Sort(tables->matrixNames);

    AddMainNames(tables->textureNames, TextureNames, BuiltinTextureCount);
    Sort(tables->textureNames);
}

// Clearing the pointer puts the lookups back in their unbuilt state and lets Build run again.
// Names from the constant lists that were handed out earlier stay valid, as they are string
// literals.
void BuiltinPropertyTables::Destroy()
{
    DeleteLabelled(tables, Label68);
    tables = nullptr;
}

bool BuiltinPropertyTables::IsBuilt() { return tables != nullptr; }

bool FindSpecialParameter(std::string_view name, int32_t& outIndex)
{
    // A null table stands for not built, which keeps this from forming a member address through a
    // null pointer; the lookups below do the same.
    return FindInNameTable(tables != nullptr ? &tables->specialNames : nullptr, name, outIndex);
}
bool FindBuiltinVector(std::string_view name, int32_t& outIndex)
{
    return FindInNameTable(tables != nullptr ? &tables->vectorNames : nullptr, name, outIndex);
}
bool FindBuiltinMatrix(std::string_view name, int32_t& outIndex)
{
    return FindInNameTable(tables != nullptr ? &tables->matrixNames : nullptr, name, outIndex);
}
bool FindBuiltinTexture(std::string_view name, int32_t& outIndex)
{
    return FindInNameTable(tables != nullptr ? &tables->textureNames : nullptr, name, outIndex);
}

const char* GetSpecialParameterName(int32_t index) { return NameOf(SpecialNames, BuiltinSpecialCount, index); }
const char* GetBuiltinVectorName(int32_t index) { return NameOf(VectorNames, BuiltinVectorCount, index); }
const char* GetBuiltinMatrixName(int32_t index) { return NameOf(MatrixNames, BuiltinMatrixCount, index); }
const char* GetBuiltinTextureName(int32_t index) { return NameOf(TextureNames, BuiltinTextureCount, index); }

uint16_t GetBuiltinVectorCount(int32_t index)
{
    return CountOf(tables != nullptr ? &tables->vectorCounts : nullptr, index);
}
uint16_t GetBuiltinMatrixCount(int32_t index)
{
    return CountOf(tables != nullptr ? &tables->matrixCounts : nullptr, index);
}

void BuiltinParameterBindings::Reset()
{
    for (BuiltinParameterBinding& slot : slots)
        slot = BuiltinParameterBinding{};
}

// Resolves the name to its index and stores the binding in the slot of that index, replacing what
// was there. An unknown name, or a call before Build, returns false and leaves the bindings
// untouched.
bool BindSpecialParameter(BuiltinParameterBindings& bindings, std::string_view name,
                          const BuiltinParameterBinding& binding)
{
    int32_t index = -1;
    if (!FindSpecialParameter(name, index))
        return false;
    bindings.slots[index] = binding;
    return true;
}

// Brings the block to a known start. Matrices become all zeros, not identity, so a matrix read
// before it is set maps everything to zero.
void BuiltinValueBlock::Init()
{
    std::memset(vectors, 0, sizeof(vectors));
    for (Matrix4x4f& matrix : matrices)
        std::memset(matrix.data, 0, sizeof(matrix.data));
    for (BuiltinTextureSlot& slot : textures)
        slot = BuiltinTextureSlot{};
    fog = BuiltinFogValues{};
    std::memset(indirectSpecularColor, 0, sizeof(indirectSpecularColor));
    // In VectorNames, 8 to 15 are eg_LightAtten0 to eg_LightAtten7. Just their first component
    // gets the start value and the others stay zero; this has to follow the memset of vectors,
    // which would wipe it.
    for (int32_t index = 8; index <= 15; ++index)
        vectors[index][0] = BuiltinLightAttenuationStart;
}
