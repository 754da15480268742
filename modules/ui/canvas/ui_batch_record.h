#pragma once
// The per-run records of canvas batching: one UIBatchRecord per (instruction, submesh), the
// sort key the depth grid and the sort work on, and the vertex job entry the geometry fill
// turns into vertices. All live in per-run arrays of the job chain and are freed by the last
// job that reads them. Plain in-memory records sized by sizeof; never stored.

#include <cstdint>

#include "modules/ui/canvas/ui_render_instruction.h"

struct UIBatchRecord {
    int32_t material = 0;
    int32_t texture = 0;
    int32_t alphaTexture = 0;
    float textureParameters[4] = {};
    SharedMeshData* meshData = nullptr;  // counted reference while the record is visible
    SubMesh submesh;
    int32_t recordIndex = 0;
    Matrix4x4f matrix;
    UIRectForms rect;
    MinMaxAABB bounds;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float groupAlpha = 1.0f;
    float clipRect[4] = {};
    uint8_t textureKindFlag = 0;
    uint8_t clipEnabled = 0;
    uint8_t nested = 0;
    uint8_t flat = 1;
    uint8_t cull = 0;
    uint8_t visible = 0;
    int32_t ownerInstanceId = 0;
};

// Also the entry type of the depth grid's cells. The texture parameters ride along uncompared.
struct UIBatchSortKey {
    int32_t recordIndex = 0;
    int32_t depth = 0;
    int32_t material = 0;
    uint32_t texture = 0;
    float textureParameters[4] = {};
};

struct UIMeshVertexJobEntry {
    SharedMeshData* meshData = nullptr;  // counted reference of an active entry
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f matrix;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t batchBaseVertex = 0;
    uint8_t active = 0;  // 0: a nested-canvas place; writes nothing
};
