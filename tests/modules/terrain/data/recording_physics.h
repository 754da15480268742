/*
 * Height field creations and modifications are copied through Record into creates and modifies,
 * and released handles are listed, so a test can inspect them after the calls. Mesh calls are
 * stubs. Because construction saves the slot's current module and destruction restores it,
 * instances must end in reverse order of their creation.
 */
#pragma once
// A 3D physics module that records the height fields it is asked for, and that installs
// itself in the physics slot for its lifetime (restoring what was there).

#include <cstdint>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"

class RecordingPhysics : public Physics3DModuleInterface {
public:
    struct Call {
        PhysicsHeightFieldDesc desc;
        std::vector<uint32_t> words;
        uint32_t startColumn = 0;
        uint32_t startRow = 0;
    };

    RecordingPhysics() : previous(GetPhysics3DInterface()) { SetPhysics3DInterface(this); }
    ~RecordingPhysics() override { SetPhysics3DInterface(previous); }

    PhysicsShapeHandle CookAndCreateMesh(Mesh&, bool, int32_t, const Matrix4x4f&, uint32_t, float) override
    {
        return 0;
    }
    void ReleaseTriangleMesh(PhysicsShapeHandle) override {}
    void ReleaseConvexMesh(PhysicsShapeHandle) override {}
    PhysicsShapeHandle CreateMeshFromCookedData(bool, const uint8_t*, uint32_t) override { return 0; }

    PhysicsShapeHandle CreateHeightField(const PhysicsHeightFieldDesc& desc) override
    {
        creates.push_back(Record(desc));
        // Counting starts at 1, since 0 is what the heightmap returns for no shape.
        return PhysicsShapeHandle(++lastHandle);
    }
    bool ModifyHeightFieldSamples(PhysicsShapeHandle, uint32_t startColumn, uint32_t startRow,
                                  const PhysicsHeightFieldDesc& desc) override
    {
        Call call = Record(desc);
        call.startColumn = startColumn;
        call.startRow = startRow;
        modifies.push_back(call);
        return true;
    }
    void ReleaseHeightField(PhysicsShapeHandle handle) override { released.push_back(handle); }

    std::vector<Call> creates;
    std::vector<Call> modifies;
    std::vector<PhysicsShapeHandle> released;

private:
    static Call Record(const PhysicsHeightFieldDesc& desc)
    {
        Call call;
        call.desc = desc;
        // Copies the words, rows times columns, multiplied in 64 bits so that large fields cannot
        // overflow.
        call.words.assign(desc.samples, desc.samples + uint64_t(desc.rows) * desc.columns);
        // The caller's buffer need not outlive the call, so the pointer is dropped; read words
        // instead.
        call.desc.samples = nullptr;
        return call;
    }

    Physics3DModuleInterface* previous;
    uintptr_t lastHandle = 0;
};
