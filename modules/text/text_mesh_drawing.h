#pragma once
// Draws a generated text mesh at once through the immediate geometry of the device: every pass of
// a material bound in turn with the global values, then the given sheet (the font texture), then
// every submesh's triangles with their positions, colours and first texture coordinates. The
// device's matrices are the caller's. Rendering thread.

class GraphicsDevice;
class GlobalShaderProperties;
class Material;
class Mesh;
class PropertySheet;

void DrawTextMeshPasses(GraphicsDevice& device, Material& material, GlobalShaderProperties& globals,
                        const PropertySheet& sheet, const Mesh& mesh);
