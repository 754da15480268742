#pragma once
// ShaderDescription: the stored, device-independent form of a shader: its property
// declarations, its sub-shaders in order of preference (each an ordered list of passes with tags
// and a level of detail), its name, a second name, the name of its fallback shader, its named
// dependencies and whether a shader without a supported sub-shader stays silent. A shader owns
// one from its construction until its runtime is built from it.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "graphics/shaders/shader_pass_description.h"
#include "graphics/shaders/shader_property_declaration.h"
#include "graphics/shaders/shader_tag_map.h"

struct SubShaderDescription {
    static constexpr const char* TypeName = "SubShaderDescription";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 4;
    std::vector<ShaderPassDescription> passes;
    ShaderTagMap tags;
    int32_t lod = 0;

    bool operator==(const SubShaderDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("passes", passes, 0, "a sub-shader's passes");
        visitor.Record("tags", tags);
        visitor.Int32("lod", lod, 4);
    }
};

// The wrapping record of the declarations: a node in the field tree, no bytes in the stream.
struct ShaderPropertyBlock {
    static constexpr const char* TypeName = "ShaderPropertyBlock";
    static constexpr uint32_t MinimumStreamSize = 4;
    std::vector<ShaderPropertyDeclaration> properties;

    bool operator==(const ShaderPropertyBlock&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("properties", properties, 0, "a shader's property declarations");
    }
};

struct ShaderDescription {
    static constexpr const char* TypeName = "ShaderDescription";
    static constexpr uint32_t MinimumStreamSize = 4 + 4 + 3 * 4 + 4 + 4;
    ShaderPropertyBlock propertyBlock;
    std::vector<SubShaderDescription> subShaders;
    CoreString name;
    CoreString secondName;
    CoreString fallbackName;
    std::vector<ShaderDependency> dependencies;
    uint8_t noSubShaderMessage = 0;

    bool operator==(const ShaderDescription&) const = default;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("propertyBlock", propertyBlock);
        visitor.Sequence("subShaders", subShaders, 0, "a shader's sub-shaders");
        visitor.String("name", name);
        visitor.String("secondName", secondName);
        visitor.String("fallbackName", fallbackName);
        visitor.Sequence("dependencies", dependencies, 0, "a shader's dependencies");
        visitor.Bool("noSubShaderMessage", noSubShaderMessage, 1);
        visitor.Align();
    }
};
