#pragma once
// SkinMatrixJob: the bone matrices of a skinned mesh whose bones are nodes of an animation
// controller's skeleton (an optimised hierarchy keeps no bone transforms), computed on a worker
// from the controller's global node matrices. Its job data is the renderer's BoneMatrixRequest:
// - flag 1 (the matrices wanted at once): each bone's global matrix, row 3 made (0, 0, 0, 1);
// - otherwise R x bone global, x the mesh's bind pose when the request keeps the mesh's data,
//   where R undoes the global placement (rotation and translation) of the renderer's root
//   node, so the matrices come in the renderer's root space as its own bones' do.
// Without a pose (a controller that is gone or keeps no matrices) one error is reported and
// every matrix is the identity. The job then drops its reference to the mesh's data (the
// bind-pose block, Label14, freed with its last reference) and frees the request
// (LabelTempShared).

#include <cstdint>

struct BoneMatrixRequest;

namespace SkinMatrixJob {

void Run(void* request);

}  // namespace SkinMatrixJob
