#pragma once
// RemapTransfer: the context that visits every object reference an object holds and passes
// each instance id through a RemapFunctor, which may replace it (redirecting references
// after a clone) or only observe it (collecting what an object depends on). It never reads
// or writes bytes.
//
// Header: the run's flags, user word 0, Label0. Meta flags: a stack whose top is the
// current flags; a field's own meta flags are pushed around it ORed with the current ones,
// so the functor sees what encloses a reference as well as the reference's own bits. The
// base entry 0 is never dropped.
//
// Write-back: when set, each reference field receives what the functor returned; when
// clear, references are only visited and the functor's answer is dropped.
//
// The context owns neither the functor nor the objects. Main thread only: resolving a
// mapped id may load an object.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "objects/object_ref.h"
#include "serialize/transfer_context.h"

class NativeObject;

class RemapFunctor {
public:
    virtual ~RemapFunctor() = default;
    // The id the reference is to hold instead of instanceId (instanceId itself to keep it).
    virtual int32_t Remap(int32_t instanceId, uint32_t metaFlags) = 0;
};

class RemapTransfer : public TransferContext {
public:
    static constexpr uint32_t ReservedFlagEntries = 4;

    RemapTransfer(uint32_t flags, bool writeBack);

    void SetFunctor(RemapFunctor* newFunctor) { functor = newFunctor; }
    RemapFunctor* Functor() const { return functor; }
    bool WritesBack() const { return writeBack; }
    uint32_t CurrentMetaFlags() const { return metaFlags; }

    // Pushes metaFlags ORed with the current flags and makes that current.
    void PushFlags(uint32_t newMetaFlags);
    // Drops the top entry; the new top becomes current. The base entry stays.
    void PopFlags();

    // id' = functor(id, current meta flags); under write-back the field becomes id'. Without
    // a functor the field is left as it is.
    void TransferObjectRef(int32_t& instanceId);
    void TransferObjectRef(ObjectRef& reference) { TransferObjectRef(reference.instanceId); }
    // The same for every reference of a range or of an array, in order.
    template <class Reference>
    void TransferObjectRefVector(Reference* first, Reference* last)
    {
        for (Reference* reference = first; reference != last; ++reference)
            TransferObjectRef(*reference);
    }
    template <class Reference>
    void TransferObjectRefArray(DynamicArray<Reference>& array)
    {
        TransferObjectRefVector(array.begin(), array.end());
    }

    // A reference field with its own meta flags: pushed around the visit when non-zero.
    void RemapObjectRef(int32_t& instanceId, uint32_t fieldMetaFlags);
    // The object a mapped id stands for (ObjectRef::Dereference, which may load it).
    NativeObject* ResolveObjectRef(int32_t instanceId) const { return ObjectRef::Dereference(instanceId); }

private:
    RemapFunctor* functor = nullptr;
    DynamicArray<uint32_t> flagStack;
    uint32_t metaFlags = 0;
    bool writeBack;
};
