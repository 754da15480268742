#pragma once
// Typed look-ups of the objects a tree template is made of: a reference followed in memory
// or by loading, and a component of an entity, each null when the object is missing or of
// another class. Main thread.

#include "objects/entity.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"

template <class T>
T* ResolveTreeObject(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}

template <class T>
T* ResolveTreeObject(const NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(const_cast<NativeObject*>(object))
                                                                      : nullptr;
}

template <class T>
T* FindTreeComponent(const Entity& entity)
{
    return static_cast<T*>(entity.QueryComponentByTypeRange(T::typeRecord));
}
