/*
 * Defines the descriptors of the controller messages as globals, all still unnumbered, and has
 * Register append them to the program's message list.
 */
#include "modules/animation/controller/controller_messages.h"

#include "objects/message_descriptor_list.h"

MessageDescriptor ControllerChangedMessage{"OnAnimationControllerChanged", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor ControllerSourceChangedMessage{"OnAnimationControllerSourceChanged", nullptr, UnnumberedMessageId,
                                                 nullptr, 0};
MessageDescriptor RigChangedMessage{"OnRigChanged", nullptr, UnnumberedMessageId, nullptr, 0};

namespace ControllerMessages {

void Register()
{
    // Lasts for the whole process, so a second call returns before the same descriptors are
    // appended again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    MessageDescriptorList& list = GetMessageDescriptorList();
    list.Append(ControllerChangedMessage);
    list.Append(ControllerSourceChangedMessage);
    list.Append(RigChangedMessage);
}

}  // namespace ControllerMessages
