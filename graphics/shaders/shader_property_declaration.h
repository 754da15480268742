#pragma once
// The element records of a stored shader description's property block and dependency list:
// ShaderPropertyDeclaration (a material property with its type code and default value) and
// ShaderDependency (a dependency name and the shader it stands for). The default sheet
// builder reads type codes 0 and 1 as vectors, 2 and 3 as floats and 4 as textures; other
// codes are carried and add no default.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"

namespace ShaderPropertyType {
constexpr int32_t Colour = 0;
constexpr int32_t Vector = 1;
constexpr int32_t Float = 2;
constexpr int32_t Range = 3;
constexpr int32_t Texture = 4;
}  // namespace ShaderPropertyType

// The flag bit that marks a float or vector property as a colour in the default sheet.
constexpr uint32_t ShaderPropertyColourFlag = 0x20;

struct ShaderPropertyTextureDefault {
    static constexpr const char* TypeName = "ShaderPropertyTextureDefault";
    static constexpr uint32_t MinimumStreamSize = 8;
    CoreString name;
    int32_t dimension = 1;

    bool operator==(const ShaderPropertyTextureDefault&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.Int32("dimension", dimension, 4);
    }
};

struct ShaderPropertyDeclaration {
    static constexpr const char* TypeName = "ShaderPropertyDeclaration";
    // Two strings, the attribute count, type, flags, four floats, the texture default.
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4 + 4 + 4 + 16 + 8;
    CoreString name;
    CoreString description;
    std::vector<CoreString> attributes;
    int32_t type = 0;
    uint32_t flags = 0;
    float defaultValue[4] = {};
    ShaderPropertyTextureDefault defaultTexture;

    bool operator==(const ShaderPropertyDeclaration&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.String("description", description);
        visitor.StringArray("attributes", attributes, "a property's attributes");
        visitor.Int32("type", type, 4);
        visitor.UInt32("flags", flags, 4);
        visitor.Float("defaultValue0", defaultValue[0], 4);
        visitor.Float("defaultValue1", defaultValue[1], 4);
        visitor.Float("defaultValue2", defaultValue[2], 4);
        visitor.Float("defaultValue3", defaultValue[3], 4);
        visitor.Record("defaultTexture", defaultTexture);
    }
};

struct ShaderDependency {
    static constexpr const char* TypeName = "ShaderDependency";
    static constexpr uint32_t MinimumStreamSize = 8;
    CoreString name;
    CoreString shaderName;

    bool operator==(const ShaderDependency&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.String("shaderName", shaderName);
    }
};
