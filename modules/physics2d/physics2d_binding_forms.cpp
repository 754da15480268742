/*
 * Turns the collider list of a finished overlap into what a script receives: the first collider's
 * wrapper, a new managed array, or the leading slots of an array the script owns.
 */
#include "modules/physics2d/physics2d_binding_forms.h"

#include <algorithm>

#include "modules/physics2d/collider2d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_array.h"
#include "scripting/script_core.h"

namespace Physics2DBindingForms {

ScriptObjectPtr FirstOf(const DynamicArray<Collider2D*>& colliders)
{
    return colliders.Empty() ? nullptr : Binding::WrapperOf(colliders[0]);
}

ScriptArrayPtr AllOf(const DynamicArray<Collider2D*>& colliders)
{
    const ScriptCore* core = ScriptCore::Get();
    // Without a script core klass stays null too, so both cases meet the one throw below.
    const ScriptClassPtr klass = core != nullptr ? core->ScriptClassOfNativeOrBase(Collider2D::typeRecord) : nullptr;
    if (klass == nullptr)
        ScriptException::ThrowD("The script class of Collider2D is missing");
    ScriptArrayPtr array = ScriptArray::New(klass, sizeof(ScriptObjectPtr), colliders.Size());
    if (array != nullptr)
        ScriptArray::FromNativeObjects(array, reinterpret_cast<NativeObject* const*>(colliders.Data()), colliders.Size(), 0);
    return array;
}

int32_t IntoArray(const DynamicArray<Collider2D*>& colliders, ScriptArrayPtr results)
{
    // The smaller size bounds the writes: 5 colliders into 3 slots write 3; 2 into 3 leave the
    // last slot as it was.
    const uint32_t count = std::min(colliders.Size(), ScriptArray::Length(results));
    for (uint32_t index = 0; index < count; ++index)
        ScriptArray::SetRef(results, index, Binding::WrapperOf(colliders[index]));
    return static_cast<int32_t>(count);
}

}  // namespace Physics2DBindingForms
