/*
 * Turns script arrays of bone structs into the rig setup's records. Both public fillers go through
 * Fill, which empties the target, checks the element class, asks for the field offsets by name and
 * hands each element's address to a small converter. The name lists and the converters are tied by
 * position, so an entry moved in one must move in the other. A field with a negative offset is
 * skipped, and the record keeps the value it started with.
 */
#include "modules/animation/bindings/bone_records.h"

#include <cstring>

#include "modules/animation/bindings/animation_marshalling.h"
#include "modules/animation/bindings/animation_script_class_cache.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace BoneRecords {

namespace {

// A name's position here is its index in the converter's offsets: "rotation" is fourth, so it is
// read through offsets[3].
constexpr const char* SkeletonFields[] = {"name", "parentName", "position", "rotation", "scale"};
// The count of 7 passed by FillHumanBones must follow this list, and "useDefaultValues" is read
// through offsets[6].
constexpr const char* HumanFields[] = {"boneName", "humanName", "limitMin",        "limitMax",
                                       "limitCentre", "axisLength", "useDefaultValues"};

// The array's element class must be the engine's struct; the check comes before any read.
void CheckElementClass(ScriptArrayPtr array, ScriptClassPtr expected, const char* name)
{
    const ScriptClassPtr elementClass = ScriptClass::ArrayElementClass(ScriptObject::Class(array));
    // A null expected class is refused as well. Without a known struct there is no layout to read
    // the elements by.
    if (expected == nullptr || elementClass != expected)
        ScriptException::ThrowC("The array's elements are not of the script struct %s", name);
}

// Copies as many bytes as T holds, so T must have the size of the script field. Copying bytes asks
// nothing of the address's alignment.
template <class T>
void Read(const char* element, int32_t offset, T& value)
{
    if (offset >= 0)
        std::memcpy(&value, element + offset, sizeof(value));
}

CoreString ReadString(const char* element, int32_t offset)
{
    // The element holds a reference to the string, not its characters. Starting from null means a
    // skipped field is converted as a null string.
    ScriptStringPtr string = nullptr;
    Read(element, offset, string);
    ScriptStringArg text;
    text.Set(string);
    return AnimationMarshalling::ToCoreString(text);
}

void ReadFloat3(const char* element, int32_t offset, BlobFields::Float3Slot& slot)
{
    // Loaded from the slot first, so that a skipped read writes the same three values back. The
    // local array also gives the single copy one contiguous target.
    float values[3] = {slot.x, slot.y, slot.z};
    Read(element, offset, values);
    slot.x = values[0];
    slot.y = values[1];
    slot.z = values[2];
}

void ReadFloat4(const char* element, int32_t offset, BlobFields::Float4Slot& slot)
{
    // Same scheme with four values, in the order x, y, z, w.
    float values[4] = {slot.x, slot.y, slot.z, slot.w};
    Read(element, offset, values);
    slot.x = values[0];
    slot.y = values[1];
    slot.z = values[2];
    slot.w = values[3];
}

// Each element of a checked array handed to convert with its address and the layout.
template <class Records, class Convert>
void Fill(ScriptArrayPtr array, ScriptClassPtr klass, const char* className, const char* const* fields,
          uint32_t fieldCount, Records& records, Convert convert)
{
    // Clearing comes before both the null test and the class check, so a null array or a refused
    // one leaves no old records behind. It also means the resize below makes fresh records with
    // their default values.
    records.clear();
    if (array == nullptr)
        return;
    CheckElementClass(array, klass, className);
    // The layout is the same for every element, so it is looked up once per array and not inside
    // the loop.
    const AnimationMarshalling::InlineLayout layout = AnimationMarshalling::LayoutOf(klass, fields, fieldCount);
    const uint32_t length = ScriptArray::Length(array);
    records.resize(length);
    for (uint32_t index = 0; index < length; ++index)
        convert(ScriptArray::ElementAddress(array, index, layout.elementSize), layout.offsets, records[index]);
}

}  // namespace

void FillSkeletonBones(ScriptArrayPtr array, SkeletonBones& records)
{
    Fill(array, AnimationScriptClassCache::Get().skeletonBoneClass, AnimationScriptClasses::SkeletonBoneClassName,
         SkeletonFields, 5, records, [](const char* element, const int32_t* offsets, RigSetupSkeletonBone& record) {
             record.name = ReadString(element, offsets[0]);
             record.parentName = ReadString(element, offsets[1]);
             ReadFloat3(element, offsets[2], record.position);
             ReadFloat4(element, offsets[3], record.rotation);
             ReadFloat3(element, offsets[4], record.scale);
         });
}

void FillHumanBones(ScriptArrayPtr array, HumanBones& records)
{
    Fill(array, AnimationScriptClassCache::Get().humanBoneClass, AnimationScriptClasses::HumanBoneClassName,
         HumanFields, 7, records, [](const char* element, const int32_t* offsets, RigSetupBone& record) {
             record.boneName = ReadString(element, offsets[0]);
             record.humanName = ReadString(element, offsets[1]);
             ReadFloat3(element, offsets[2], record.limit.min);
             ReadFloat3(element, offsets[3], record.limit.max);
             ReadFloat3(element, offsets[4], record.limit.centre);
             Read(element, offsets[5], record.limit.length);
             // Starting at 1 makes a struct without this field count as using the default limits.
             int32_t useDefaultValues = 1;
             Read(element, offsets[6], useDefaultValues);
             // 0 gives true and 1 gives false. The limit values above are stored in either case;
             // this flag only marks whether they count.
             record.limit.useCustom = useDefaultValues != 1;
         });
}

void ConvertHumanDescriptionArrays(ScriptArrayPtr humanBones, ScriptArrayPtr skeletonBones, RigSetup& setup)
{
    // If the human array is refused, the skeleton list is still untouched. If the skeleton array
    // is refused, the human bones have already been replaced.
    FillHumanBones(humanBones, setup.bones);
    FillSkeletonBones(skeletonBones, setup.skeleton);
}

}  // namespace BoneRecords
