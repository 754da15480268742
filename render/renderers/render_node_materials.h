#pragma once
// Material entries of a frame's node that a renderer class chooses itself, in place of those
// of its own material list (a billboard renderer draws with its asset's material). Internal to
// the node builders of render/renderers/.

class BlockBumpBuffer;
class Material;
struct RenderNode;

// The node's entries released, then one entry for material from the frame allocator (the
// default material's data for null), its reference held; false, with no entries, when the
// allocator has no memory. Main thread.
bool ReplaceNodeMaterials(BlockBumpBuffer& allocator, RenderNode& node, Material* material);
