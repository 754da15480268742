#pragma once
// The realtime lighting debug view's three hidden shaders with their OpenGL programs, as the
// tests (and the sample writer) store them: the texture view (the texture, divided by its display
// range when one applies and converted for a gamma-space screen when asked), the plain colour,
// and the layout overlay (a unit quad mesh, corners at +-0.5, placed by its positions taken as
// its lightmap coordinates, through the realtime lightmap scale and offset, in the colour). Each is one opaque pass.
// Build tooling and tests only.

#include <cstdint>
#include <vector>

#include "render/lighting/realtime/gi_debug_drawing.h"
#include "tools/builtin_shader_writer.h"

namespace GIDebugShaderText {

inline const char* const TexturedVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 3) in vec2 inTexCoord;\n"
    "out vec2 uv;\n"
    "void main() { uv = inTexCoord; gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
inline const char* const TextureViewFragment =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D mainTexture;\n"
    "layout(location = 4) uniform vec4 displayRange;\n"
    "layout(location = 5) uniform float toGamma;\n"
    "in vec2 uv;\n"
    "out vec4 fragment;\n"
    "void main() {\n"
    "    vec3 c = texture(mainTexture, uv).rgb;\n"
    "    if (displayRange.w > 0.5) c = clamp(c / displayRange.x, 0.0, 1.0);\n"
    "    if (toGamma > 0.5) c = pow(c, vec3(1.0 / 2.2));\n"
    "    fragment = vec4(c, 1.0);\n"
    "}\n";
inline const char* const PlainVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "void main() { gl_Position = modelViewProjection * vec4(inPosition, 1.0); }\n";
inline const char* const OverlayVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform vec4 atlasScaleOffset;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "void main() {\n"
    "    vec2 p = (inPosition.xy + 0.5) * atlasScaleOffset.xy + atlasScaleOffset.zw;\n"
    "    gl_Position = modelViewProjection * vec4(p, 0.0, 1.0);\n"
    "}\n";
inline const char* const ColourFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 colour;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = colour; }\n";

}  // namespace GIDebugShaderText

inline CompiledParameterRecipe GIDebugMatrixParameter() { return {"eg_MatrixMVP", 0, 4, 4, 1, 0, 0}; }

inline std::vector<uint8_t> GIDebugTextureViewProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(GIDebugShaderText::TexturedVertex, GIDebugShaderText::TextureViewFragment);
    program.channels = {{0, 12}, {3, 15}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {GIDebugMatrixParameter(),
                                 {GIDebugProperty::Display, 0, 1, 4, 0, 0, 4},
                                 {GIDebugProperty::GammaSwitch, 0, 1, 1, 0, 0, 5}}}};
    program.resources = {
        {GIDebugProperty::Texture, CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline std::vector<uint8_t> GIDebugColourProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(GIDebugShaderText::PlainVertex, GIDebugShaderText::ColourFragment);
    program.channels = {{0, 12}};
    program.constantBuffers = {
        {"$Globals", 0, {GIDebugMatrixParameter(), {GIDebugProperty::Colour, 0, 1, 4, 0, 0, 8}}}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

inline std::vector<uint8_t> GIDebugOverlayProgramData()
{
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(GIDebugShaderText::OverlayVertex, GIDebugShaderText::ColourFragment);
    program.channels = {{0, 12}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {GIDebugMatrixParameter(),
                                 {"eg_DynamicLightmapScaleOffset", 0, 1, 4, 0, 0, 4},
                                 {GIDebugProperty::Colour, 0, 1, 4, 0, 0, 8}}}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

struct GIDebugShaderRecipe {
    const char* name;
    std::vector<uint8_t> (*programData)();
};

// The three shaders' names with their program data.
inline std::vector<GIDebugShaderRecipe> GIDebugShaderRecipes()
{
    return {{GIDebugShader::TextureView, &GIDebugTextureViewProgramData},
            {GIDebugShader::Colour, &GIDebugColourProgramData},
            {GIDebugShader::LayoutOverlay, &GIDebugOverlayProgramData}};
}
