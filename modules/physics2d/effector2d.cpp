#include "modules/physics2d/effector2d.h"

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/entity.h"

Effector2D::Effector2D(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) { worldLink.owner = this; }

Effector2D::~Effector2D() { ListNode::Unlink(worldLink.node); }

void Effector2D::Reset()
{
    EnabledComponent::Reset();
    useColliderMask = 1;
    colliderMask = 0xFFFFFFFFu;
}

void Effector2D::AddToManager()
{
    Physics2DWorld* world = Physics2DWorld::Get();
    if (world != nullptr && UsesContactRecords())
        world->AddEffector(*this);
}

void Effector2D::RemoveFromManager()
{
    Physics2DWorld* world = Physics2DWorld::Get();
    if (world != nullptr && UsesContactRecords())
        world->RemoveEffector(*this);
}

namespace {

bool Accepts(const Collider2D& own, const Collider2D& other)
{
    if (!own.GetUsedByEffector())
        return true;
    const Effector2D* effector = own.GetEffector();
    if (effector == nullptr)
        return false;
    if (!effector->GetUseColliderMask())
        return true;
    if (effector->RejectsAllContacts())
        return false;
    const Entity* entity = other.GetEntity();
    const int32_t layer = entity != nullptr ? entity->GetLayer() : 0;
    return (effector->GetColliderMask() & (1u << (static_cast<uint32_t>(layer) & 31u))) != 0;
}

}  // namespace

bool Effector2D::CollidersAccept(const Collider2D& a, const Collider2D& b)
{
    if (!a.IsEnabled() || !b.IsEnabled())
        return false;
    return Accepts(a, b) && Accepts(b, a);
}
