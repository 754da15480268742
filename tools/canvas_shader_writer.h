#pragma once
// The canvas's two default shaders as the sample writer stores them among the built-in
// resources: "UI/Default" (images and shapes) and "UI/DefaultFont" (text, whose glyph texture
// carries coverage in its alpha). Both draw a canvas's 60-byte vertices (positions, byte colours,
// first texture coordinates) in the transparent queue, blended one / one-minus-source-alpha
// over premultiplied colour with culling and depth test off. Of each batch's sheet they read the
// main texture, the texture kind and the clip values; beside them the global canvas-space float.
// Each is one sub-shader with one untyped pass of one OpenGL blob. Build tooling and tests only.

#include <cstdint>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/shaders/shader_description.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "modules/ui/canvas/ui_canvas_default_materials.h"
#include "tools/builtin_shader_writer.h"
#include "tools/compiled_program_writer.h"

namespace CanvasShaderText {

// Uniform locations shared by both stages of the blob.
constexpr uint32_t MvpLocation = 0;
constexpr uint32_t TextureKindLocation = 4;
constexpr uint32_t ClipEnabledLocation = 5;
constexpr uint32_t ClipRectLocation = 6;
constexpr uint32_t CanvasSpaceLocation = 7;

inline const char* const Vertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "layout(location = 2) in vec4 inColor;\n"
    "layout(location = 3) in vec3 inTexCoord;\n"
    "out vec2 uv;\n"
    "out vec4 tint;\n"
    "out vec2 canvasPosition;\n"
    "void main() {\n"
    "    uv = inTexCoord.xy;\n"
    "    tint = inColor;\n"
    "    canvasPosition = inPosition.xy;\n"
    "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
    "}\n";

// The common tail of both fragment programs: the clip rectangle (min x, min y, max x, max y in
// canvas units, half-open) cuts where clipping is on; a fragment of no coverage in camera or
// world space is dropped, so that a canvas standing among scene geometry leaves it untouched.
#define CANVAS_FRAGMENT_HEAD                                                     \
    "#version 450 core\n"                                                        \
    "layout(binding = 0) uniform sampler2D mainTexture;\n"                       \
    "layout(location = 4) uniform vec4 textureKind;\n"                           \
    "layout(location = 5) uniform float clipEnabled;\n"                          \
    "layout(location = 6) uniform vec4 clipRect;\n"                              \
    "layout(location = 7) uniform float canvasSpace;\n"                          \
    "in vec2 uv;\n"                                                              \
    "in vec4 tint;\n"                                                            \
    "in vec2 canvasPosition;\n"                                                  \
    "out vec4 fragment;\n"                                                       \
    "bool Clipped() {\n"                                                         \
    "    return clipEnabled > 0.5 && (any(lessThan(canvasPosition, clipRect.xy)) ||\n" \
    "                                 any(greaterThanEqual(canvasPosition, clipRect.zw)));\n" \
    "}\n"                                                                        \
    "void Emit(vec4 color) {\n"                                                  \
    "    if (Clipped() || (canvasSpace > 0.5 && color.a <= 0.0)) discard;\n"    \
    "    fragment = vec4(color.rgb * color.a, color.a);\n"                      \
    "}\n"

// An alpha-only texture samples black: its kind vector (1, 1, 1, 0) lifts it to white, so the
// tint alone colours it.
inline const char* const ImageFragment = CANVAS_FRAGMENT_HEAD
    "void main() { Emit((texture(mainTexture, uv) + textureKind) * tint); }\n";

// Glyph coverage in the main texture's alpha, coloured by the tint.
inline const char* const TextFragment = CANVAS_FRAGMENT_HEAD
    "void main() { Emit(vec4(tint.rgb, tint.a * texture(mainTexture, uv).a)); }\n";

#undef CANVAS_FRAGMENT_HEAD

}  // namespace CanvasShaderText

// The program data of one of the two: positions, colours and first texture coordinates, the
// device's model-view-projection, the batch's values and textures and the global float.
inline std::vector<uint8_t> CanvasShaderProgramData(bool text)
{
    using namespace CanvasShaderText;
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(Vertex, text ? TextFragment : ImageFragment);
    program.channels = {{0, 12}, {2, 14}, {3, 15}};
    program.constantBuffers = {{"$Globals",
                                0,
                                {{"eg_MatrixMVP", 0, 4, 4, 1, 0, MvpLocation},
                                 {"_CanvasTextureKind", 0, 1, 4, 0, 0, TextureKindLocation},
                                 {"_CanvasClipEnabled", 0, 1, 1, 0, 0, ClipEnabledLocation},
                                 {"_CanvasClipRect", 0, 1, 4, 0, 0, ClipRectLocation},
                                 {"_CanvasSpace", 0, 1, 1, 0, 0, CanvasSpaceLocation}}}};
    program.resources = {{"_CanvasMainTexture", CompiledProgramResourceKind::Texture, 0, CompiledTextureExtra(0, 2)}};
    return WriteProgramData({WriteCompiledProgram(program)});
}

// One sub-shader in the transparent queue with one blended pass drawing blob 0.
inline ShaderDescription CanvasShaderDescription(bool text)
{
    const char* name = text ? UICanvasDefaultMaterials::TextShaderName : UICanvasDefaultMaterials::ImageShaderName;
    ShaderDescription description = BuiltinShaderDescription(name, true);
    description.subShaders[0].tags.tags[ShaderTagWord::Order] = ShaderNameToIndex("Transparent");
    return description;
}
