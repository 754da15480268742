/*
 * Backs the texture calls with construction, argument checks and the managed arrays they return.
 * The array makers all go through one helper that either returns a usable array or raises, so
 * their callers never test for null. An invalid mip level, by contrast, is only reported and
 * answered with false, and the caller has to stop by itself.
 */
#include "graphics/bindings/script_texture_access.h"

#include <cstring>

#include "core/log/report.h"
#include "core/memory/huge_page_advice.h"
#include "core/text/format_string.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/texture/texture.h"
#include "math/color.h"
#include "objects/load_mode.h"
#include "scripting/script_core.h"

namespace {

ScriptArrayPtr NewArrayOrRaise(ScriptClassPtr klass, uint32_t elementSize, uint64_t count)
{
    // The limit is tested in 64 bits before allocating, so a count above INT32_MAX raises like a
    // failed allocation.
    ScriptArrayPtr array = count <= uint64_t(INT32_MAX) ? ScriptArray::New(klass, int32_t(elementSize), count) : nullptr;
    if (array == nullptr)
        ScriptException::ThrowD("No array of %llu elements could be made", static_cast<unsigned long long>(count));
    // Each array made here is filled whole at once: a large one is a fresh mapping of the
    // runtime's, and its first touch would otherwise cost more than the copy into it.
    AdviseHugePages(ScriptArray::ElementAddress(array, 0, elementSize), size_t(count) * elementSize);
    return array;
}

}  // namespace

void ScriptTexture::BindOrThrow(ScriptObjectPtr self, NativeObject* texture, bool made, const char* failure)
{
    if (texture == nullptr || !made) {
        // Destroyed before the raise, because the raise does not return and nothing would be left
        // holding the texture.
        if (texture != nullptr)
            NativeObject::Destroy(texture);
        ScriptException::ThrowViaCore("%s", failure);
    }
    // The wrapper is bound before OnLoaded runs, so the texture already has its script object when
    // it is told it was made by code.
    ScriptObject::GetOrCreateWrapperLocked(self, texture);
    texture->OnLoaded(LoadMode::MadeByCode);
}

bool ScriptTexture::CheckMipLevel(const Texture& texture, int32_t mip)
{
    const int32_t count = texture.GetMipmapCount();
    // A chain of 4 levels accepts 0 to 3; both -1 and 4 are reported.
    if (mip >= 0 && mip < count)
        return true;
    ReportAt(FormatString("Invalid mip level %d of texture '%s': it has %d mip levels, from 0", mip, texture.GetName(),
                          count)
                 .c_str(),
             ReportMode::Error, texture.GetInstanceId());
    return false;
}

void ScriptTexture::ThrowIfShorter(uint32_t length, uint64_t needed, const char* what)
{
    // Compared in 64 bits, so a large region is not cut down to a small number. An array of 100
    // elements raises for a region of 128; an exact fit passes.
    if (uint64_t(length) < needed)
        ScriptException::ThrowC("The %s array holds %u elements; the region needs %llu", what, length,
                                static_cast<unsigned long long>(needed));
}

ScriptArrayPtr ScriptTexture::NewColorArray(uint64_t count)
{
    // The native colour's size is passed as the element size, so it must match the managed class.
    const GraphicsScriptClassCache& classes = GraphicsScriptClassCache::Get();
    return NewArrayOrRaise(GraphicsScript::ClassOrRaise(classes.colorClass, GraphicsScriptClassCache::ColorClassName),
                           sizeof(ColorRGBAf), count);
}

ScriptArrayPtr ScriptTexture::NewColor32Array(uint64_t count)
{
    const GraphicsScriptClassCache& classes = GraphicsScriptClassCache::Get();
    return NewArrayOrRaise(
        GraphicsScript::ClassOrRaise(classes.color32Class, GraphicsScriptClassCache::Color32ClassName),
        sizeof(ColorRGBA32), count);
}

ScriptArrayPtr ScriptTexture::BytesToManagedArray(const DynamicArray<uint8_t>& bytes)
{
    ScriptCore* core = ScriptCore::Get();
    const ScriptClassPtr byteClass = core != nullptr ? core->CommonClasses().Byte() : nullptr;
    if (byteClass == nullptr)
        ScriptException::ThrowD("The runtime's Byte class is not known");
    ScriptArrayPtr array = NewArrayOrRaise(byteClass, 1, bytes.Size());
    // An empty array is returned without copying, since memcpy must not be given a null pointer
    // even for zero bytes.
    if (bytes.Size() != 0)
        std::memcpy(ScriptArray::ElementAddress(array, 0, 1), bytes.Data(), bytes.Size());
    return array;
}
