#pragma once
// What the OpenGL frame tests draw with beside the device: the program that outputs the vertex
// colour (positions at channel 0, colours at channel 2, the model-view-projection matrix as
// eg_MatrixMVP) and the renderers' nodes prepared as a camera's visible list gives them.

#include <cstdint>
#include <vector>

#include "graphics/gl/gl_graphics_device.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/render_node.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/renderer.h"
#include "tools/compiled_program_writer.h"

inline std::vector<uint8_t> VertexColorProgramBlob()
{
    const char* const vertexProgram =
        "#version 450 core\n"
        "layout(location = 0) uniform mat4 modelViewProjection;\n"
        "layout(location = 0) in vec3 inPosition;\n"
        "layout(location = 2) in vec4 inColor;\n"
        "out vec4 tint;\n"
        "void main() {\n"
        "    tint = inColor;\n"
        "    gl_Position = modelViewProjection * vec4(inPosition, 1.0);\n"
        "}\n";
    const char* const fragmentProgram =
        "#version 450 core\n"
        "in vec4 tint;\n"
        "out vec4 fragment;\n"
        "void main() { fragment = vec4(tint.rgb, 1.0); }\n";
    CompiledProgramRecipe program;
    program.programType = OpenGLProgramType;
    program.code = GlslStageCode(vertexProgram, fragmentProgram);
    program.channels = {{0, 12}, {2, 14}};
    CompiledConstantBufferSpec globals{"$Globals", 0, {}};
    globals.parameters.push_back({"eg_MatrixMVP", 0, 4, 4, 1, 0, 0});
    program.constantBuffers = {globals};
    return WriteCompiledProgram(program);
}

// The renderers' nodes into the queue through node preparation.
inline void PrepareVisibleNodes(const std::vector<Renderer*>& renderers, RenderNodeQueue& into)
{
    std::vector<RendererSceneEntry> entries;
    std::vector<int32_t> visible;
    for (Renderer* renderer : renderers) {
        RendererSceneEntry entry;
        entry.node = &renderer->GetNode();
        entries.push_back(entry);
        visible.push_back(int32_t(entries.size() - 1));
    }
    NodePreparationInput input;
    input.sceneLists[0] = NodeSceneList{nullptr, entries.data(), int32_t(entries.size())};
    input.visibleLists[0] = NodeVisibleList{visible.data(), int32_t(visible.size()), int32_t(visible.size())};
    PrepareRenderNodes(input, NodePreparationFlag::CameraRender, into);
}
