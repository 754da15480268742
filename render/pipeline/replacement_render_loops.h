#pragma once
// The replacement and caster loops: two render loops that draw render nodes outside the forward
// technique, in parallel jobs over sorted records.
// - The replacement loop draws every pass of the sub-shader a replacement shader picks for each
//   material (by a tag) for all visible nodes or for the items of a list, one node at a time;
//   the depth-normals texture and cameras with a replacement shader draw through it.
// - The caster loop draws the opaque materials (render queue at most 2500) with the shadow-caster
//   pass of their sub-shader, batching consecutive nodes; the camera's depth texture and the
//   deferred pass's leftover receivers draw through it.
// Records are built on the calling thread; one job sorts them and the device records them in
// chunks after the sort (GraphicsDevice::RunRenderJobs), each chunk with its own pass context
// and copy of the global shader properties. The loop's job holds the prepared nodes until its
// last chunk ended.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/pass_selection.h"

class GlobalShaderProperties;
class MaterialSharedData;
class PreparedRenderNodes;
class Shader;
struct RenderNode;

// The two words of a record's batch key, compared as one 64-bit key with the high word first.
// High: the sub-shader in bits 24-31; the node's batch group value in bits 10-23 for a
// statically batched node, else all ones there; the top 10 bits of the depth's float bits in
// bits 0-9. Low: the material key shifted right by one in bits 24-31; the static batch's first
// submesh in bits 16-23; the low 16 bits of the batch group value in bits 0-15.
struct ReplacementBatchKey {
    uint32_t low = 0;
    uint32_t high = 0;
    uint64_t Value() const { return (uint64_t(high) << 32) | low; }
};
ReplacementBatchKey MakeReplacementBatchKey(int32_t subShader, const RenderNode& node, float depth,
                                            int32_t materialKey);

struct ReplacementRecord {
    uint32_t lowKey = 0;
    uint32_t highKey = 0;
    int32_t nodeIndex = 0;
    int32_t subShader = 0;
    const Shader* shader = nullptr;  // the replacement shader
    int32_t materialIndex = 0;
    float lodFade = 0.0f;
    uint32_t rendererSortKey = 0;
    uint16_t secondaryOrder = 0;
    uint64_t Key() const { return (uint64_t(highKey) << 32) | lowKey; }
};

struct CasterRecord {
    uint32_t lowKey = 0;
    uint32_t highKey = 0;
    int32_t nodeIndex = 0;
    int32_t subShader = 0;
    const Shader* shader = nullptr;  // the replacement shader when there is one, else the material's
    int32_t materialIndex = 0;
    uint64_t Key() const { return (uint64_t(highKey) << 32) | lowKey; }
};

// Replacement records by renderer sort key, then the 64-bit key, then the secondary order
// descending; caster records by the 64-bit key alone.
bool ReplacementRecordLess(const ReplacementRecord& a, const ReplacementRecord& b);
bool CasterRecordLess(const CasterRecord& a, const CasterRecord& b);

// The chunks the records are drawn in: min(workers, records / 256 + 1) chunks of
// records / chunks each, the last taking the rest. Answers the count and writes each chunk's
// {first, count} into out (room entries) when given.
struct ReplacementChunkRange {
    uint32_t first;
    uint32_t count;
};
uint32_t ComputeReplacementChunks(uint32_t recordCount, uint32_t workers, ReplacementChunkRange* out, uint32_t room);
inline constexpr uint32_t ReplacementRecordsPerWorker = 256;

// The material data of a node's slot, null for a slot outside the node's.
MaterialSharedData* NodeSlotMaterial(const RenderNode& node, int32_t materialIndex);
// The submesh a material slot of a node draws: a static batch's first submesh plus the slot,
// slots past the batch's count drawing its last submesh.
uint32_t ReplacementSubmesh(const RenderNode& node, int32_t materialIndex);

// Render queues above this one are not drawn by the caster loop.
inline constexpr int32_t LastCasterRenderQueue = LastOpaqueRenderQueue;

// Every visible node drawn with the shader as the replacement, its sub-shaders chosen by the tag
// (an empty tag: sub-shader 0).
void RenderAllWithReplacementTag(PreparedRenderNodes& nodes, const Shader& shader, const char* tag,
                                 GlobalShaderProperties& globals);
// The items of the list drawn with the replacement.
void RenderListWithReplacement(const DynamicArray<RenderPassItem>& list, PreparedRenderNodes& nodes,
                               const ReplacementShader& replacement, GlobalShaderProperties& globals);
void RenderWithReplacementTag(const DynamicArray<RenderPassItem>& list, PreparedRenderNodes& nodes,
                              const Shader& shader, const char* tag, GlobalShaderProperties& globals);
// Every visible opaque node's caster pass; nothing without visible nodes.
void RenderAllOpaqueCasters(PreparedRenderNodes& nodes, const ReplacementShader& replacement, bool noDynamicBatching,
                            GlobalShaderProperties& globals);
// The list's opaque items' caster passes; nothing for an empty list.
void RenderOpaqueWithReplacement(const DynamicArray<RenderPassItem>& list, PreparedRenderNodes& nodes,
                                 const ReplacementShader& replacement, bool noDynamicBatching,
                                 GlobalShaderProperties& globals);
