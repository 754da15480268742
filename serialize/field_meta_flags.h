#pragma once
// FieldMetaFlags: the 32-bit meta flags of one field, stored in every field-tree node; a
// field's flags are those it is begun with ORed with its parent's. The bits with a meaning
// for serialization; the JSON contexts give further bits their own meaning.

#include <cstdint>

enum class FieldMetaFlags : uint32_t {
    None = 0,
    // The array node of a string, both members of an object reference, a named object's
    // name field (a component's owner reference carries 0x41).
    StringOrReferenceMember = 0x1,
    // The referenced object belongs to the referencing one: dependency walks follow it.
    OwnedReference = 0x40,
    // The node gets index -1 in builds with TransferFlags::UnindexMarkedNodes.
    UnindexedWhenMarked = 0x1000,
    // The stream is aligned to 4 after this field.
    AlignAfter = 0x4000,
    // Alignment happens somewhere inside this node (propagated from children to parents).
    AlignsInside = 0x8000,
};

constexpr uint32_t MetaBits(FieldMetaFlags flag) { return static_cast<uint32_t>(flag); }
