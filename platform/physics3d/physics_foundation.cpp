// The foundation, the physics object, the extensions' seam and the materials.

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// Each creator compares this with its own stage alone, so one stage at a time can be made to fail.
// The setting holds until FailCreationAt is called again; None lets every creator go on.
CreationStage failingStage = CreationStage::None;
// Counts calls of the two allocating hooks. Release does not lower it, so it is a running total
// and not the number of live blocks. Relaxed order is enough because no other data is published
// through the count.
std::atomic<uint64_t> allocationCount{0};

// Alignments below 16 are raised to 16: a request for 8 gets 16, while a request for 32 keeps 32.
void* AllocateAligned(size_t size, int alignment)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return MemAlloc(size, alignment > 16 ? static_cast<uint32_t>(alignment) : 16u, LabelPhysics3D, 0);
}
void* Allocate(size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return MemAlloc(size, 16, LabelPhysics3D, 0);
}
// One function can free for both hooks because both take their blocks from MemAlloc under the same
// label.
void Release(void* block)
{
    MemFree(block, LabelPhysics3D);
}

// Bullet reads the hooks at every allocation and keeps no record of who allocated a block,
// so they are set once, before the first Bullet object, and never taken back: a block made
// under them must be freed under them, however late the last one goes.
void InstallAllocatorHooks()
{
    // The initialiser of a local static runs once, even when several threads arrive together, so
    // each later CreateFoundation passes straight through.
    static const bool installed = [] {
        btAlignedAllocSetCustomAligned(&AllocateAligned, &Release);
        btAlignedAllocSetCustom(&Allocate, &Release);
        return true;
    }();
    (void)installed;
}

}  // namespace

uint64_t GetAllocationCount() { return allocationCount.load(std::memory_order_relaxed); }

void FailCreationAt(CreationStage stage)
{
    failingStage = stage;
}

Foundation* CreateFoundation(ErrorReceiver* errors)
{
    // Comes before the failure check, so the hooks are in place even after a creation that was
    // made to fail.
    InstallAllocatorHooks();
    if (failingStage == CreationStage::Foundation)
        return nullptr;
    Foundation* foundation = NewLabelled<Foundation>(LabelPhysics3D);
    foundation->errors = errors;
    return foundation;
}

// The physics object has to be released first, because ReleasePhysics writes through its pointer
// to the foundation.
void ReleaseFoundation(Foundation* foundation)
{
    DeleteLabelled(foundation, LabelPhysics3D);
}

void SetErrorLevelMask(Foundation* foundation, uint32_t mask)
{
    if (foundation != nullptr)
        foundation->errorMask = mask;
}

// The code doubles as a bit pattern: a report passes when it shares a bit with the mask. With a
// mask of 6, code 4 gets through and code 1 is dropped. A null foundation or receiver drops the
// report quietly, so callers need not check for either.
void RaiseError(Foundation* foundation, int32_t code, const char* message, const char* file, int32_t line)
{
    if (foundation == nullptr || foundation->errors == nullptr)
        return;
    if ((foundation->errorMask & static_cast<uint32_t>(code)) == 0)
        return;
    foundation->errors->ReportError(code, message, file, line);
}

Physics* CreatePhysics(Foundation* foundation)
{
    if (foundation == nullptr || failingStage == CreationStage::Physics)
        return nullptr;
    Physics* physics = NewLabelled<Physics>(LabelPhysics3D);
    physics->foundation = foundation;
    // The two objects point at each other; ReleasePhysics clears this side again.
    foundation->physics = physics;
    return physics;
}

// Materials still in the list are deleted too, so pointers to them that callers kept are dead
// afterwards.
void ReleasePhysics(Physics* physics)
{
    if (physics == nullptr)
        return;
    // Deletes directly instead of calling ReleaseMaterial, which would take entries out of the
    // list while it is being walked.
    for (int i = 0; i < physics->materials.size(); ++i)
        DeleteLabelled(physics->materials[i], LabelPhysics3D);
    physics->materials.clear();
    if (physics->foundation != nullptr)
        physics->foundation->physics = nullptr;
    DeleteLabelled(physics, LabelPhysics3D);
}

// There is nothing to set up; the answer only tells whether a physics object is given and this
// stage is not the one chosen to fail.
bool InitialiseExtensions(Physics* physics)
{
    return physics != nullptr && failingStage != CreationStage::Extensions;
}

void CloseExtensions(Physics*) {}

// ---- Materials ---------------------------------------------------------------------------

Material* CreateMaterial(Physics* physics, float staticFriction, float dynamicFriction, float restitution)
{
    if (physics == nullptr)
        return nullptr;
    Material* material = NewLabelled<Material>(LabelPhysics3D);
    material->owner = physics;
    material->staticFriction = staticFriction;
    material->dynamicFriction = dynamicFriction;
    material->restitution = restitution;
    // The list is what lets ReleasePhysics find materials nobody released.
    physics->materials.push_back(material);
    return material;
}

// Bullet's remove moves the last entry into the gap, so the list does not keep the order of
// creation: with A, B and C, releasing A leaves C, B.
void ReleaseMaterial(Material* material)
{
    if (material == nullptr)
        return;
    if (material->owner != nullptr)
        material->owner->materials.remove(material);
    DeleteLabelled(material, LabelPhysics3D);
}

// Gives whichever material stands at the front now, or null when there is none, so a caller can
// release the first one until null comes back.
Material* GetFirstMaterial(Physics* physics)
{
    return physics != nullptr && physics->materials.size() > 0 ? physics->materials[0] : nullptr;
}

int32_t GetMaterialCount(Physics* physics)
{
    return physics != nullptr ? physics->materials.size() : 0;
}

// These accessors read the material without a null check and store values as given, with no
// clamping.
void SetDynamicFriction(Material* material, float value) { material->dynamicFriction = value; }
void SetStaticFriction(Material* material, float value) { material->staticFriction = value; }
void SetRestitution(Material* material, float value) { material->restitution = value; }
void SetFrictionCombine(Material* material, CombineMode mode) { material->frictionCombine = mode; }
void SetRestitutionCombine(Material* material, CombineMode mode) { material->restitutionCombine = mode; }
float GetDynamicFriction(const Material* material) { return material->dynamicFriction; }
float GetStaticFriction(const Material* material) { return material->staticFriction; }
float GetRestitution(const Material* material) { return material->restitution; }
CombineMode GetFrictionCombine(const Material* material) { return material->frictionCombine; }
CombineMode GetRestitutionCombine(const Material* material) { return material->restitutionCombine; }

}  // namespace PhysicsSdk
