#pragma once
// RenderObjectListener: a script behaviour's link in the camera registry's list of behaviours
// that want a render-object call after each camera's main render. The behaviour holds it and
// unlinks it (ListNode::Unlink) when it goes away; its host sets run, which calls the
// behaviour's render-object method (skipping a behaviour without a script instance).

#include "core/base/list_node.h"

struct RenderObjectListener : ListNode {
    void (*run)(void* owner) = nullptr;
    void* owner = nullptr;
};
