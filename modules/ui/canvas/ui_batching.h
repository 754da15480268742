#pragma once
// UIBatching: turns a canvas's instructions into depth-sorted draw groups and batches.
//
// A run builds one record per (instruction, submesh), gives each visible record a draw depth
// from a spatial grid (records that overlap and cannot share a batch are drawn one above the
// other; a non-flat or nested record opens a run of unique depths), sorts the records by
// depth, material, texture and position, cuts the sorted list into groups (one material, or
// one nested canvas) and batches (one texture and clip state, at most 65535 vertices so that
// 16-bit indices address them), gives every batch a property sheet, and writes one vertex job
// entry per drawn record for the geometry fill.
//
// Threads: record building runs on job workers over ranges of instructions; the sort and the
// batch building run after it, one at a time. Nothing here touches the canvas, its renderers
// or the device. Mesh data and property sheet counts change atomically.

#include <cstdint>

#include "graphics/shaders/shader_property_id.h"
#include "modules/ui/canvas/ui_batch_data.h"
#include "modules/ui/canvas/ui_batch_record.h"
#include "modules/ui/canvas/mesh_reference_run.h"

namespace UIBatching {

// Two clip rectangles are equal when each component differs by at most this (inclusive).
constexpr float ClipTolerance = 0.001f;
// A record is flat when both ends of its bounds lie within this of z = 0.
constexpr float FlatZTolerance = 0.001f;
// The half side L of the clip rectangle of batches without clipping.
constexpr float UnclippedExtent = 1.0e7f;
// The cell size of a run without records.
constexpr int32_t DefaultCellSize = 120;
// The most cells the depth grid lays along either axis of a run's bounds; the cell size is
// raised past the stored one when a tiny grid size would lay more. Depths do not depend on the
// cell size (every overlapping pair shares a cell), so raising it changes only the cost.
constexpr int64_t MaxGridCellsPerAxis = 256;
// The most vertices one batch addresses with 16-bit indices.
constexpr uint32_t MaxBatchVertices = 65535;

bool ClipRectsEqual(const float (&a)[4], const float (&b)[4]);

// Whether the material id names a live object (no loading); the record builder's question.
// Null answers through the process-wide instance-id map under the object lock.
using MaterialLiveQuery = bool (*)(int32_t materialId, void* context);
bool MaterialIsLive(int32_t materialId, void* context);

// Fills the record of submesh k of the instruction. A visible record holds one reference to
// the mesh data; an invisible one holds none. Records that are not finite, or whose submesh
// alone is too large for a 16-bit batch (reported once, naming the renderer), are invisible.
void BuildRecord(int32_t submeshIndex, const UIRenderInstruction& instruction, UIBatchRecord& record,
                 bool requireArea, MaterialLiveQuery isLive = MaterialIsLive, void* liveContext = nullptr);

// Builds the records of one range of instructions on one worker, as BuildRecord does, without
// what would make workers wait on each other: each material of the range is asked about once
// (the object lock is taken once per material, not once per record), and the references of
// consecutive records of one mesh are taken with one atomic change (not one change per record
// on a count every worker shares). The references are all taken when Finish runs (or the
// builder ends); the instructions hold their meshes meanwhile.
class RangeRecordBuilder {
public:
    explicit RangeRecordBuilder(MaterialLiveQuery isLive = MaterialIsLive, void* liveContext = nullptr)
        : query(isLive), context(liveContext)
    {
    }
    RangeRecordBuilder(const RangeRecordBuilder&) = delete;
    RangeRecordBuilder& operator=(const RangeRecordBuilder&) = delete;

    // The record may lie in raw storage: it is made here.
    void Build(int32_t submeshIndex, const UIRenderInstruction& instruction, UIBatchRecord& record, bool requireArea);
    // Takes the references of the records built so far.
    void Finish() { references.Finish(); }

private:
    bool IsLive(int32_t materialId);

    // The materials answered in this range (a canvas draws with few), replaced in turn when full.
    static constexpr int32_t AnswerSlots = 8;
    int32_t answeredIds[AnswerSlots] = {};
    bool answers[AnswerSlots] = {};
    int32_t answerCount = 0;
    int32_t nextReplaced = 0;
    MaterialLiveQuery query;
    void* context;
    MeshReferenceRun<MeshReferenceChange::Retain> references;
};

// The cell size of a run: DefaultCellSize without records or bounds, else
// truncate(gridSize x the larger side of the bounds), at least minimumCellSize.
int32_t ComputeCellSize(int32_t recordCount, const MinMaxAABB& bounds, float sortingGridSize,
                        int32_t minimumCellSize);

// The cell size the depth grid lays: cellSize, raised so that the bounds span at most
// MaxGridCellsPerAxis cells on either axis.
double GridCellSize(double cellSize, const MinMaxAABB& bounds);

// A run of records lying together in a larger array: array[start] .. array[start + count - 1].
struct RecordSegment {
    int32_t start = 0;
    int32_t count = 0;
};

// Gives every record its depth (keys[i] belongs to records[i]); cellSize is that of
// ComputeCellSize and bounds the run's combined bounds (the grid is laid over them).
void AssignDepths(const UIBatchRecord* records, int32_t count, double cellSize, const MinMaxAABB& bounds,
                  UIBatchSortKey* keys);
// The draw order of keys: depth, then material (signed), texture (unsigned), record index.
void SortKeys(UIBatchSortKey* keys, int32_t count);
// Depths, then the sort by (depth, material, texture unsigned, record index), then the records
// copied into sortedOut in key order (record indices renumbered to their new places).
void SortRecords(const UIBatchRecord* records, int32_t count, UIBatchRecord* sortedOut, int32_t cellSize,
                 const MinMaxAABB& bounds);
// SortRecords over the count records of the segments of storage taken in order, each record's
// recordIndex being its place in storage. sortedOut may be raw storage for count records.
void SortRecordSegments(const UIBatchRecord* storage, const RecordSegment* segments, int32_t segmentCount,
                        int32_t count, UIBatchRecord* sortedOut, int32_t cellSize, const MinMaxAABB& bounds);

// What one batch-building walk carries between batches.
struct BatchContext {
    int32_t totalVertices = 0;
    int32_t totalIndices = 0;
    int32_t entryCount = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
    uint8_t linearColour = 0;
    float canvasColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    UIMeshVertexJobEntry* entries = nullptr;
};

// Walks the sorted records into groups and batches appended to batchData, one vertex job entry
// per record (inactive for nested places); the canvas colour channels are 0..1. Answers the
// number of entries written (at most count). The records' mesh references move to the entries.
int32_t BuildGroups(UIBatchData& batchData, UIBatchRecord* sortedRecords, UIMeshVertexJobEntry* entries,
                    int32_t count, float r, float g, float b, float a);

// The entry colour: the canvas colour quantised to bytes and back, both colours' r, g and b
// linearised in linear space, multiplied channel by channel; alpha also by the group alpha.
void CombineColor(const BatchContext& context, const UIBatchRecord& record, float (&out)[4]);

// The six batch properties (complete once the property registry has started).
struct BatchPropertyIds {
    ShaderPropertyId mainTexture;
    ShaderPropertyId mainTextureParameters;
    ShaderPropertyId alphaTexture;
    ShaderPropertyId textureKind;
    ShaderPropertyId clipEnabled;
    ShaderPropertyId clipRect;
};
BatchPropertyIds GetBatchPropertyIds();

}  // namespace UIBatching
