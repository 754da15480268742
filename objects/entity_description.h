#pragma once
// Texts that name components and entities in reports.

#include "core/containers/core_string.h"

class Component;

// A script behaviour (class derived from 114): its script class name and " [script]";
// any other component: its class name. Null gives "null".
CoreString DescribeComponent(const Component* component);

// The name of the component's entity (the component's own name) and the component's text:
// `"Player" (component Rigidbody)` for a native component, `"Player" (Mover)` for a script
// behaviour of script class Mover. Null gives "null".
CoreString DescribeObject(const Component* component);
