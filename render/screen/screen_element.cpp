/*
 * Queues an element's joining and leaving as id changes for the shared registry, and reads the
 * layer and depth that order and filter it from its entity, asking anew on each call.
 */
#include "render/screen/screen_element.h"

#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/screen/screen_element_registry.h"

void ScreenElement::RegisterClass()
{
    RegisterAbstractClass<ScreenElement, EnabledComponent>("ScreenElement");
}

void ScreenElement::RequestAdd()
{
    if (ScreenElementRegistry* registry = ScreenElementRegistry::Get())
        registry->Request(ScreenElementChange{1, GetInstanceId()});
}

void ScreenElement::RequestRemove()
{
    if (ScreenElementRegistry* registry = ScreenElementRegistry::Get())
        registry->Request(ScreenElementChange{0, GetInstanceId()});
}

bool ScreenElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRectForCamera(cameraRect);
    // With x 10 and width 20, a point at 10 hits and one at 30 misses, so two elements sharing an
    // edge never both claim a point on it.
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

int32_t ScreenElement::GetElementLayer() const
{
    const Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetLayer() : 0;
}

float ScreenElement::GetDepth() const
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
