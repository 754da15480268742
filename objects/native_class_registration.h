#pragma once
// RegisterNativeClass<T, Base>("Name"): the one form in which a class of the object model
// enters the type registry. What the class declares itself is read from it — its persistent
// id (T::PersistentId), its record (T::typeRecord), its size and its base's record — so a
// registration states only its name and what sets the class apart (abstract, flag 2, a
// namespace, callbacks), and a class that names a base it does not derive from, or that
// forgot its own id, fails to compile instead of registering over its base.
//
// The factory follows from the kind of class: ConstructObject<T> for a concrete class, the
// shared ReturnZero for an abstract one, none for the root (nothing is made of a bare
// NativeObject). The registry's own order and checks (a duplicate id reported with both names,
// a class whose base is not registered left unnumbered and reported) apply as to any
// descriptor.

#include <cstdint>
#include <type_traits>

#include "objects/native_object.h"
#include "objects/type_record.h"
#include "objects/type_registry.h"

// The Base of a root class: NativeObject alone.
struct NoBaseClass {};

// What a registration may add to what the class declares; designated initialisers name it:
// RegisterNativeClass<Entity, ContentObject>("Entity", {.initialise = ..., .cleanup = ...}).
struct NativeClassOptions {
    uint32_t flags = 0;  // ClassFlagFlag2 (RegisterAbstractClass adds ClassFlagAbstract)
    const char* classNamespace = "";
    ClassCallback initialise = nullptr;
    ClassCallback postInitialise = nullptr;
    ClassCallback cleanup = nullptr;
};

namespace NativeClassRegistration {

template <class T, class Base>
void Register(const char* name, ObjectFactory factory, const NativeClassOptions& options)
{
    static_assert(std::is_base_of_v<NativeObject, T>, "a registered class derives from NativeObject");
    ClassDescriptor descriptor;
    if constexpr (!std::is_same_v<Base, NoBaseClass>) {
        static_assert(std::is_base_of_v<Base, T>, "the base named at registration is a base of the class");
        static_assert(T::PersistentId != Base::PersistentId, "the class declares a persistent id of its own");
        descriptor.base = &Base::typeRecord;
        descriptor.factory = factory;
    }
    descriptor.name = name;
    descriptor.classNamespace = options.classNamespace;
    descriptor.persistentId = T::PersistentId;
    descriptor.size = static_cast<int32_t>(sizeof(T));
    descriptor.flags = options.flags;
    descriptor.record = &T::typeRecord;
    descriptor.initialise = options.initialise;
    descriptor.postInitialise = options.postInitialise;
    descriptor.cleanup = options.cleanup;
    TypeRegistry::RegisterClass(descriptor);
}

}  // namespace NativeClassRegistration

// A concrete class: made by ConstructObject<T>.
template <class T, class Base>
void RegisterNativeClass(const char* name, const NativeClassOptions& options = {})
{
    NativeClassRegistration::Register<T, Base>(name, &ConstructObject<T>, options);
}

// An abstract class: ReturnZero for its factory (none for the root), ClassFlagAbstract
// among its flags.
template <class T, class Base>
void RegisterAbstractClass(const char* name, NativeClassOptions options = {})
{
    options.flags |= ClassFlagAbstract;
    NativeClassRegistration::Register<T, Base>(name, &ReturnZero, options);
}
