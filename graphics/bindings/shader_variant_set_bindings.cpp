// Engine.Core.ShaderVariantSet: shader variants (a shader, a pass type and keywords) listed so
// that their device programs are made before the first draw needs them. The native class is
// the variant list; keyword names are trimmed and looked up as the list's own names are.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_variant_list.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

using Binding::ThisOrThrow;

// Turns the script object into its native list for the calls below; Construct alone does without
// it, since there self has no list yet.
ShaderVariantList& SetOf(ScriptObjectPtr self) { return ThisOrThrow<ShaderVariantList>(self); }

// Copies the script strings into native ones in array order, then resolves them in one lookup. A
// zero-length array gives an empty list of names, so the variant carries no named keywords.
ShaderKeywordSet KeywordsOf(ScriptArrayPtr names)
{
    const uint32_t count = ScriptArray::Length(names);
    std::vector<std::string> texts(count);
    for (uint32_t i = 0; i < count; ++i)
        texts[i] = ScriptString::ToStdString(static_cast<ScriptStringPtr>(ScriptArray::GetRef(names, i)));
    return KeywordSetFromNames(texts);
}

void Construct(ScriptObjectPtr self)
{
    // The order matters: produce the list, reset it, tie it to self, then tell it that it is
    // loaded. OnLoaded therefore runs on a list that is already reset and reachable from its
    // script object.
    auto* set = static_cast<ShaderVariantList*>(
        ProduceObject(&ShaderVariantList::typeRecord, 0, Label50, CreateMode::Normal));
    // Raising here comes before the wrapper is tied, so a failed construction leaves self without
    // a native list.
    if (set == nullptr)
        ScriptException::ThrowD("The shader variant set could not be made");
    set->Reset();
    ScriptObject::GetOrCreateWrapperLocked(self, set);
    set->OnLoaded(LoadMode::MadeByCode);
}

int32_t GetVariantCount(ScriptObjectPtr self) { return SetOf(self).GetVariantCount(); }
bool Add(ScriptObjectPtr self, ScriptObjectPtr shader, int32_t passType, ScriptArrayPtr keywords)
{
    // Resolving self in its own statement makes a bad self raise before the keywords are read; C++
    // leaves the order of the call's arguments below unspecified.
    ShaderVariantList& set = SetOf(self);
    // A null shader is passed on rather than raised here, so the list's own answer decides the
    // result.
    return set.Add(Binding::ObjectOrNull<Shader>(shader), passType, KeywordsOf(keywords));
}
bool Remove(ScriptObjectPtr self, ScriptObjectPtr shader, int32_t passType, ScriptArrayPtr keywords)
{
    ShaderVariantList& set = SetOf(self);
    return set.Remove(Binding::ObjectOrNull<Shader>(shader), passType, KeywordsOf(keywords));
}
bool Contains(ScriptObjectPtr self, ScriptObjectPtr shader, int32_t passType, ScriptArrayPtr keywords)
{
    const ShaderVariantList& set = SetOf(self);
    return set.Contains(Binding::ObjectOrNull<Shader>(shader), passType, KeywordsOf(keywords));
}
void Clear(ScriptObjectPtr self) { SetOf(self).Clear(); }
bool IsWarmedUp(ScriptObjectPtr self) { return SetOf(self).IsWarmedUp(); }
void WarmUp(ScriptObjectPtr self) { SetOf(self).WarmUp(); }

// The script-side name is the C++ function's name turned into text, so renaming a function here
// also changes the name it is bound under.
#define SET_CALL(function) BindNativeCall<&function>("Engine.Core.ShaderVariantSet::" #function)

const NativeCallBinding Calls[] = {
    SET_CALL(Construct),
    SET_CALL(GetVariantCount),
    SET_CALL(Add),
    SET_CALL(Remove),
    SET_CALL(Contains),
    SET_CALL(Clear),
    SET_CALL(IsWarmedUp),
    SET_CALL(WarmUp),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::ShaderVariantSetEntries() { return Calls; }
