// Engine.Core.GeneratedMaterial and Engine.Core.GeneratedTexture: the inputs of a generated
// material read and set by name (the input's name first, then its label) and described one by
// one, its regeneration, its cache level, its output textures, its two state words (its stored
// size words), and the frozen state in which its generator data were released. Every entry that
// would change the material first raises the invalid-operation exception on a frozen material,
// naming the operation, before anything else is looked at; reading entries keep working. Three
// static entries act on the material job manager. A generated texture's pixels are read back at
// its size.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/log/report.h"
#include "core/text/string_utilities.h"
#include "core/text/format_string.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/generated/generated_material.h"
#include "graphics/generated/generated_texture.h"
#include "graphics/generated/generator_archive.h"
#include "graphics/generated/material_job_manager.h"
#include "graphics/texture/texture.h"
#include "math/color.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_array.h"
#include "scripting/core_script_classes.h"
#include "scripting/script_core.h"
#include "scripting/script_object_fields.h"

namespace {

using Binding::ThisOrThrow;

// Does not look at the frozen state, which is why the reading entries use it and the changing ones
// go through EditableOf.
GeneratedMaterial& MaterialOf(ScriptObjectPtr self) { return ThisOrThrow<GeneratedMaterial>(self); }

// The receiver of an entry that changes it: refused on a frozen material before its arguments.
GeneratedMaterial& EditableOf(ScriptObjectPtr self, const char* operation)
{
    // The receiver is resolved first, then the frozen state is checked; the operation's name goes
    // into that check for the exception's text.
    GeneratedMaterial& material = MaterialOf(self);
    material.ThrowIfReleased(operation);
    return material;
}

// Answers a string by value. Callers pass its c_str() inside the same expression, where the
// temporary lives until the call returns; a pointer kept in a variable would dangle.
std::string NameOf(ScriptStringArg name) { return name.ToStdString(); }

// ---- Inputs by name ---------------------------------------------------------------------------

bool HasProperty(ScriptObjectPtr self, ScriptStringArg name) { return MaterialOf(self).HasInput(NameOf(name).c_str()); }
bool GetBoolean(ScriptObjectPtr self, ScriptStringArg name)
{
    return MaterialOf(self).GetBoolean(NameOf(name).c_str());
}
bool IsPropertyVisible(ScriptObjectPtr self, ScriptStringArg name)
{
    return MaterialOf(self).IsInputVisible(NameOf(name).c_str());
}
void SetBoolean(ScriptObjectPtr self, ScriptStringArg name, int32_t value)
{
    // The object expression is evaluated before the call's arguments, so a frozen material raises
    // before the name is even converted. The other one-line setters rely on the same order.
    EditableOf(self, "SetBoolean").SetBoolean(NameOf(name).c_str(), Binding::ToBool(value));
}
float GetFloat(ScriptObjectPtr self, ScriptStringArg name) { return MaterialOf(self).GetFloat(NameOf(name).c_str()); }
void SetFloat(ScriptObjectPtr self, ScriptStringArg name, float value)
{
    EditableOf(self, "SetFloat").SetFloat(NameOf(name).c_str(), value);
}

// A missing input reads as four zeros.
void GetVector(ScriptObjectPtr self, ScriptStringArg name, float (*out)[4])
{
    // The pointer is checked before the receiver, so a null argument is refused even when the
    // material is gone.
    ScriptException::ThrowIfNullArgument(out);
    const InputValue value = MaterialOf(self).GetVector(NameOf(name).c_str());
    // out points to the whole array, so sizeof(*out) copies 16 bytes, the four components.
    std::memcpy(*out, value.components, sizeof(*out));
}
void SetVector(ScriptObjectPtr self, ScriptStringArg name, const float (*value)[4])
{
    // A null value raises here first, before the frozen check gets its turn.
    ScriptException::ThrowIfNullArgument(value);
    EditableOf(self, "SetVector").SetVector(NameOf(name).c_str(), (*value)[0], (*value)[1], (*value)[2], (*value)[3]);
}
void GetColor(ScriptObjectPtr self, ScriptStringArg name, ColorRGBAf* out)
{
    ScriptException::ThrowIfNullArgument(out);
    // Colours have no read path of their own: the four components become r, g, b and a in that
    // order, so a missing input reads as transparent black.
    const InputValue value = MaterialOf(self).GetVector(NameOf(name).c_str());
    *out = ColorRGBAf(value.components[0], value.components[1], value.components[2], value.components[3]);
}
void SetColor(ScriptObjectPtr self, ScriptStringArg name, const ColorRGBAf* value)
{
    ScriptException::ThrowIfNullArgument(value);
    // Stored through SetVector, so the colour (1, 0.5, 0, 1) is written exactly as the vector with
    // those numbers.
    EditableOf(self, "SetColor").SetVector(NameOf(name).c_str(), value->r, value->g, value->b, value->a);
}

int32_t GetEnum(ScriptObjectPtr self, ScriptStringArg name)
{
    return MaterialOf(self).GetEnumIndex(NameOf(name).c_str());
}
void SetEnum(ScriptObjectPtr self, ScriptStringArg name, int32_t index)
{
    EditableOf(self, "SetEnum").SetEnumIndex(NameOf(name).c_str(), index);
}

ScriptObjectPtr GetTexture(ScriptObjectPtr self, ScriptStringArg name)
{
    // A missing name and an input of another type both answer null without raising. The type is
    // checked before value.texture is read, as the value counts as a texture only for an Image
    // input.
    const GeneratorInput* input = MaterialOf(self).FindInput(NameOf(name).c_str());
    if (input == nullptr || input->valueType != InputValueType::Image)
        return nullptr;
    // The input keeps a reference and not a pointer, so the object is looked up anew at each call.
    return Binding::WrapperOf(input->value.texture.Dereference());
}
void SetTexture(ScriptObjectPtr self, ScriptStringArg name, ScriptObjectPtr texture)
{
    GeneratedMaterial& material = EditableOf(self, "SetTexture");
    // The material is given the texture's instance id rather than its address. A null script
    // texture is allowed and passes as id 0.
    material.SetTexture(NameOf(name).c_str(), NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Texture>(texture)));
}

bool IsPropertyCached(ScriptObjectPtr self, ScriptStringArg name)
{
    // What scripts call cached is the input's hinted mark: CacheProperty sets or clears it for one
    // input and ClearCache clears the marks.
    return MaterialOf(self).IsInputHinted(NameOf(name).c_str());
}
void CacheProperty(ScriptObjectPtr self, ScriptStringArg name, int32_t cached)
{
    EditableOf(self, "CacheProperty").SetInputHinted(NameOf(name).c_str(), Binding::ToBool(cached));
}
void ClearCache(ScriptObjectPtr self) { EditableOf(self, "ClearCache").ClearInputHints(); }

// ---- State and regeneration -------------------------------------------------------------------

int32_t GetCacheLevel(ScriptObjectPtr self) { return MaterialOf(self).CacheLevel(); }
int32_t SetCacheSize(ScriptObjectPtr self, int32_t size)
{
    return EditableOf(self, "SetCacheSize").SetCacheSize(size);
}

int32_t GetAnimationUpdateRate(ScriptObjectPtr self) { return MaterialOf(self).UpdateInterval(); }
void SetAnimationUpdateRate(ScriptObjectPtr self, int32_t rate)
{
    EditableOf(self, "SetAnimationUpdateRate").SetUpdateInterval(rate);
}
void RebuildTextures(ScriptObjectPtr self) { EditableOf(self, "RebuildTextures").Rebuild(); }
void RebuildTexturesImmediately(ScriptObjectPtr self)
{
    EditableOf(self, "RebuildTexturesImmediately").RebuildAndWait();
}
// One atomic load of the job count. The answer is a snapshot that may be out of date as soon as
// the script gets it.
bool IsProcessing(ScriptObjectPtr self) { return MaterialOf(self).PendingJobs().load() != 0; }
bool IsCachedDataAvailable(ScriptObjectPtr self) { return MaterialOf(self).IsFullyCached(); }
void SetLoadTimeGenerated(ScriptObjectPtr self, int32_t generated)
{
    // The flag setting is an integer and this entry stores only 0 or 1 in it, while
    // GetLoadTimeGenerated hands the stored number out unchanged.
    EditableOf(self, "SetLoadTimeGenerated").SetFlagSetting(Binding::ToBool(generated) ? 1 : 0);
}
int32_t GetLoadTimeGenerated(ScriptObjectPtr self) { return MaterialOf(self).FlagSetting(); }

ScriptStringPtr GetPreset(ScriptObjectPtr self)
{
    // The text is held in a local until the script string is made from its bytes; the length is
    // passed along, so no terminator is looked for.
    const std::string text = MaterialOf(self).DescribeInputsAsText();
    return ScriptString::NewFromUtf8Len(text.data(), int32_t(text.size()));
}
void SetPreset(ScriptObjectPtr self, ScriptStringArg text)
{
    // Takes the inputs as one text, the counterpart of GetPreset.
    EditableOf(self, "SetPreset").ApplyInputsFromText(NameOf(text).c_str());
}

// Resolves an output's instance id to its texture. The answer may be null, so both callers below
// test it before use.
GeneratedTexture* OutputAt(const ObjectRef& output) { return GeneratedTexture::FromInstanceId(output.instanceId); }

ScriptObjectPtr GetGeneratedTexture(ScriptObjectPtr self, ScriptStringArg name)
{
    const GeneratedMaterial& material = MaterialOf(self);
    const std::string wanted = NameOf(name);
    // Outputs that no longer resolve are skipped. When two textures share the name, the first in
    // output order wins; with no match the script gets null.
    for (const ObjectRef& output : material.Outputs()) {
        GeneratedTexture* texture = OutputAt(output);
        if (texture != nullptr && wanted == texture->GetName())
            return Binding::WrapperOf(texture);
    }
    return nullptr;
}

ScriptArrayPtr GetGeneratedTextures(ScriptObjectPtr self)
{
    const GeneratedMaterial& material = MaterialOf(self);
    const ScriptCore* core = ScriptCore::Get();
    // The array's element class is looked up from the native Texture type, so scripts get an array
    // of textures and not one of generated textures. A missing script core ends in the same
    // exception as a missing class.
    const ScriptClassPtr textureClass = core != nullptr ? core->ScriptClassOfNativeOrBase(Texture::typeRecord) : nullptr;
    if (textureClass == nullptr)
        ScriptException::ThrowD("The script class of textures is not known");
    // The live textures are gathered before the array is made, so its length fits them: three
    // outputs of which one no longer resolves give an array of two, without a null hole.
    std::vector<NativeObject*> textures;
    for (const ObjectRef& output : material.Outputs())
        if (GeneratedTexture* texture = OutputAt(output))
            textures.push_back(texture);
    ScriptArrayPtr array = ScriptArray::New(textureClass, sizeof(void*), textures.size());
    ScriptArray::FromNativeObjects(array, textures.data(), uint32_t(textures.size()), 0);
    return array;
}

bool GetIsReadable(ScriptObjectPtr self)
{
    return (MaterialOf(self).State().flags & GeneratorStateFlags::ReadableOutputs) != 0;
}
void SetIsReadable(ScriptObjectPtr self, int32_t readable)
{
    // Taken by reference, so the line below edits the material's own word. Only the
    // ReadableOutputs bit changes; the Released bit, which GetIsFrozen reads from the same word,
    // is kept.
    uint32_t& flags = EditableOf(self, "SetIsReadable").State().flags;
    flags = Binding::ToBool(readable) ? (flags | GeneratorStateFlags::ReadableOutputs)
                                      : (flags & ~GeneratorStateFlags::ReadableOutputs);
}
// Goes through MaterialOf and not EditableOf, so this entry itself does not refuse a material that
// is already frozen.
void FreezeAndReleaseSourceData(ScriptObjectPtr self) { MaterialOf(self).FreezeAndReleaseSourceData(); }
bool GetIsFrozen(ScriptObjectPtr self) { return (MaterialOf(self).State().flags & GeneratorStateFlags::Released) != 0; }
int32_t GetLoadingBehavior(ScriptObjectPtr self) { return MaterialOf(self).State().generationMode; }
// The two state words are the material's two stored size words.
bool GetFirstStateIsZeroOrOne(ScriptObjectPtr self)
{
    // The word is read once and compared twice: 0 and 1 answer true, any other number false.
    const int32_t word = MaterialOf(self).FirstSize();
    return word == 0 || word == 1;
}
bool GetSecondStateIsFour(ScriptObjectPtr self) { return MaterialOf(self).SecondSize() == 4; }
ScriptObjectPtr GetSourcePackage(ScriptObjectPtr self)
{
    return Binding::WrapperOf(MaterialOf(self).Archive().Dereference());
}

// ---- Input descriptions -----------------------------------------------------------------------

// The script class of one input's description, whose fields are written by name.
constexpr const char* DescriptionClassName = "GeneratedPropertyDescription";

// Passes the length with the bytes, so the text need not be scanned for its end.
ScriptStringPtr NewText(const CoreString& text) { return ScriptString::NewFromUtf8Len(text.data(), int32_t(text.size())); }

// Copies any range of strings into the vector type that StringVectorToArray takes.
template <class Texts>
ScriptArrayPtr NewTextArray(const Texts& texts)
{
    return Binding::StringVectorToArray(CoreStringVector(texts.begin(), texts.end()));
}

// The group is the input's third text and the step its third number; the range counts only
// when the input's values are clamped to it.
ScriptObjectPtr NewDescription(ScriptClassPtr klass, const GeneratorInput& input)
{
    // The object must exist before its fields can be written, so a failed creation raises here.
    ScriptObjectPtr description = ScriptObject::New(klass);
    if (description == nullptr)
        ScriptException::ThrowD("No %s could be made", DescriptionClassName);
    CoreStringVector options;
    // Labels are added in the order of the entries, so enumOptions[2] is the label of the third
    // entry.
    for (const EnumEntry& entry : input.entries)
        options.push_back(entry.label);
    // Fields are found by their names in the script class, so these texts must change together
    // with that class. Objects such as strings and arrays go through SetReference, plain numbers
    // through SetValue.
    ScriptObjectFields::SetReference(description, klass, "name", NewText(input.name));
    ScriptObjectFields::SetReference(description, klass, "label", NewText(input.label));
    ScriptObjectFields::SetReference(description, klass, "group", NewText(input.thirdText));
    ScriptObjectFields::SetValue(description, klass, "type", input.valueType);
    // Written as one byte holding 0 or 1, whichever bit Clamped is.
    ScriptObjectFields::SetValue(description, klass, "hasRange", uint8_t((input.flags & InputFlags::Clamped) != 0));
    // The bounds are written even when hasRange is 0, so a reader must look at hasRange before
    // using them.
    ScriptObjectFields::SetValue(description, klass, "minimum", input.minimum);
    ScriptObjectFields::SetValue(description, klass, "maximum", input.maximum);
    ScriptObjectFields::SetValue(description, klass, "step", input.thirdNumber);
    ScriptObjectFields::SetReference(description, klass, "enumOptions", NewTextArray(options));
    ScriptObjectFields::SetReference(description, klass, "componentLabels", NewTextArray(input.strings));
    return description;
}

ScriptArrayPtr GetPropertyDescriptions(ScriptObjectPtr self)
{
    // A reference to the material's own list, not a copy; it gives both the array's length and the
    // descriptions.
    const GeneratorInputList& inputs = MaterialOf(self).State().inputs;
    const ScriptClassPtr klass =
        ScriptCore::FindClass(ScriptCore::CoreAssemblyName, CoreScriptNamespaces::Engine, DescriptionClassName);
    // Checked before anything is made, since the array and every description need the class.
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s is missing", DescriptionClassName);
    // The elements are references, so the element size is that of a pointer. A material without
    // inputs gives an empty array.
    ScriptArrayPtr array = ScriptArray::New(klass, int32_t(sizeof(ScriptObjectPtr)), inputs.size());
    // Each description lands at its input's own index, so the array keeps the order of the inputs.
    for (size_t index = 0; index < inputs.size(); ++index)
        ScriptArray::SetRef(array, index, NewDescription(klass, inputs[index]));
    return array;
}

// ---- The job manager --------------------------------------------------------------------------

void StopRebuilds() { GeneratedMaterial::StopProcessing(false); }
int32_t GetProcessingUsage() { return GeneratedMaterial::GetThreadMode(); }
int32_t SetProcessingUsage(int32_t usage)
{
    // The mode is read back after it is set, so the script learns what is in force and not merely
    // what it asked for.
    GeneratedMaterial::SetThreadMode(usage);
    return GeneratedMaterial::GetThreadMode();
}

// ---- Generated textures -----------------------------------------------------------------------

// The pixels at the texture's size; the stored pixels are read only when they are of that size,
// so a stored size that differs can never write past the array. Zeros when the read is refused.
ScriptArrayPtr GetPixels32(ScriptObjectPtr self)
{
    GeneratedTexture& texture = ThisOrThrow<GeneratedTexture>(self);
    // At least 1 each way: a size of 0 gives one pixel, and a negative one cannot turn into a huge
    // count in the unsigned product below.
    const int32_t width = std::max(texture.GetDataWidth(), 1);
    const int32_t height = std::max(texture.GetDataHeight(), 1);
    const ScriptClassPtr color32 = GraphicsScript::ClassOrRaise(GraphicsScriptClassCache::Get().color32Class,
                                                                GraphicsScriptClassCache::Color32ClassName);
    // The count is multiplied in 64 bits, so large sides do not overflow: 256 x 128 gives 32768
    // elements.
    ScriptArrayPtr pixels = ScriptArray::New(color32, sizeof(ColorRGBA32), uint64_t(width) * uint64_t(height));
    if (pixels == nullptr)
        ScriptException::ThrowD("No array of %d x %d pixels could be made", width, height);
    const TextureSize4& stored = texture.StoredSize();
    // ReadPixels takes no size, so this comparison is what keeps it within the array. With 256 x
    // 256 wanted and 128 x 128 stored, the error is reported and the untouched array goes back; no
    // exception is raised.
    if (stored.width != width || stored.height != height) {
        ReportAt(FormatString("The generated texture '%s' keeps %d x %d pixels, not its %d x %d: nothing is read",
                              texture.GetName(), stored.width, stored.height, width, height)
                     .c_str(),
                 ReportMode::Error);
        return pixels;
    }
    // Element 0 is the start of the array's storage, which is filled in place as plain bytes.
    texture.ReadPixels(reinterpret_cast<uint8_t*>(ScriptArray::ElementAddress(pixels, 0, sizeof(ColorRGBA32))));
    return pixels;
}

// Puts the GeneratedMaterial class name in front, which is why GetPixels32, of another class, is
// bound by hand at the table's end.
#define GENERATED_CALL(name) BindNativeCall<&name>("Engine.Core.GeneratedMaterial::" #name)

// The end mark closes the table, so a new entry goes above it.
const NativeCallBinding Calls[] = {
    GENERATED_CALL(HasProperty),
    GENERATED_CALL(GetBoolean),
    GENERATED_CALL(IsPropertyVisible),
    GENERATED_CALL(SetBoolean),
    GENERATED_CALL(GetFloat),
    GENERATED_CALL(SetFloat),
    GENERATED_CALL(GetColor),
    GENERATED_CALL(SetColor),
    GENERATED_CALL(GetVector),
    GENERATED_CALL(SetVector),
    GENERATED_CALL(GetEnum),
    GENERATED_CALL(SetEnum),
    GENERATED_CALL(GetTexture),
    GENERATED_CALL(SetTexture),
    GENERATED_CALL(IsPropertyCached),
    GENERATED_CALL(CacheProperty),
    GENERATED_CALL(ClearCache),
    GENERATED_CALL(GetCacheLevel),
    GENERATED_CALL(SetCacheSize),
    GENERATED_CALL(GetAnimationUpdateRate),
    GENERATED_CALL(SetAnimationUpdateRate),
    GENERATED_CALL(RebuildTextures),
    GENERATED_CALL(RebuildTexturesImmediately),
    GENERATED_CALL(IsProcessing),
    GENERATED_CALL(IsCachedDataAvailable),
    GENERATED_CALL(SetLoadTimeGenerated),
    GENERATED_CALL(GetLoadTimeGenerated),
    GENERATED_CALL(GetPreset),
    GENERATED_CALL(SetPreset),
    GENERATED_CALL(GetGeneratedTexture),
    GENERATED_CALL(GetGeneratedTextures),
    GENERATED_CALL(GetIsReadable),
    GENERATED_CALL(SetIsReadable),
    GENERATED_CALL(FreezeAndReleaseSourceData),
    GENERATED_CALL(GetIsFrozen),
    GENERATED_CALL(GetLoadingBehavior),
    GENERATED_CALL(GetSourcePackage),
    GENERATED_CALL(GetFirstStateIsZeroOrOne),
    GENERATED_CALL(GetSecondStateIsFour),
    GENERATED_CALL(GetPropertyDescriptions),
    GENERATED_CALL(StopRebuilds),
    GENERATED_CALL(GetProcessingUsage),
    GENERATED_CALL(SetProcessingUsage),
    BindNativeCall<&GetPixels32>("Engine.Core.GeneratedTexture::GetPixels32"),
    NativeCallBinding::EndMark(),
};

#undef GENERATED_CALL

}  // namespace

// One table serves two script classes; it is static, so the span stays valid after the return.
std::span<const NativeCallBinding> GraphicsBindings::GeneratedMaterialEntries() { return Calls; }
