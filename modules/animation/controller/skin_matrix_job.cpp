#include "modules/animation/controller/skin_matrix_job.h"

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
    static_assert(sizeof(PoseMatrix) == sizeof(Matrix4x4f));
    return *reinterpret_cast<const Matrix4x4f*>(matrix.m);
}

Matrix4x4f& OutputMatrix(const BoneMatrixRequest& request, int32_t bone)
{
    return *reinterpret_cast<Matrix4x4f*>(request.outMatrices + 16 * bone);
}

// The inverse of the matrix's rotation and translation; its axes are made unit first, so a
// scaled root undoes only its placement.
Matrix4x4f InversePlacement(const Matrix4x4f& global)
{
    Matrix4x4f inverse;
    float axes[3][3];
    for (int column = 0; column < 3; ++column) {
        const float x = global.Get(0, column), y = global.Get(1, column), z = global.Get(2, column);
        const float length = std::sqrt(x * x + y * y + z * z);
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        axes[column][0] = x * scale;
        axes[column][1] = y * scale;
        axes[column][2] = z * scale;
    }
    for (int row = 0; row < 3; ++row) {
        float translation = 0.0f;
        for (int column = 0; column < 3; ++column) {
            inverse.Get(row, column) = axes[row][column];
            translation -= axes[row][column] * global.Get(column, 3);
        }
        inverse.Get(row, 3) = translation;
    }
    return inverse;
}

void WriteMatrices(const BoneMatrixRequest& request, const MatrixPose& globals)
{
    const uint32_t nodeCount = globals.matrices.Size();
    const auto global = [&](uint32_t node) -> Matrix4x4f {
        return node < nodeCount ? AsMatrix(globals.matrices[node]) : Matrix4x4f{};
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
    const Matrix4x4f* bindPoses = meshData != nullptr && meshData->bindPoses.Size() >= uint32_t(request.boneCount)
                                      ? meshData->bindPoses.Data()
                                      : nullptr;
    for (int32_t bone = 0; bone < request.boneCount; ++bone) {
        Matrix4x4f& out = OutputMatrix(request, bone);
        Matrix4x4f::MultiplyAffine(rootSpace, global(request.skeletonIndices[bone]), out);
        if (bindPoses != nullptr)
            Matrix4x4f::MultiplyAffine(out, bindPoses[bone], out);
    }
}

}  // namespace

namespace SkinMatrixJob {

void Run(void* data)
{
    auto* request = static_cast<BoneMatrixRequest*>(data);
    auto* controller = request->animator != nullptr && request->animator->IsDerivedFrom(AnimationController::typeRecord)
                           ? static_cast<AnimationController*>(request->animator)
                           : nullptr;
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
    AnimationController::ReleasePoseMatrices(built);
    if (request->meshData != nullptr)
        ReleaseRefCounted(request->meshData);
    request->~BoneMatrixRequest();
    MemFree(request, LabelTempShared);
}

}  // namespace SkinMatrixJob
