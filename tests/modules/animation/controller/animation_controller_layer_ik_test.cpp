// The layer IK passes of a humanoid on a real animation controller: a three-layer controller whose
// layers 0 and 2 switch their IK pass on gets the layer IK message for those layers in order,
// and is solved (then written) once for the frame and once per such layer.

#include <gtest/gtest.h>

#include <vector>

#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "tests/modules/animation/controller/bound_controller_fixture.h"
#include "tests/modules/animation/controller/humanoid_controller_fixture.h"

namespace {

using namespace HumanoidControllerTest;

std::vector<int32_t>& IKLayers()
{
    static std::vector<int32_t> layers;
    return layers;
}
int32_t placements = 0;

// Takes the layer IK message.
class LayerIKRecorder : public Component {
public:
    static constexpr int32_t PersistentId = 1196;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<LayerIKRecorder, Component>("LayerIKRecorder"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(typeRecord, AnimatorLayerIKMessage, &OnLayerIK, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    LayerIKRecorder(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    uint32_t GetEntityFlags() const override { return AnimationController::LayerIKReceiverFlag; }

    static void OnLayerIK(NativeObject* receiver, int32_t, MessageData* data)
    {
        auto* self = static_cast<LayerIKRecorder*>(receiver);
        auto* controller = static_cast<AnimationController*>(
            self->GetEntity()->QueryComponentByTypeRange(AnimationController::typeRecord));
        EXPECT_TRUE(controller->IsInIKCallback());
        IKLayers().push_back(data->AsInteger());
    }
};

// Three layers over one state machine of one state without motion; layer 1's IK pass off.
ControllerDefinition* ThreeLayers(BlobAllocator& allocator)
{
    auto* machine = BoundControllerTest::New<StateMachineDefinition>(allocator);
    auto* states = static_cast<OffsetPtr<StateDefinition>*>(
        OffsetPtrArray::AllocateIndices(RefOf(machine->states, &allocator), 1));
    states[0].Set(StateDefinition::New(allocator));
    StateMachineDefinition* machines[1] = {machine};
    LayerDefinition* layers[3];
    for (LayerDefinition*& layer : layers)
        layer = LayerDefinition::Create(0, 0, allocator);
    layers[1]->flagA = 0;
    auto* layout = BoundControllerTest::New<ValueSetLayout>(allocator);
    ValueSet* defaults = ValueSets::Create(*layout, allocator);
    return ControllerDefinition::Assemble(3, layers, 1, machines, layout, defaults, allocator);
}

class AnimationControllerLayerIKTest : public Fixture {
protected:
    void RegisterTestClasses() override
    {
        LayerIKRecorder::RegisterClass();
        BoundControllerTest::BoundTestAsset::RegisterClass();
    }
    void RegisterTestHandlers() override { LayerIKRecorder::RegisterHandlers(); }
    void SetUp() override
    {
        Fixture::SetUp();
        IKLayers().clear();
        placements = 0;
        GetHumanoidSolverSlots().distributeTwists = [](const HumanoidDescription&, SkeletonPose&, SkeletonPose&) {
            ++placements;
        };
    }
};

TEST_F(AnimationControllerLayerIKTest, LayersWithTheIKPassGetTheCallbackAndASolveEach)
{
    auto* threeLayers = made.Make<BoundControllerTest::BoundTestAsset>("ThreeLayers");
    threeLayers->definition = ThreeLayers(parts);
    threeLayers->set = BoundControllerTest::PositionOfA(parts);
    MakeWholeHierarchy();
    Entity::AddComponentsByName(character, {"LayerIKRecorder"});
    BindTo(true, threeLayers);
    ASSERT_NE(controller->AsHumanoid(), nullptr);
    RunFrame();
    EXPECT_EQ(IKLayers(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(placements, 3) << "the frame's solve, then one for layer 0 and one for layer 2";
    EXPECT_FALSE(controller->IsInIKCallback());

    // Without a humanoid rig the controller is written as a generic one: no IK at all.
    controller->SetHumanoidRig(nullptr);
    ASSERT_TRUE(controller->EnsureBound());
    EXPECT_EQ(controller->AsHumanoid(), nullptr);
    RunFrame();
    EXPECT_EQ(IKLayers().size(), 2u);
}

}  // namespace
