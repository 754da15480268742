/*
 * Keeps the active portals on an intrusive list rooted in a function-local head, and turns each
 * portal's stored open byte into the state the renderer scene receives. SetOpen, OnLoaded and
 * Deactivate all send through SendState, which does nothing while the index is -1. A portal leaves
 * the list in Deactivate, or at the latest in its destructor.
 */
#include "render/lighting/visibility_portal.h"

#include <cstddef>

#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "render/pipeline/renderer_scene.h"

void VisibilityPortal::RegisterClass() { RegisterNativeClass<VisibilityPortal, Component>("VisibilityPortal"); }

VisibilityPortal::~VisibilityPortal()
{
    if (listNode.IsInList())
        ListNode::Unlink(listNode);
}

void VisibilityPortal::Reset()
{
    Component::Reset();
    center = Vector3f(0.0f, 0.0f, 0.0f);
    size = Vector3f(1.0f, 1.0f, 1.0f);
    open = 1;
}

ListNode& VisibilityPortal::Head()
{
    static ListNode head;
    // ForEach stops when it meets the head again, so the head must be linked into a ring before
    // its first use.
    if (head.Next() == nullptr)
        head.InitEmptyHead();
    return head;
}

// The node sits at one offset in every portal: g++ lays out classes without virtual bases so.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
VisibilityPortal* VisibilityPortal::FromNode(ListNode* node)
{
    return reinterpret_cast<VisibilityPortal*>(reinterpret_cast<char*>(node) - offsetof(VisibilityPortal, listNode));
}
#pragma GCC diagnostic pop

bool VisibilityPortal::IsEffectivelyOpen() const
{
    Entity* entity = GetEntity();
    return entity != nullptr && entity->IsActive() ? open != 0 : true;
}

void VisibilityPortal::SendState(bool effectiveOpen) const
{
    if (portalIndex == -1)
        return;
    if (RendererScene* scene = RendererScene::Get())
        scene->SetPortalOpen(portalIndex, effectiveOpen);
}

void VisibilityPortal::SetOpen(bool value)
{
    open = value ? 1 : 0;
    SendState(IsEffectivelyOpen());
}

void VisibilityPortal::OnLoaded(LoadMode mode)
{
    Component::OnLoaded(mode);
    Entity* entity = GetEntity();
    if (!listNode.IsInList() && entity != nullptr && entity->IsActive())
        ListNode::MoveToFront(Head(), listNode);
    SendState(IsEffectivelyOpen());
}

void VisibilityPortal::Deactivate(DeactivateMode mode)
{
    // A plain true, not the stored byte: a closed portal is reported open, and its open field
    // keeps its value for the next OnLoaded.
    SendState(true);
    if (listNode.IsInList())
        ListNode::Unlink(listNode);
    Component::Deactivate(mode);
}
