// Engine.Core.BillboardAsset and the asset of Engine.Core.BillboardRenderer: scripts make card
// assets, read and write their three sizes and their image, vertex and index lists, set their
// material and compute the per-camera properties; a renderer's asset is read and set by its
// wrapper. Lists are read into the script's own list (its array reused when long enough) and
// written from its first size elements, a size past its array refused.

#include <cstdint>

#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "math/vector2.h"
#include "math/vector4.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/camera.h"
#include "render/renderers/billboard_asset.h"
#include "render/renderers/billboard_renderer.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"
#include "scripting/script_list.h"

namespace {

using Binding::ThisOrThrow;

// Lets scripts create billboard assets, read and change their sizes, lists and material, and
// choose the asset of a billboard renderer. List reads go through DataOf and then either into a
// new array or into the script's list. List writes go through ListElements, which checks the list
// and hands the asset a pointer into its array. The templates serve the image, vertex and index
// lists alike, so the element type and the script class passed to them must describe the same
// element. Missing objects, lists or data raise script exceptions, so the asset's methods are
// reached only with resolved arguments.
BillboardAsset& AssetOf(ScriptObjectPtr self) { return ThisOrThrow<BillboardAsset>(self); }

void Construct(ScriptObjectPtr self)
{
    // This is tested before the native object is made, because that object would have no wrapper
    // to belong to.
    if (self == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    auto* asset = static_cast<BillboardAsset*>(ProduceObject(&BillboardAsset::typeRecord, 0,
                                                             BillboardAsset::ScriptCreationLabel, CreateMode::Normal));
    if (asset == nullptr)
        ScriptException::ThrowD("The billboard asset could not be made");
    // The asset is reset and told it was made by code before the wrapper is attached, so a script
    // cannot reach it through this wrapper half set up.
    asset->Reset();
    asset->OnLoaded(LoadMode::MadeByCode);
    ScriptObject::GetOrCreateWrapperLocked(self, asset);
}

float GetWidth(ScriptObjectPtr self) { return AssetOf(self).GetWidth(); }
float GetHeight(ScriptObjectPtr self) { return AssetOf(self).GetHeight(); }
float GetBottom(ScriptObjectPtr self) { return AssetOf(self).GetBottom(); }
void SetWidth(ScriptObjectPtr self, float value) { AssetOf(self).SetWidth(value); }
void SetHeight(ScriptObjectPtr self, float value) { AssetOf(self).SetHeight(value); }
void SetBottom(ScriptObjectPtr self, float value) { AssetOf(self).SetBottom(value); }
int32_t GetImageCount(ScriptObjectPtr self) { return AssetOf(self).GetImageCount(); }
int32_t GetVertexCount(ScriptObjectPtr self) { return AssetOf(self).GetVertexCount(); }

// ---- Lists ------------------------------------------------------------------------------------

ScriptClassPtr Vector4Class()
{
    return GraphicsScript::ClassOrRaise(GraphicsScriptClassCache::Get().vectorClass,
                                        GraphicsScriptClassCache::VectorClassName);
}
ScriptClassPtr Vector2Class()
{
    return GraphicsScript::ClassOrRaise(GraphicsScriptClassCache::Get().vector2Class,
                                        GraphicsScriptClassCache::Vector2ClassName);
}
// The common table's word of the runtime's unsigned 16-bit class.
constexpr int32_t UInt16ClassWord = 8;

ScriptClassPtr UInt16Class()
{
    ScriptCore* core = ScriptCore::Get();
    // A missing core and an unknown class both end as null and share the one error below.
    ScriptClassPtr klass = core != nullptr ? core->CommonClasses().ClassWord(UInt16ClassWord) : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The runtime's unsigned 16-bit class is not known");
    return klass;
}

template <class T>
ScriptArrayPtr NewArray(ScriptClassPtr klass, const DynamicArray<T>& values)
{
    // The element size comes from T, so klass has to be a script class of that size, such as the
    // unsigned 16-bit class with its 2 bytes for uint16_t.
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(T), values.Size());
    // An empty source skips the copy and yields an array of length 0, so null means only that the
    // array could not be made.
    if (array != nullptr && values.Size() != 0)
        ScriptArray::CopyValues(array, 0, values.Data(), values.Size());
    return array;
}

template <class T>
int32_t FillList(ScriptObjectPtr list, ScriptClassPtr klass, const DynamicArray<T>& values)
{
    if (list == nullptr)
        ScriptException::ThrowArgumentNull("list");
    // An empty source gets no shortcut, because the script's list may still hold elements from
    // earlier. The class is passed along for the case where the list needs a new array.
    if (!ScriptList::FromRecords(list, klass, values.Data(), values.Size(), sizeof(T)))
        ScriptException::ThrowC("The list could not be filled");
    return int32_t(values.Size());
}

// The list's first size elements; a size past its array (or negative) raises.
template <class T>
const T* ListElements(ScriptObjectPtr list, int32_t& count)
{
    ScriptList::Contents contents;
    // A null list is caught before Read is called, and a list that cannot be read raises the same
    // argument error.
    if (list == nullptr || !ScriptList::Read(list, contents))
        ScriptException::ThrowArgumentNull("list");
    // The list's size is compared with the real length of its array. With 4 elements, sizes 0 to 4
    // pass and 5 throws. The negative test runs first, so the cast sees only values it keeps
    // unchanged.
    if (contents.count < 0 || uint32_t(contents.count) > ScriptArray::Length(contents.items))
        ScriptException::ThrowA("The list's size %d is outside its %u elements", contents.count,
                                ScriptArray::Length(contents.items));
    count = contents.count;
    // The pointer leads into the script's own array and is not a copy, so it is meant for
    // immediate use by the setter. A size of 0 gives null, since an empty array has no element 0
    // to point at.
    return count != 0 ? reinterpret_cast<const T*>(ScriptArray::ElementAddress(contents.items, 0, sizeof(T)))
                      : nullptr;
}

// The reference leads to the asset's own data, so callers read it within the same call. An asset
// without data raises a null reference, as a null answer could not be returned here.
const BillboardData& DataOf(ScriptObjectPtr self)
{
    const BillboardData* data = AssetOf(self).GetData();
    if (data == nullptr)
        ScriptException::ThrowNullReferenceNoMessage();
    return *data;
}

ScriptArrayPtr GetImageTexCoords(ScriptObjectPtr self)
{
    // The data is fetched before the class and the array, so an asset without data raises before
    // any array is made.
    const BillboardData& data = DataOf(self);
    return NewArray(Vector4Class(), data.imageTexCoords);
}
int32_t GetImageTexCoordsInto(ScriptObjectPtr self, ScriptObjectPtr list)
{
    const BillboardData& data = DataOf(self);
    // The count returned is the number of elements in the asset, which lets the script use its
    // list without asking for the size.
    return FillList(list, Vector4Class(), data.imageTexCoords);
}
void SetImageTexCoords(ScriptObjectPtr self, ScriptObjectPtr list)
{
    // The asset is resolved and the list fully checked before the setter runs, so a refused list
    // leaves the asset's values as they were.
    BillboardAsset& asset = AssetOf(self);
    int32_t count = 0;
    const Vector4f* values = ListElements<Vector4f>(list, count);
    asset.SetImageTexCoords(values, count);
}

ScriptArrayPtr GetVertices(ScriptObjectPtr self)
{
    const BillboardData& data = DataOf(self);
    return NewArray(Vector2Class(), data.vertices);
}
int32_t GetVerticesInto(ScriptObjectPtr self, ScriptObjectPtr list)
{
    // A missing asset or missing data is reported ahead of a null list, which is only tested
    // inside FillList.
    const BillboardData& data = DataOf(self);
    return FillList(list, Vector2Class(), data.vertices);
}
void SetVertices(ScriptObjectPtr self, ScriptObjectPtr list)
{
    BillboardAsset& asset = AssetOf(self);
    int32_t count = 0;
    const Vector2f* values = ListElements<Vector2f>(list, count);
    // An empty list arrives as a null pointer with a count of 0, so the asset's setter must accept
    // that pair.
    asset.SetVertices(values, count);
}

ScriptArrayPtr GetIndices(ScriptObjectPtr self)
{
    const BillboardData& data = DataOf(self);
    return NewArray(UInt16Class(), data.indices);
}
int32_t GetIndicesInto(ScriptObjectPtr self, ScriptObjectPtr list)
{
    const BillboardData& data = DataOf(self);
    return FillList(list, UInt16Class(), data.indices);
}
void SetIndices(ScriptObjectPtr self, ScriptObjectPtr list)
{
    BillboardAsset& asset = AssetOf(self);
    int32_t count = 0;
    // Indices are 16 bits wide, so they can name vertices 0 to 65535.
    const uint16_t* values = ListElements<uint16_t>(list, count);
    asset.SetIndices(values, count);
}

// ---- Material and properties ------------------------------------------------------------------

int32_t SetMaterial(ScriptObjectPtr self, ScriptObjectPtr material)
{
    BillboardAsset& asset = AssetOf(self);
    const int32_t id = ScriptWrapper::InstanceId(material);
    // Setting the material the asset already has is skipped, so an unchanged id causes no work in
    // the asset.
    if (id != asset.GetMaterial().instanceId)
        asset.SetMaterial(id);
    // The id is read back from the asset, so the caller gets what is stored whether or not the
    // setter ran.
    return asset.GetMaterial().instanceId;
}

void MakeMaterialProperties(ScriptObjectPtr self, ScriptObjectPtr block, ScriptObjectPtr camera)
{
    const BillboardAsset& asset = AssetOf(self);
    // The sheet is the output: the asset is held as const and writes its values into the script's
    // property block for the given camera.
    PropertySheet& sheet = HandleStyle::RecordOrThrow<PropertySheet>(block);
    Camera* native = Binding::ObjectOrNull<Camera>(camera);
    // A missing camera raises with the message used for a missing record, after the asset and the
    // block have been resolved.
    if (native == nullptr)
        ScriptException::ThrowNullReference("%s", HandleStyle::MissingRecordMessage);
    asset.MakeMaterialProperties(sheet, *native);
}

// ---- The renderer's asset ---------------------------------------------------------------------

ScriptObjectPtr GetBillboard(ScriptObjectPtr self)
{
    // The renderer holds a reference to its asset, which is turned into an object here and then
    // into that object's wrapper.
    return Binding::WrapperOf(ThisOrThrow<BillboardRenderer>(self).GetAsset().Dereference());
}

int32_t SetBillboard(ScriptObjectPtr self, ScriptObjectPtr asset)
{
    BillboardRenderer& renderer = ThisOrThrow<BillboardRenderer>(self);
    // Unlike SetMaterial, this sets the asset even when the id is the same. The id returned is
    // again read back from the object.
    renderer.SetAsset(ScriptWrapper::InstanceId(asset));
    return renderer.GetAsset().instanceId;
}

// The function's own name is turned into the script name, so renaming a function bound this way
// also changes the name scripts are bound by.
#define ASSET_CALL(name) BindNativeCall<&name>("Engine.Core.BillboardAsset::" #name)
#define RENDERER_CALL(name) BindNativeCall<&name>("Engine.Core.BillboardRenderer::" #name)

// Calls of both script classes share this one table, told apart by the class prefix in each name.
const NativeCallBinding Calls[] = {
    ASSET_CALL(Construct),
    ASSET_CALL(GetWidth),
    ASSET_CALL(GetHeight),
    ASSET_CALL(GetBottom),
    ASSET_CALL(SetWidth),
    ASSET_CALL(SetHeight),
    ASSET_CALL(SetBottom),
    ASSET_CALL(GetImageCount),
    ASSET_CALL(GetVertexCount),
    ASSET_CALL(GetImageTexCoords),
    ASSET_CALL(GetImageTexCoordsInto),
    ASSET_CALL(SetImageTexCoords),
    ASSET_CALL(GetVertices),
    ASSET_CALL(GetVerticesInto),
    ASSET_CALL(SetVertices),
    ASSET_CALL(GetIndices),
    ASSET_CALL(GetIndicesInto),
    ASSET_CALL(SetIndices),
    ASSET_CALL(SetMaterial),
    ASSET_CALL(MakeMaterialProperties),
    RENDERER_CALL(GetBillboard),
    RENDERER_CALL(SetBillboard),
    NativeCallBinding::EndMark(),
};

#undef ASSET_CALL
#undef RENDERER_CALL

}  // namespace

std::span<const NativeCallBinding> RenderBindings::CardAssetEntries() { return Calls; }
