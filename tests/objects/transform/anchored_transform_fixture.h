#pragma once
// Test fixture of AnchoredTransform: the transform fixture with a fake animation binding
// registry installed before the class Initialise callbacks, a stand-in sprite renderer class
// (212) with a fake sprite query, and probes that log the changed and rectangle messages.

#include <cmath>
#include <vector>

#include "core/services/animation_binding_registry.h"
#include "core/services/module_interface_slots.h"
#include "objects/sprite_query_slots.h"
#include "objects/transform/anchored_transform.h"
#include "tests/objects/transform/transform_scene_fixture.h"

// Records the registrations the classes make.
class FakeBindingRegistry : public AnimationBindingRegistry {
public:
    struct Registration {
        int32_t classId;
        int32_t bindingKind;
        PropertyBinding* binding;
    };
    void RegisterGenericBinding(int32_t classId, int32_t bindingKind, PropertyBinding* binding) override
    {
        registrations.push_back(Registration{classId, bindingKind, binding});
    }
    std::vector<Registration> registrations;
};

// Stands in for the sprite-drawing component; the fake query answers its metrics.
class SpriteRendererStandIn : public Component {
public:
    static constexpr int32_t PersistentId = SpriteRendererClassId;
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterComponentClass(typeRecord, Component::typeRecord, "SpriteRendererStandIn", PersistentId,
                               &ConstructObject<SpriteRendererStandIn>, sizeof(SpriteRendererStandIn));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    SpriteRendererStandIn(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    bool hasSprite = false;
    SpriteMetrics metrics;

    static void InstallQuery()
    {
        GetSpriteQuerySlots().GetRendererSprite = [](Component* renderer, SpriteMetrics& out) {
            const SpriteRendererStandIn* standIn = static_cast<SpriteRendererStandIn*>(renderer);
            out = standIn->metrics;
            return standIn->hasSprite;
        };
    }
};

class AnchoredTransformTest : public TransformTest {
protected:
    void SetUp() override
    {
        SetAnimationInterface(&registry);
        TransformTest::SetUp();
    }
    void TearDown() override
    {
        TransformTest::TearDown();
        SetAnimationInterface(nullptr);
        GetSpriteQuerySlots() = SpriteQuerySlots();
    }
    void RegisterMoreClasses() override { SpriteRendererStandIn::RegisterClass(); }
    void RegisterHandlers() override
    {
        TransformTest::RegisterHandlers();
        MessageTable::Get().RegisterHandler(Probe::typeRecord, AnchoredRectChangedMessage, &ProbeHandler, nullptr);
        MessageTable::Get().RegisterHandler(Probe::typeRecord, AnchoredTransformNotifyMessage, &ProbeHandler, nullptr);
    }

    // An active entity with an AnchoredTransform at index 0 and a listening probe, under parent
    // (re-parented keeping its local pose).
    static AnchoredTransform* MakeAnchored(const char* name, Transform* parent = nullptr)
    {
        Entity* entity = MakeEntity(name);
        AnchoredTransform* transform = MakeComponent<AnchoredTransform>();
        transform->Reset();
        entity->AddComponentInternal(transform);
        AddComponent(entity);
        entity->OnLoaded(LoadMode::MadeByCode);
        if (parent != nullptr)
            Transform::SetParent(transform, parent, 0);
        return transform;
    }
    static void Place(AnchoredTransform* transform, Vector2f lower, Vector2f upper, Vector2f offset, Vector2f extra,
                      Vector2f pivot)
    {
        transform->lowerAnchor = lower;
        transform->upperAnchor = upper;
        transform->anchorOffset = offset;
        transform->extraSize = extra;
        transform->pivotPoint = pivot;
        transform->rectDirty = 1;
    }
    // A root whose rectangle is (0, 0, width, height).
    static AnchoredTransform* MakeCanvas(float width, float height)
    {
        AnchoredTransform* canvas = MakeAnchored("Canvas");
        Place(canvas, Vector2f(), Vector2f(), Vector2f(), Vector2f(width, height), Vector2f());
        canvas->UpdateRect(false);
        return canvas;
    }

    // The messages of the id that reached the entity of transform.
    static std::vector<int32_t> MessagesTo(const Transform* transform, const MessageDescriptor& message)
    {
        std::vector<int32_t> arguments;
        for (const HandlerCall& call : HandlerLog()) {
            const Component* receiver = static_cast<const Component*>(call.receiver);
            if (call.messageId == message.id && receiver->GetEntity() == transform->GetEntity())
                arguments.push_back(call.data.AsInteger());
        }
        return arguments;
    }

    FakeBindingRegistry registry;
};

inline void ExpectRect(const AnchoredRect& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}
