#pragma once
// NamedObject (persistent id 130, abstract, base ContentObject): an object with a name, the
// base of the asset classes, and the pattern every class of the object model follows:
//
//   class Texture : public NamedObject {
//   public:
//       static constexpr int32_t PersistentId = ...;
//       static inline TypeRecord typeRecord{};      // filled by registration
//       static void RegisterClass();                // RegisterNativeClass<Texture, NamedObject>("Texture")
//       const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
//       Texture(MemoryLabel label, CreateMode mode); // the factory ConstructObject<Texture> calls it
//   };
//
// The name is the class's only serialized field: a string field with meta flags 1, listed in
// NamedObject::Fields. The stream reads take the length-prefixed text and align the stream to
// 4; the stream write writes length and bytes and aligns; the by-name read finds the field
// and reads it (absent, or stored with another type: the name stays). A read name is cut at
// its first NUL, as SetName takes a text. Classes whose direct base adds no fields reuse the
// list unchanged.
//
// The name is held as a CoreString (text under Label66) until the interned string type
// arrives; the object's own label then takes the text.

#include <cstring>

#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"
#include "objects/content_object.h"

class NamedObject : public ContentObject {
public:
    static constexpr int32_t PersistentId = 130;
    static constexpr const char* NameFieldName = "name";
    static constexpr uint32_t NameFieldMetaFlags = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    const char* GetName() const override { return name.c_str(); }
    // Assigns the text only when it differs from the current name (byte comparison); null
    // is the empty name.
    void SetName(const char* text) override;

    // ---- Stored fields ----------------------------------------------------------------------
    // A subclass's list starts with it (core/transfer/field_list.h).
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(NameFieldName, name, NameFieldMetaFlags);
    }
    void AfterFieldsRead() { name.resize(std::strlen(name.c_str())); }

protected:
    NamedObject(MemoryLabel label, CreateMode mode) : ContentObject(label, mode) {}

private:
    CoreString name;
};
