#pragma once
// The realtime lighting fixture of the sample writer (-gi-fixture): one lighting system of two
// charts, a lit floor (the left half of the system's 8 x 4 output) and an emissive quad beside
// it (the right half), with one probe set of four probes. Here: the surface shader both draw
// with (the lit forward pass and a meta pass that draws a unit quad's albedo or emission at its
// atlas place, the quad's positions being its lightmap coordinates), the colours, the hashes, and
// the typed data files of the system and the probe set. Build tooling and tests only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/hash/hash128.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "render/lighting/realtime/gi_input_rendering.h"
#include "render/lighting/realtime/gi_object_lookups.h"
#include "tools/gi_data_files.h"
#include "tools/lit_scene.h"

namespace GIFixture {

constexpr const char* Option = "-gi-fixture";
constexpr const char* SurfaceShaderName = "Sample/GISurface";
constexpr const char* EmissionProperty = "_EmissionColor";
inline const ColorRGBAf FloorAlbedo{0.80f, 0.60f, 0.40f, 1.0f};
inline const ColorRGBAf QuadAlbedo{0.30f, 0.30f, 0.30f, 1.0f};
inline const ColorRGBAf QuadEmission{1.00f, 0.50f, 0.10f, 1.0f};
// The quad's material gives its emission to the realtime lighting (no-emission bit clear).
constexpr int32_t RealtimeEmissionFlags = 1;

// The system's output rectangle in the shared output texture (the atlas system record's size).
constexpr int32_t OutputWidth = 8;
constexpr int32_t OutputHeight = 4;
constexpr int32_t OutputTextureSize = 8;
// Each chart's place in the system: x scale, y scale, x offset, y offset.
constexpr float FloorScaleOffset[4] = {0.5f, 1.0f, 0.0f, 0.0f};
constexpr float QuadScaleOffset[4] = {0.5f, 1.0f, 0.5f, 0.0f};
constexpr uint32_t ProbeCount = 4;

inline Hash128 MakeHash(uint8_t tag)
{
    Hash128 hash;
    for (uint8_t i = 0; i < 16; ++i)
        hash.bytes[i] = uint8_t(tag * 16 + i);
    return hash;
}
// The system's id is its data hash; the output key names the shared output texture.
inline Hash128 SystemHash() { return MakeHash(0x1); }
inline Hash128 OutputKey() { return MakeHash(0x2); }
inline Hash128 ProbeSetHash() { return MakeHash(0x3); }

// The meta pass: the unit quad (corners at +-0.5) placed by the realtime lightmap's scale and
// offset, writing the albedo or the emission as the meta output selector asks.
inline const char* const MetaVertex =
    "#version 450 core\n"
    "layout(location = 0) uniform mat4 modelViewProjection;\n"
    "layout(location = 4) uniform vec4 atlasScaleOffset;\n"
    "layout(location = 0) in vec3 inPosition;\n"
    "void main() {\n"
    "    vec2 p = (inPosition.xy + 0.5) * atlasScaleOffset.xy + atlasScaleOffset.zw;\n"
    "    gl_Position = modelViewProjection * vec4(p, 0.0, 1.0);\n"
    "}\n";
inline const char* const MetaFragment =
    "#version 450 core\n"
    "layout(location = 8) uniform vec4 albedo;\n"
    "layout(location = 9) uniform vec4 emission;\n"
    "layout(location = 10) uniform vec4 outputSelector;\n"
    "out vec4 fragment;\n"
    "void main() { fragment = vec4(outputSelector.x > 0.5 ? albedo.rgb : emission.rgb, 1.0); }\n";

// Blob 0 the lit program, blob 1 the meta program.
inline std::vector<uint8_t> SurfaceProgramData()
{
    CompiledProgramRecipe meta;
    meta.programType = OpenGLProgramType;
    meta.code = GlslStageCode(MetaVertex, MetaFragment);
    meta.channels = {{0, 12}};
    meta.constantBuffers = {{"$Globals",
                             0,
                             {LitScene::Matrix("eg_MatrixMVP", 0), LitScene::Vector("eg_DynamicLightmapScaleOffset", 4),
                              LitScene::Vector(LitScene::AlbedoProperty, 8), LitScene::Vector(EmissionProperty, 9),
                              LitScene::Vector(GIMetaProperty::OutputSelector, 10)}}};
    return WriteProgramData({WriteCompiledProgram(LitScene::LitProgramRecipe()), WriteCompiledProgram(meta)});
}

// The lit shader's forward pass, then the meta pass (culling and depth test off); the albedo
// and the emission colour declared.
inline ShaderDescription SurfaceShaderDescription()
{
    ShaderDescription description = LitScene::LitShaderDescription();
    description.name = SurfaceShaderName;
    ShaderPassDescription meta = LitScene::BlobPass(1);
    meta.state.name = "META";
    meta.state.cullMode = ShaderStateValue{0.0f, NoShaderPropertyId};
    meta.state.depthCompare = ShaderStateValue{0.0f, NoShaderPropertyId};
    meta.state.tags.tags[ShaderTagWord::PassType] = ShaderNameToIndex(PassTypeNames[MetaPassType]);
    description.subShaders[0].passes.push_back(meta);
    // A material keeps the values of the properties its shader declares.
    ShaderPropertyDeclaration emission;
    emission.name = EmissionProperty;
    emission.type = ShaderPropertyType::Colour;
    description.propertyBlock.properties.push_back(emission);
    return description;
}

// The system's six files (its descriptor of the 8 x 4 output) and the probe set's two, in the
// lighting data folder.
inline void WriteDataFiles(const std::string& folder)
{
    GIDataFiles::WriteSystemFiles(folder, SystemHash(), OutputWidth, OutputHeight);
    GIDataFiles::WriteProbeSetFiles(folder, ProbeSetHash(), ProbeCount);
}

}  // namespace GIFixture
