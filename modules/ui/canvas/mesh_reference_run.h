#pragma once
// MeshReferenceRun: takes or lets go of the references of consecutive uses of one mesh together,
// with one atomic change on the mesh's count per run instead of one per use. A use of another mesh
// ends the run; Finish (or the end of the run object) applies what is pending. One thread.

#include <cstdint>

#include "graphics/mesh/shared_mesh_data.h"

enum class MeshReferenceChange { Retain, Release };

template <MeshReferenceChange Change>
class MeshReferenceRun {
public:
    MeshReferenceRun() = default;
    MeshReferenceRun(const MeshReferenceRun&) = delete;
    MeshReferenceRun& operator=(const MeshReferenceRun&) = delete;
    ~MeshReferenceRun() { Finish(); }

    // Counts one use of the mesh (none for null).
    void Add(SharedMeshData* mesh)
    {
        if (mesh == nullptr)
            return;
        if (mesh != held) {
            Finish();
            held = mesh;
        }
        ++heldCount;
    }

    void Finish()
    {
        if (held != nullptr && heldCount > 0) {
            if constexpr (Change == MeshReferenceChange::Retain)
                held->RetainReferences(heldCount);
            else
                held->ReleaseReferences(heldCount);
        }
        held = nullptr;
        heldCount = 0;
    }

private:
    SharedMeshData* held = nullptr;
    int32_t heldCount = 0;
};
