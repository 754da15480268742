/*
 * Defines the clip-changed message and appends it to the program's message list once, however
 * often registration is asked for.
 */
#include "modules/animation/clips/animation_messages.h"

#include "objects/message_descriptor_list.h"

MessageDescriptor ClipChangedMessage{"OnAnimationClipChanged", nullptr, UnnumberedMessageId, nullptr, 0};

namespace AnimationMessages {

void Register()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    GetMessageDescriptorList().Append(ClipChangedMessage);
}

}  // namespace AnimationMessages
