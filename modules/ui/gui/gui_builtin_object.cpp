#include "modules/ui/gui/gui_builtin_object.h"

#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "objects/script_class_slots.h"
#include "objects/type_registry.h"
#include "runtime/builtin_resources.h"

namespace GUIBuiltinObject {

namespace {

int32_t kept = 0;
// Table generations start at 1, so the first call always searches.
uint32_t lookupGeneration = 0;

}  // namespace

NativeObject* Get()
{
    const BuiltinResources* resources = GetBuiltinResourceManager();
    if (resources == nullptr)
        return nullptr;
    // What the last lookup found holds for the table it searched only: a later table's ids
    // may name other objects.
    if (resources->TableGeneration() == lookupGeneration)
        return kept != 0 ? ObjectRef::Dereference(kept) : nullptr;
    lookupGeneration = resources->TableGeneration();
    const TypeRecord* type = TypeRegistry::FindByPersistentID(ScriptBehaviourClassId);
    NativeObject* object = type != nullptr ? resources->GetByName(type, ResourceName) : nullptr;
    kept = object != nullptr ? object->GetInstanceId() : 0;
    return object;
}

}  // namespace GUIBuiltinObject
