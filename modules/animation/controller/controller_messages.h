#pragma once
// The messages of the controller side of animation: what rigs and controller assets send to
// the objects in their users lists when their content changes, and what a controller asset
// receives from what it was made of. None carries a payload. The module appends them to the
// program's message list from its class registration, once per process.
//
// ControllerChangedMessage: a controller asset's definition, clips or clip set changed.
// ControllerSourceChangedMessage: something a controller asset derives from (an overridden
// controller) changed.
// RigChangedMessage: a rig's definition was replaced or loaded.

#include "objects/message_descriptor.h"

extern MessageDescriptor ControllerChangedMessage;
extern MessageDescriptor ControllerSourceChangedMessage;
extern MessageDescriptor RigChangedMessage;

namespace ControllerMessages {
// Appends the descriptors to the message list; later calls do nothing.
void Register();
}  // namespace ControllerMessages
