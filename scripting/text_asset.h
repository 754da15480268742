#pragma once
// TextAsset (persistent id 49, base NamedObject): a named asset holding one text and the path
// it was imported from, and the base of the script assets.
//
// Stored form, after the name: the text (meta flags 0x4000001), then the path (meta flag 1),
// each a u32 byte count and the bytes, aligned to 4. Both texts live under Label66 whatever the
// object's label. Every transfer context runs the one field list.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "objects/named_object.h"

class TextAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 49;
    static constexpr const char* TextFieldName = "text";
    static constexpr const char* PathFieldName = "path";
    static constexpr uint32_t TextFieldMetaFlags = 0x4000001;
    static constexpr uint32_t PathFieldMetaFlags = 1;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    TextAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) {}

    const CoreString& Text() const { return text; }
    const CoreString& Path() const { return path; }
    void SetPath(std::string_view value) { path.assign(value.data(), value.size()); }
    // Raw 0 with a script core present: a text the script runtime refuses as UTF-8 keeps only
    // its bytes below 0x7F, in order, so that every script reading it gets a valid string.
    void SetText(std::string_view value, int32_t raw);

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        visitor.String(TextFieldName, text, TextFieldMetaFlags);
        visitor.String(PathFieldName, path, PathFieldMetaFlags);
    }

private:
    CoreString path;
    CoreString text;
};
