// Engine.Core.MaterialPropertyBlock: a handle-style class whose wrapper holds one reference on a
// native PropertySheet (label 20). Renderers and draw calls that take the block add references
// of their own, so a block released by the script stays alive for them. Every entry but Create
// and Release tests the receiver, the array and list entries included.

#include <cstdint>
#include <cstring>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_graphics_properties.h"
#include "graphics/compute/compute_buffer.h"
#include "graphics/texture/texture.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_list.h"

namespace {

// The wrapper's record word is null after a failed Create and again after Release. In both states
// this raises, so a block the script has released cannot be read or written through its old
// wrapper.
PropertySheet& SheetOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<PropertySheet>(self); }

// ---- Life cycle -------------------------------------------------------------------------------

// A sheet that cannot be made leaves the word null: every later entry then raises.
void Create(ScriptObjectPtr self)
{
    // The new sheet is stored without a null test, since a null word is a state the other entries
    // already handle.
    if (self != nullptr)
        HandleStyle::SetRecordWord(self, PropertySheet::Construct(Label20));
}

// Drops the wrapper's reference; the holder of the last one frees the sheet.
void Release(ScriptObjectPtr self)
{
    // Reads the word directly and not through SheetOf, so releasing twice, or releasing a block
    // that was never made, returns quietly instead of raising.
    auto* sheet = static_cast<PropertySheet*>(HandleStyle::RecordWord(self));
    if (sheet == nullptr)
        return;
    // Cleared before the reference is dropped, so the wrapper never holds the address of a sheet
    // that may just have been freed.
    HandleStyle::SetRecordWord(self, nullptr);
    sheet->Release();
}

// Empty means no entries of any kind; a value that was set to zero still counts as an entry.
bool IsEmpty(ScriptObjectPtr self) { return SheetOf(self).EntryCount() == 0; }
void Clear(ScriptObjectPtr self) { SheetOf(self).Clear(true); }

// ---- Single values ----------------------------------------------------------------------------

void SetFloat(ScriptObjectPtr self, int32_t id, float value) { SheetOf(self).SetFloat(id, value); }
void SetVector(ScriptObjectPtr self, int32_t id, const float (*value)[4]) { SheetOf(self).SetVector(id, *value); }
// A colour goes through the same SetVector call, with the Colour flag as the only difference. This
// table has no colour getter, so scripts read through the vector ones.
void SetColor(ScriptObjectPtr self, int32_t id, const float (*value)[4])
{
    SheetOf(self).SetVector(id, *value, PropertyFlags::Colour);
}
void SetMatrix(ScriptObjectPtr self, int32_t id, const Matrix4x4f* value)
{
    SheetOf(self).SetMatrix(id, value->data);
}
void SetTexture(ScriptObjectPtr self, int32_t id, ScriptObjectPtr texture)
{
    // The texture is looked at before the receiver. When both are missing, the exception is the
    // one about the texture.
    const Texture* native = Binding::ObjectOrNull<Texture>(texture);
    if (native == nullptr)
        ScriptException::ThrowC("The texture is null");
    // Reached only with a live texture, so this entry cannot be used to remove one by passing
    // null; Clear is the entry that empties the sheet.
    SheetOf(self).SetTexture(id, native);
}

void SetBuffer(ScriptObjectPtr self, int32_t id, ScriptObjectPtr buffer)
{
    // The sheet is fetched first, so a bad receiver raises before the buffer is unwrapped.
    PropertySheet& sheet = SheetOf(self);
    sheet.SetBuffer(id, HandleStyle::RecordOrThrow<ComputeBuffer>(buffer).GetHandle());
}

// The entry of the kind's range, or -1: an id stored under another kind is not found.
int32_t Find(const PropertySheet& sheet, int32_t kind, int32_t id) { return sheet.Find(kind, id); }
// A descriptor packs the offset of its value together with other bits. The mask keeps only the
// offset, which is added to the start of the value store. The position must be one that Find
// answered, never its -1.
const void* ValueAt(const PropertySheet& sheet, int32_t position)
{
    return sheet.Values() + (sheet.DescriptorAt(position) & PropertySheet::OffsetMask);
}

float GetFloat(ScriptObjectPtr self, int32_t id)
{
    const PropertySheet& sheet = SheetOf(self);
    const int32_t position = Find(sheet, PropertyKind::Float, id);
    // A missing id reads as 0, which a script cannot tell from a stored 0.
    return position >= 0 ? sheet.GetFloatAt(position) : 0.0f;
}
void GetVector(ScriptObjectPtr self, int32_t id, float (*out)[4])
{
    const PropertySheet& sheet = SheetOf(self);
    // Zeroed before the search, so a missing id reads as four zeros. As out points to an array of
    // four floats, sizeof(*out) is 16 bytes and not the size of a pointer.
    std::memset(*out, 0, sizeof(*out));
    const int32_t position = Find(sheet, PropertyKind::Vector, id);
    if (position >= 0)
        sheet.GetVectorAt(position, *out);
}
void GetMatrix(ScriptObjectPtr self, int32_t id, Matrix4x4f* out)
{
    const PropertySheet& sheet = SheetOf(self);
    // A matrix that is not found reads as the identity, the same answer Material's GetMatrix
    // gives. The receiver has been tested by then, so a bad one leaves the output untouched.
    out->SetIdentity();
    const int32_t position = Find(sheet, PropertyKind::Matrix, id);
    if (position >= 0)
        std::memcpy(out->data, ValueAt(sheet, position), sizeof(out->data));
}
ScriptObjectPtr GetTexture(ScriptObjectPtr self, int32_t id)
{
    // The sheet is asked for a texture's id and not for a pointer. The texture is looked up by
    // that id at each read.
    const uint32_t textureId = ScriptGraphics::GetSheetTextureId(SheetOf(self), id);
    // An id of 0 stands for no texture and answers null without a lookup.
    return textureId != 0 ? Binding::WrapperOf(Texture::FindById(textureId)) : nullptr;
}

// ---- Arrays and lists -------------------------------------------------------------------------

using SheetWriter = void (*)(PropertySheet&, ShaderPropertyId, ScriptArrayPtr, int32_t);

// One template for the three element kinds; the table picks the sheet writer for each row.
template <SheetWriter Write>
void SetArray(ScriptObjectPtr self, int32_t id, ScriptArrayPtr array)
{
    // The array's whole length is the count.
    Write(SheetOf(self), id, array, int32_t(ScriptArray::Length(array)));
}
// The list's size is the count; one the script set past the items array raises.
template <SheetWriter Write>
void SetList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    // Tested before the list is read, so a released block raises even when the list is null or
    // empty.
    PropertySheet& sheet = SheetOf(self);
    ScriptList::Contents contents;
    // A list that Read turns down leaves the sheet as it was.
    if (ScriptList::Read(list, contents))
        Write(sheet, id, contents.items, contents.count);
}

ScriptArrayPtr GetFloatArray(ScriptObjectPtr self, int32_t id)
{
    // Reads the sheet as it is. There is no shader behind a block, so no defaults are filled in
    // first as there are for a material.
    return ScriptGraphics::GetSheetFloatArray(SheetOf(self), id);
}
ScriptArrayPtr GetVectorArray(ScriptObjectPtr self, int32_t id)
{
    // The false asks for plain vectors; the true form, for colours, is used only by the material
    // entries.
    return ScriptGraphics::GetSheetVectorArray(SheetOf(self), id, false);
}
ScriptArrayPtr GetMatrixArray(ScriptObjectPtr self, int32_t id)
{
    return ScriptGraphics::GetSheetMatrixArray(SheetOf(self), id);
}
void GetFloatList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    // Fills the script's own list, where the array form returns a new array.
    ScriptGraphics::GetSheetFloatList(list, SheetOf(self), id);
}
void GetVectorList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    ScriptGraphics::GetSheetVectorList(list, SheetOf(self), id, false);
}
void GetMatrixList(ScriptObjectPtr self, int32_t id, ScriptObjectPtr list)
{
    ScriptGraphics::GetSheetMatrixList(list, SheetOf(self), id);
}

// Each script name is paired with its function by hand, so a rename has to be made on both sides
// of the row. The end mark closes the table and must stay the last row.
const NativeCallBinding Calls[] = {
    BindNativeCall<&Create>("Engine.Core.MaterialPropertyBlock::Create"),
    BindNativeCall<&Release>("Engine.Core.MaterialPropertyBlock::Release"),
    BindNativeCall<&IsEmpty>("Engine.Core.MaterialPropertyBlock::IsEmpty"),
    BindNativeCall<&Clear>("Engine.Core.MaterialPropertyBlock::Clear"),
    BindNativeCall<&SetFloat>("Engine.Core.MaterialPropertyBlock::SetFloat"),
    BindNativeCall<&SetVector>("Engine.Core.MaterialPropertyBlock::SetVector"),
    BindNativeCall<&SetColor>("Engine.Core.MaterialPropertyBlock::SetColor"),
    BindNativeCall<&SetMatrix>("Engine.Core.MaterialPropertyBlock::SetMatrix"),
    BindNativeCall<&SetTexture>("Engine.Core.MaterialPropertyBlock::SetTexture"),
    BindNativeCall<&SetBuffer>("Engine.Core.MaterialPropertyBlock::SetBuffer"),
    BindNativeCall<&GetFloat>("Engine.Core.MaterialPropertyBlock::GetFloat"),
    BindNativeCall<&GetVector>("Engine.Core.MaterialPropertyBlock::GetVector"),
    BindNativeCall<&GetMatrix>("Engine.Core.MaterialPropertyBlock::GetMatrix"),
    BindNativeCall<&GetTexture>("Engine.Core.MaterialPropertyBlock::GetTexture"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetSheetFloatArray>>("Engine.Core.MaterialPropertyBlock::SetFloatArray"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetSheetVectorArray>>("Engine.Core.MaterialPropertyBlock::SetVectorArray"),
    BindNativeCall<&SetArray<&ScriptGraphics::SetSheetMatrixArray>>("Engine.Core.MaterialPropertyBlock::SetMatrixArray"),
    BindNativeCall<&SetList<&ScriptGraphics::SetSheetFloatArray>>("Engine.Core.MaterialPropertyBlock::SetFloatList"),
    BindNativeCall<&SetList<&ScriptGraphics::SetSheetVectorArray>>("Engine.Core.MaterialPropertyBlock::SetVectorList"),
    BindNativeCall<&SetList<&ScriptGraphics::SetSheetMatrixArray>>("Engine.Core.MaterialPropertyBlock::SetMatrixList"),
    BindNativeCall<&GetFloatArray>("Engine.Core.MaterialPropertyBlock::GetFloatArray"),
    BindNativeCall<&GetVectorArray>("Engine.Core.MaterialPropertyBlock::GetVectorArray"),
    BindNativeCall<&GetMatrixArray>("Engine.Core.MaterialPropertyBlock::GetMatrixArray"),
    BindNativeCall<&GetFloatList>("Engine.Core.MaterialPropertyBlock::GetFloatList"),
    BindNativeCall<&GetVectorList>("Engine.Core.MaterialPropertyBlock::GetVectorList"),
    BindNativeCall<&GetMatrixList>("Engine.Core.MaterialPropertyBlock::GetMatrixList"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The table itself has internal linkage, so every binding file can call its own one Calls; this
// function is the way to reach it from outside.
std::span<const NativeCallBinding> GraphicsBindings::MaterialPropertyBlockEntries() { return Calls; }
