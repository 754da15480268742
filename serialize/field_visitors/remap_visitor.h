#pragma once
// The remap visitor: a field list (core/transfer/field_list.h) as RemapTransfer calls. Only
// references are visited. A reference inside a sequence or record with meta flags is
// remapped with those flags ORed into its own, as if they enclosed it. When the context
// writes back, a pointer reference takes the object its mapped id stands for (null unless
// it derives from the pointer's class), and the AfterRead of each record in which a
// reference was visited runs (stored classes have no hook here): a record without references
// is not written at all (a shared block of a class, such as a polyline's line parameters, may
// be in a build job's hands). Every record's and class's AfterEveryRemap runs either way.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/containers/dynamic_array.h"
#include "core/transfer/field_list.h"
#include "objects/native_object.h"
#include "objects/object_ref.h"
#include "serialize/object_ref_transfer.h"

namespace FieldVisitors {

template <class Remap>
struct RemapVisitor : FieldList::FieldListArchetype {
    explicit RemapVisitor(Remap& remapContext) : context(remapContext) {}

    Remap& context;
    // The meta flags of the sequences and records that enclose the current field.
    uint32_t enclosingMetaFlags = 0;
    // References visited so far (single references and reference arrays).
    uint32_t referencesVisited = 0;

    bool HasOption(uint32_t flag) const { return (context.Flags() & flag) != 0; }
    // Every kind without references visits nothing: the archetype's do-nothing calls.

    template <class Reference>
    void Ref(const char*, const char*, Reference& reference, uint32_t metaFlags = 0)
    {
        ++referencesVisited;
        const uint32_t flags = metaFlags | enclosingMetaFlags;
        if constexpr (std::is_pointer_v<Reference>) {
            int32_t instanceId = NativeObject::InstanceIdOrZero(reference);
            context.RemapObjectRef(instanceId, flags);
            if (context.WritesBack())
                reference = ObjectRefTransfer::ReferencedAs<std::remove_pointer_t<Reference>>(
                    context.ResolveObjectRef(instanceId));
        } else if (flags == 0) {
            context.TransferObjectRef(reference);
        } else {
            context.RemapObjectRef(reference.instanceId, flags);
        }
    }

    template <class References>
    void RefArray(const char*, References& references, const char*)
    {
        ++referencesVisited;
        context.TransferObjectRefArray(references);
    }
    template <class References>
    void RefArray(const char* name, References& references, const char* what, MemoryLabel)
    {
        RefArray(name, references, what);
    }

    template <class T>
    void RefSequence(const char*, const char*, DynamicArray<T*>& references, uint32_t metaFlags, const char*,
                     uint32_t = 0)
    {
        for (T*& reference : references)
            Ref(nullptr, nullptr, reference, metaFlags);
    }

    template <class R>
    void Record(const char*, R& record, uint32_t metaFlags = 0)
    {
        Enclosed(metaFlags, [&] { Visit(record); });
    }

    template <class Vector>
    void RecordArray(const char*, Vector& records, const char*)
    {
        for (auto& record : records)
            Visit(record);
    }

    template <class Array, class View>
    void Sequence(const char*, FieldList::SequenceView<Array, View> elements, uint32_t metaFlags, const char*)
    {
        Enclosed(metaFlags, [&] {
            for (auto& element : elements.array) {
                auto&& record = FieldList::ElementRecord<View>(element);
                Visit(record);
            }
        });
    }
    template <class Array>
    void Sequence(const char* name, Array& array, uint32_t metaFlags, const char* what)
    {
        Sequence(name, FieldList::ElementsAs<FieldList::ElementOf<Array>>(array), metaFlags, what);
    }

    // A record's fields, then its fix-up when the context stored mapped ids in it, then its
    // repair after every remap.
    template <class R>
    void Visit(R& record)
    {
        const uint32_t before = referencesVisited;
        record.Fields(*this);
        if (context.WritesBack() && referencesVisited != before)
            FieldList::RunAfterRemap(record);
        FieldList::RunAfterEveryRemap(record);
    }

private:
    template <class Body>
    void Enclosed(uint32_t metaFlags, Body body)
    {
        const uint32_t outer = enclosingMetaFlags;
        enclosingMetaFlags |= metaFlags;
        body();
        enclosingMetaFlags = outer;
    }
};

}  // namespace FieldVisitors
