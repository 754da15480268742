#pragma once
// Following the object references of the mixer classes.

#include "objects/native_object.h"
#include "objects/object_ref.h"

// The referenced object when it is a T, else null.
template <class T>
T* ResolveAs(ObjectRef reference)
{
    NativeObject* object = reference.Dereference();
    return object != nullptr && object->IsDerivedFrom(T::typeRecord) ? static_cast<T*>(object) : nullptr;
}
