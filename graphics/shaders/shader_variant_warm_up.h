#pragma once
// Variant warm-up: device programs are made on the first draw that needs them, which can stall a
// frame, so warm-up binds each variant ahead of time and draws one degenerate triangle (three
// zero vertices through the dynamic geometry buffer) with it. It runs inside a frame: one is
// opened when the device is outside one (and closed again at the end), and nothing is drawn
// when the device then says it cannot draw. The null device (type 4) draws nothing.
//
// WarmUpAllShaderVariants walks every loaded shader's runtime and, of each pass, the variants of
// its stage program set (the vertex or the fragment set, whichever has more programs); a pass or
// a set met twice in one run (fallback clones share their passes) is drawn once, and a pass
// without either set counts one variant without drawing. ShaderVariantList::WarmUp draws the
// variants the list names (graphics/shaders/shader_variant_list.h).
//
// Main thread, on the calling thread's device.

#include <cstdint>
#include <optional>
#include <set>

#include "graphics/device_matrix_scope.h"
#include "graphics/dynamic_geometry_buffer.h"

class GraphicsDevice;
class GlobalShaderProperties;
class PropertySheet;
class Shader;
class ShaderPassRuntime;
class ShaderKeywordSet;
class ShaderProgramSet;

// The bracket, the geometry and the matrices of one warm-up run.
class VariantWarmUp {
public:
    // Opens the frame when needed and prepares the geometry and the unit orthographic projection.
    explicit VariantWarmUp(GraphicsDevice& device);
    // Puts the matrices back and closes a frame it opened.
    ~VariantWarmUp();
    VariantWarmUp(const VariantWarmUp&) = delete;
    VariantWarmUp& operator=(const VariantWarmUp&) = delete;

    // Whether there is geometry to draw with.
    bool CanDraw() const { return geometry != nullptr; }
    // Binds the pass for the keywords in globals and draws the triangle with the bound program's
    // channels.
    void Draw(ShaderPassRuntime& pass, const PropertySheet* defaults, GlobalShaderProperties& globals,
              const Shader* shader);
    // The variants of a pass not drawn in this run yet; see the header.
    int32_t WarmUpPass(ShaderPassRuntime& pass, const PropertySheet* defaults, GlobalShaderProperties& globals,
                       const Shader* shader);

private:
    GraphicsDevice& device;
    bool openedFrame = false;
    bool usable = true;
    DynamicGeometryBuffer* geometry = nullptr;
    ChunkHandle chunk;
    std::optional<DeviceMatrixScope> matrices;
    std::set<const ShaderPassRuntime*> visitedPasses;
    std::set<const ShaderProgramSet*> visitedSets;
};

// The vertex stride of the warm-up triangle.
constexpr uint32_t WarmUpVertexStride = 60;

// Every variant of every loaded shader; answers the variants counted.
int32_t WarmUpAllShaderVariants();
