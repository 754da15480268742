// The shape through its registered calls: values stored unchecked until the next load clamps
// them, the box size by pointer, and the mesh references, whose change alone makes the next
// emission resolve the mesh again.

#include <gtest/gtest.h>

#include "graphics/mesh/mesh.h"
#include "objects/object_destruction.h"
#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

using ShapeModuleBindingsTest = ModuleBindingsTest;

// The setters keep 99 and 3.0 exactly as given. Only after a write and a read do the values come
// back in range: 99 as BoxEdges, and the randomize amount of 3 as 1.
TEST_F(ShapeModuleBindingsTest, ATypeOutsideTheShapesIsStoredUntilTheNextLoadClampsIt)
{
    Property<void>("SetShapeType", self, int32_t(99));
    Property<void>("SetShapeAngle", self, -30.0f);
    Property<void>("SetShapeRandomizeDirection", self, 3.0f);
    EXPECT_EQ(Property<int32_t>("GetShapeType", self), 99);
    EXPECT_EQ(Property<float>("GetShapeAngle", self), -30.0f);
    EXPECT_EQ(Property<float>("GetShapeRandomizeDirection", self), 3.0f);
    EXPECT_EQ(Raised(), "");

    // A second system reads the stream, so the clamped values are seen apart from the ones still
    // stored in the first.
    const std::vector<uint8_t> stored = Write(*system);
    ParticleSystem* loaded = MakeSystem("loaded");
    ASSERT_TRUE(ReadStream(*loaded, stored));
    EXPECT_EQ(Property<int32_t>("GetShapeType", WrapperOf(loaded)), int32_t(ParticleShapeType::BoxEdges));
    EXPECT_EQ(Property<float>("GetShapeRandomizeDirection", WrapperOf(loaded)), 1.0f);
}

TEST_F(ShapeModuleBindingsTest, TheBoxSizeIsCopiedFromAndToTheScriptsVector)
{
    const Vector3f written(2.0f, -3.0f, 0.5f);
    Property<void>("SetShapeBoxSize", self, &written);
    EXPECT_EQ(system->shape.boxSize.x, 2.0f);
    EXPECT_EQ(system->shape.boxSize.y, -3.0f);
    EXPECT_EQ(system->shape.boxSize.z, 0.5f);
    // The nines differ from every stored component, so a getter that wrote nothing would show.
    Vector3f read(9.0f, 9.0f, 9.0f);
    Property<void>("GetShapeBoxSize", self, &read);
    EXPECT_EQ(read.y, -3.0f);
    EXPECT_EQ(read.z, 0.5f);
    // A missing system writes the zero vector and raises nothing.
    Property<void>("GetShapeBoxSize", ScriptObjectPtr(nullptr), &read);
    // The vector still held the box size from the call before, so these zeros must have been
    // written by the getter.
    EXPECT_EQ(read.x, 0.0f);
    EXPECT_EQ(read.y, 0.0f);
    EXPECT_EQ(read.z, 0.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ShapeModuleBindingsTest, OnlyAChangedMeshReferenceForgetsTheResolvedMesh)
{
    ParticleShape& shape = system->shape;
    Mesh* first = Mesh::CreateRuntime();
    Mesh* second = Mesh::CreateRuntime();
    struct Row {
        const char* call;
        // A pointer to member lets one loop check each setter against its own reference field.
        ObjectRef ParticleShape::*reference;
    };
    for (const Row& row : {Row{"SetShapeMesh", &ParticleShape::mesh}, Row{"SetShapeMeshRenderer", &ParticleShape::meshRenderer},
                           Row{"SetShapeSkinnedMeshRenderer", &ParticleShape::skinnedMeshRenderer}}) {
        (shape.*row.reference).instanceId = first->GetInstanceId();
        struct Step {
            ScriptObjectPtr argument;
            int32_t stored;
            bool keepsResolved;
        };
        // The steps depend on their order, since each starts from the reference the previous one
        // left. The same id keeps the resolved mesh, another id drops it, null turns the id to 0
        // and drops it, and a second null compares 0 with 0 and keeps it.
        const Step steps[] = {
            {WrapperOf(first), first->GetInstanceId(), true},
            {WrapperOf(second), second->GetInstanceId(), false},
            {ScriptObjectPtr(nullptr), 0, false},
            {ScriptObjectPtr(nullptr), 0, true},
        };
        for (const Step& step : steps) {
            // Set again for each step, because a step that changes the reference leaves it null.
            shape.resolvedMesh = first;
            // Takes any earlier change mark, so the check at the end of the step sees only the
            // mark of this call.
            TakeChanged(*system);
            Property<void>(row.call, self, step.argument);
            EXPECT_EQ(Raised(), "") << row.call;
            EXPECT_EQ((shape.*row.reference).instanceId, step.stored) << row.call;
            EXPECT_EQ(shape.resolvedMesh, step.keepsResolved ? first : nullptr) << row.call << " " << step.stored;
            // The system is marked as changed even when the same reference is stored again.
            EXPECT_TRUE(TakeChanged(*system)) << row.call;
        }
    }
    // The last step keeps the pointer to the first mesh, which is destroyed below, so it is
    // cleared before it can dangle.
    shape.resolvedMesh = nullptr;
    // A destroyed mesh is no reference.
    shape.mesh.instanceId = second->GetInstanceId();
    // The wrapper has to be fetched while the mesh is still alive.
    ScriptObjectPtr gone = WrapperOf(second);
    NativeObject::Destroy(second);
    Property<void>("SetShapeMesh", self, gone);
    EXPECT_EQ(shape.mesh.instanceId, 0);
    NativeObject::Destroy(first);
    // Through a missing system the argument is never looked at: the message form is raised.
    Property<void>("SetShapeMesh", dead, gone);
    EXPECT_EQ(Raised(), NullSystemRaise);
}

}  // namespace
