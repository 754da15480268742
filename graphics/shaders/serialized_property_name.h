#pragma once
// SerializedPropertyName: how a field that holds a ShaderPropertyId is stored. Ids live only in
// one process, so stored data holds the property's name: a string (u32 length, the bytes,
// alignment to 4), empty for -1, which reads back as -1; a name the reading process has not
// seen yet gets a new id then. In the field tree the field is a node of its own type holding one
// string child.
//
// A list names it as Value (name, id, FieldList::ValueForm<SerializedPropertyName> {}). By name
// the field is found by its name whatever type it was stored with (absent: the id is kept);
// inside it the string child: absent, the id is kept; another stored type without a conversion
// gives the empty text, so -1.

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"
#include "core/transfer/value_transfers.h"
#include "graphics/shaders/shader_property_id.h"

struct SerializedPropertyName {
    using Type = ShaderPropertyId;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr bool FindIgnoringType = true;
    static constexpr const char* PropertyNameType = "PropertyName";
    static constexpr const char* NameField = "name";
    static const char* TypeName() { return PropertyNameType; }

    // An empty text gives -1.
    static ShaderPropertyId FromText(std::string_view text)
    {
        return text.empty() ? NoShaderPropertyId : ShaderPropertyNameToID(text);
    }
    // -1 is written as the empty text.
    static std::string_view ToText(ShaderPropertyId id)
    {
        return id == NoShaderPropertyId ? std::string_view() : std::string_view(ShaderPropertyIDToName(id));
    }

    template <class Builder>
    static void TransferFieldTree(Builder& builder, ShaderPropertyId& id, const char* name, uint32_t metaFlags)
    {
        builder.BeginField(name, PropertyNameType, &id, metaFlags);
        TempString text;
        builder.TransferStringField(text, NameField, 0);
        builder.EndField();
    }
    template <class Reader>
    static void TransferRead(Reader& reader, ShaderPropertyId& id)
    {
        TempString text;
        reader.TransferString(text);
        reader.Align();
        id = FromText(text);
    }
    template <class Reader>
    static void TransferReadSwapped(Reader& reader, ShaderPropertyId& id)
    {
        TempString text;
        reader.TransferStringSwapped(text);
        reader.Align();
        id = FromText(text);
    }
    template <class Writer>
    static void TransferWrite(Writer& writer, const ShaderPropertyId& id)
    {
        writer.TransferString(ToText(id));
        writer.Align();
    }
    // Inside the open property-name node.
    template <class ByName>
    static void ReadFound(ByName& context, ShaderPropertyId& id)
    {
        typename ByName::ConversionFunction conversion = nullptr;
        const int32_t found = context.FindField(NameField, TransferName::StringType, &conversion, false);
        if (found == 0)
            return;
        TempString text;
        if (found > 0)
            StringTransfer::TransferByName(context, text);
        else if (conversion != nullptr)
            conversion(&text, context);
        context.EndField();
        id = FromText(text);
    }
};
