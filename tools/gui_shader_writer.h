#pragma once
// The GUI's three built-in shaders as the sample writer stores them among the built-in resources
// and the tests make them: "GUI/Texture" (backgrounds, images, cursors and selections),
// "GUI/Text" (glyph coverage in the main texture's alpha) and "GUI/ScriptTexture" (what scripts
// draw with). Each draws positions, byte colours and first texture coordinates, blended one /
// one-minus-source-alpha over premultiplied colour with culling and depth test off, and
// multiplies its coverage by the GUI clip mask, which the global clip texture matrix maps onto
// the visible rect from GUI space (the model-view product: the GUI matrix lives in the
// projection). The matrix maps the visible rect onto the unit square, which the shader lays over
// the mask's 14 inner texels: inside the rect is kept whole, and everything outside it falls on
// the mask's transparent border (the mask is point-sampled and clamped). Each is one sub-shader with one pass of one OpenGL blob. Build tooling and tests
// only.

#include <cstdint>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "modules/ui/gui/gui_style_materials.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace GUIShaderText {

// Uniform locations shared by both stages of the blob.
constexpr uint32_t MvpLocation = 0;
constexpr uint32_t ModelViewLocation = 4;
constexpr uint32_t ClipMatrixLocation = 8;

inline const char* const Vertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform mat4 modelView;\n"
    "layout(location = 8) uniform mat4 clipTextureMatrix;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "out vec2 uv;\n"
    "out vec2 clipUv;\n"
    "out vec4 tint;\n"
    "void main() {\n"
    "    uv = inTexCoord.xy;\n"
    "    tint = inColor;\n"
    "    clipUv = (clipTextureMatrix * (modelView * vec4(inPosition, 1.0))).xy;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";

#define GUI_FRAGMENT_HEAD                                        \
    "#version 450 core\n"                                        \
    "layout(binding = 0) uniform sampler2D mainTexture;\n"       \
    "layout(binding = 1) uniform sampler2D clipTexture;\n"       \
    "in vec2 uv;\n"                                              \
    "in vec2 clipUv;\n"                                          \
    "in vec4 tint;\n"                                            \
    "out vec4 fragment;\n"                                       \
    "void Emit(vec4 color) {\n"                                  \
    "    vec2 maskUv = (1.0 + 14.0 * clipUv) / 16.0;\n"          \
    "    float alpha = color.a * texture(clipTexture, maskUv).a;\n" \
    "    fragment = vec4(color.rgb * alpha, alpha);\n"           \
    "}\n"

inline const char* const TextureFragment = GUI_FRAGMENT_HEAD
    "void main() { Emit(texture(mainTexture, uv) * tint); }\n";

inline const char* const TextFragment = GUI_FRAGMENT_HEAD
    "void main() { Emit(vec4(tint.rgb, tint.a * texture(mainTexture, uv).a)); }\n";

#undef GUI_FRAGMENT_HEAD

}  // namespace GUIShaderText

enum class GUIShaderKind { Texture, Text, ScriptTexture };

inline const char* GUIShaderName(GUIShaderKind kind)
{
    switch (kind) {
    case GUIShaderKind::Text:
        return GUIStyleMaterials::TextShaderName;
    case GUIShaderKind::ScriptTexture:
        return GUIStyleMaterials::ScriptTextureShaderName;
    default:
        return GUIStyleMaterials::TextureShaderName;
    }
}

// The program data of one of the three: the device's model-view-projection and model-view, the
// global clip texture matrix, the main texture and the global clip mask.
inline std::vector<uint8_t> GUIShaderProgramData(GUIShaderKind kind)
{
    using namespace GUIShaderText;
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(Vertex, kind == GUIShaderKind::Text ? TextFragment : TextureFragment);
    program.channels = {{0, 12}, {2, 14}, {3, 15}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {{"eg_MatrixMVP", 0, 4, 4, 1, 0, MvpLocation},
                                 {"eg_MatrixMV", 0, 4, 4, 1, 0, ModelViewLocation},
                                 {"_GUIClipTextureMatrix", 0, 4, 4, 1, 0, ClipMatrixLocation}}}};
    program.resources = {{"_MainTex", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)},
                         {"_GUIClipTexture", CompiledProgramResourceKind::Texture, 1, CompiledTextureExtra(1, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// One sub-shader in the transparent queue with one blended pass drawing blob 0.
inline ShaderDescription GUIShaderDescription(GUIShaderKind kind)
{
    ShaderDescription description = BuiltinShaderDescription(GUIShaderName(kind), true);
    description.subShaders[0].tags.tags[ShaderTagWord::Order] = ShaderNameToIndex("Transparent");
    return description;
}
