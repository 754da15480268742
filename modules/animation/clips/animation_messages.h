#pragma once
// The messages animation assets send to the objects in their users lists when their content
// changes. The module declares them and appends them to the program's message list from its
// class registration, once per process.
//
// ClipChangedMessage: no payload; a clip's curves, events, frame rate or name changed, and what
// a receiver derived from the clip is out of date.

#include "objects/message_descriptor.h"

extern MessageDescriptor ClipChangedMessage;

namespace AnimationMessages {
// Appends the module's descriptors to the message list; later calls do nothing.
void Register();
}  // namespace AnimationMessages
