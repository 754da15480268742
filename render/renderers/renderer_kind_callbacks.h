#pragma once
// The per-kind callback lists of renderers: GlobalCallbacks lists 36 to 45, one for each
// renderer kind 0 to 9 (kind 6, the polyline renderer's, is list 42). Culling raises a list
// with the visible nodes of its kind for a camera; a node that draws by itself raises its own
// list with itself alone (RendererNode::InvokeKindCallbacks). Kinds from 10 on have no list.
// Main thread.

#include <cstdint>

class Camera;
class RendererNode;
struct Matrix4x4f;

// Whether the kind's list has a listener; false for kinds without a list.
bool RendererKindHasListeners(uint32_t kind);
// Calls every listener of the kind's list with the nodes, the camera and its view matrix;
// nothing for an empty list or a kind without one.
void InvokeRendererKindList(uint32_t kind, RendererNode* const* nodes, int32_t count, Camera* camera,
                            const Matrix4x4f* worldToCamera);
