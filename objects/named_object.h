#pragma once
// NamedObject (persistent id 130, abstract, base ContentObject): an object with a name, the
// base of the asset classes, and the pattern every class of the object model follows:
//
//   class Texture : public NamedObject {
//   public:
//       static constexpr int32_t PersistentId = ...;
//       static inline TypeRecord typeRecord{};      // filled by registration
//       static void RegisterClass();                // ClassDescriptor -> TypeRegistry::RegisterClass
//       const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
//       Texture(MemoryLabel label, CreateMode mode); // the factory ConstructObject<Texture> calls it
//   };
//
// The name is the class's only serialized field: a string field with meta flags 1. The
// stream reads take the length-prefixed text into a temporary, align the stream to 4 and
// assign the text; the stream write writes length and bytes and aligns; the by-name read
// finds the field and reads, converts or skips it. Classes whose direct base adds no fields
// reuse these transfers unchanged. The routines are templates over the transfer context, so
// this library does not depend on the contexts; the contexts' entry points instantiate them.
//
// The name is held as a CoreString (text under label 66) until the interned string type
// arrives; the object's own label then takes the text.

#include <cstring>

#include "core/containers/core_string.h"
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
    // A subclass's list starts with it (core/transfer/field_list.h). A read name is cut at its
    // first NUL, as SetName takes a text.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(NameFieldName, name, NameFieldMetaFlags);
    }
    void AfterFieldsRead() { name.resize(std::strlen(name.c_str())); }

    // ---- Transfer routines of the name ------------------------------------------------
    template <class StreamRead>
    void TransferNameRead(StreamRead& context)
    {
        TempString text;
        context.TransferString(text);
        context.Align();
        NamedObject::SetName(text.c_str());
    }
    template <class StreamRead>
    void TransferNameReadSwapped(StreamRead& context)
    {
        TempString text;
        context.TransferStringSwapped(text);
        context.Align();
        NamedObject::SetName(text.c_str());
    }
    template <class StreamWrite>
    void TransferNameWrite(StreamWrite& context)
    {
        context.TransferString(name);
        context.Align();
    }
    // Absent: the name stays; stored with another type: converted when a conversion exists.
    template <class ByName>
    void TransferNameByName(ByName& context)
    {
        TempString text(name.c_str());
        context.TransferStringField(text, NameFieldName);
        NamedObject::SetName(text.c_str());
    }
    template <class FieldTree>
    void TransferNameFieldTree(FieldTree& context)
    {
        context.TransferStringField(name, NameFieldName, NameFieldMetaFlags);
    }

protected:
    NamedObject(MemoryLabel label, CreateMode mode) : ContentObject(label, mode) {}

private:
    CoreString name;
};
