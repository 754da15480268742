/*
 * Fills a skinned mesh's bone matrices from a controller's node matrices and then disposes of the
 * request. Run obtains the matrices and WriteMatrices turns them into the requested form, either
 * plain globals or placements relative to the root node with optional bind poses. When no matrices
 * are available, the output is still filled, so the reader finds defined values.
 */
#include "modules/animation/controller/skin_matrix_job.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/memory/ref_counted_object.h"
#include "core/services/animation_skinning_callbacks.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "math/matrix4x4.h"
#include "modules/animation/controller/animation_controller.h"
#include "modules/animation/runtime/skeleton_pose.h"

namespace {

const Matrix4x4f& AsMatrix(const PoseMatrix& matrix)
{
    // The cast needs both types to hold their floats in the same order. This checks only that
    // their sizes agree.
    static_assert(sizeof(PoseMatrix) == sizeof(Matrix4x4f));
    return *reinterpret_cast<const Matrix4x4f*>(matrix.m);
}

Matrix4x4f& OutputMatrix(const BoneMatrixRequest& request, int32_t bone)
{
    // One matrix is 16 floats, so bone 2 starts at float 32.
    return *reinterpret_cast<Matrix4x4f*>(request.outMatrices + 16 * bone);
}

// The inverse of the matrix's rotation and translation; its axes are made unit first, so a
// scaled root undoes only its placement.
Matrix4x4f InversePlacement(const Matrix4x4f& global)
{
    // Starts as the identity, and the loops below write rows 0 to 2 only, so row 3 stays (0, 0, 0,
    // 1).
    Matrix4x4f inverse;
    float axes[3][3];
    for (int column = 0; column < 3; ++column) {
        const float x = global.Get(0, column), y = global.Get(1, column), z = global.Get(2, column);
        const float length = std::sqrt(x * x + y * y + z * z);
        // An axis of zero length becomes a zero row instead of dividing by zero.
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        axes[column][0] = x * scale;
        axes[column][1] = y * scale;
        axes[column][2] = z * scale;
    }
    for (int row = 0; row < 3; ++row) {
        float translation = 0.0f;
        for (int column = 0; column < 3; ++column) {
            // The inverse of a rotation is its transpose, so each unit axis becomes a row. This
            // holds only while the axes are perpendicular. The translation is the old one turned
            // by those rows and negated: an unrotated root at (2, 0, 0) gives (-2, 0, 0).
            inverse.Get(row, column) = axes[row][column];
            translation -= axes[row][column] * global.Get(column, 3);
        }
        inverse.Get(row, 3) = translation;
    }
    return inverse;
}

// out = a x b over the 3x3 parts and translations, column by column four lanes at a time; row 3
// of out is (0, 0, 0, 1) whatever the inputs' fourth rows hold. out may be a or b.
void MultiplyPlacements(const float* a, const float* b, float* out)
{
    // The arguments run from the highest lane down, so this clears lane 3, which holds row 3 of a
    // column, and keeps the other three.
    const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 a0 = _mm_and_ps(_mm_loadu_ps(a), keep);
    const __m128 a1 = _mm_and_ps(_mm_loadu_ps(a + 4), keep);
    const __m128 a2 = _mm_and_ps(_mm_loadu_ps(a + 8), keep);
    // The translation column gets 1 in its last lane, which becomes the final 1 of row 3.
    const __m128 a3 = _mm_or_ps(_mm_and_ps(_mm_loadu_ps(a + 12), keep), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
    __m128 columns[4];
    for (int column = 0; column < 4; ++column) {
        const float* bc = b + 4 * column;
        __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, _mm_set1_ps(bc[0])), _mm_mul_ps(a1, _mm_set1_ps(bc[1]))),
                                _mm_mul_ps(a2, _mm_set1_ps(bc[2])));
        // Only the translation column adds a's translation, as if b's row 3 were (0, 0, 0, 1);
        // bc[3] is never read.
        columns[column] = column == 3 ? _mm_add_ps(sum, a3) : sum;
    }
    // By now a is in registers and b has been read in full, so writing over either input does no
    // harm.
    for (int column = 0; column < 4; ++column)
        _mm_storeu_ps(out + 4 * column, columns[column]);
}

void WriteMatrices(const BoneMatrixRequest& request, const MatrixPose& globals)
{
    const uint32_t nodeCount = globals.matrices.Size();
    static const Matrix4x4f identity;
    // A node index past the pose reads as the identity instead of memory beyond the array. For the
    // root index this leaves the bones in global space.
    const auto global = [&](uint32_t node) -> const Matrix4x4f& {
        return node < nodeCount ? AsMatrix(globals.matrices[node]) : identity;
    };
    if (request.flag != 0) {
        for (int32_t bone = 0; bone < request.boneCount; ++bone) {
            Matrix4x4f& out = OutputMatrix(request, bone);
            out = global(request.skeletonIndices[bone]);
            out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
            out.Get(3, 3) = 1.0f;
        }
        return;
    }
    const Matrix4x4f rootSpace = InversePlacement(global(request.rootIndex));
    const auto* meshData = static_cast<const SharedMeshData*>(request.meshData);
    // Bind poses are used for all bones or for none: a mesh with 28 poses for 30 bones gets none,
    // since reading one per bone would run past the array.
    const Matrix4x4f* bindPoses = meshData != nullptr && meshData->bindPoses.Size() >= uint32_t(request.boneCount)
                                      ? meshData->bindPoses.Data()
                                      : nullptr;
    for (int32_t bone = 0; bone < request.boneCount; ++bone) {
        float* out = OutputMatrix(request, bone).data;
        // The products read right to left: the bind pose takes a vertex into bone space, the
        // node's global matrix places it, and the root inverse comes last.
        MultiplyPlacements(rootSpace.data, global(request.skeletonIndices[bone]).data, out);
        if (bindPoses != nullptr)
            MultiplyPlacements(out, bindPoses[bone].data, out);
    }
}

}  // namespace

namespace SkinMatrixJob {

void Run(void* data)
{
    auto* request = static_cast<BoneMatrixRequest*>(data);
    // The type is checked at run time before the static cast, and an object of another type is
    // treated like a missing controller.
    auto* controller = request->animator != nullptr && request->animator->IsDerivedFrom(AnimationController::typeRecord)
                           ? static_cast<AnimationController*>(request->animator)
                           : nullptr;
    // The call needs a place for the rotation, but only the matrices are used here. The pointer
    // built starts null so that the release below has a defined value on every path.
    BlobFields::Float4Slot rotation;
    MatrixPose* built = nullptr;
    const MatrixPose* globals =
        controller != nullptr ? controller->GetNodeGlobalRotation(int32_t(request->rootIndex), rotation, built) : nullptr;
    if (globals != nullptr) {
        WriteMatrices(*request, *globals);
    } else {
        ReportAt("The skinned mesh's animation controller has no skeleton pose: its bones keep the identity.",
                 ReportMode::Error, request->animator != nullptr ? request->animator->GetInstanceId() : 0);
        for (int32_t bone = 0; bone < request->boneCount; ++bone)
            OutputMatrix(*request, bone) = Matrix4x4f{};
    }
    // Comes after the last read of globals, which may refer to these matrices.
    AnimationController::ReleasePoseMatrices(built);
    if (request->meshData != nullptr)
        ReleaseRefCounted(request->meshData);
    // Both references held in the request have been dealt with by now; nothing may read it from
    // here on. The label must match the one it was allocated with.
    request->~BoneMatrixRequest();
    MemFree(request, LabelTempShared);
}

}  // namespace SkinMatrixJob
