#include "modules/physics2d/physics2d_messages.h"

#include "objects/message_descriptor_list.h"
#include "objects/type_record.h"

namespace {

// The payload records: plain structures of this module, never objects.
TypeRecord OutlinePathsPayload{.name = "OutlinePaths2D"};
TypeRecord RootMotionPayload{.name = "RootMotion2D"};

bool registered = false;

}  // namespace

MessageDescriptor OutlineChangedMessage{"OnOutlineChanged", nullptr, UnnumberedMessageId, &OutlinePathsPayload, 0};
MessageDescriptor RootMotionMessage{"OnRootMotion", nullptr, UnnumberedMessageId, &RootMotionPayload, 0};

namespace Physics2D {

void RegisterMessages()
{
    if (registered)
        return;
    registered = true;
    MessageDescriptorList& list = GetMessageDescriptorList();
    list.Append(OutlineChangedMessage);
    list.Append(RootMotionMessage);
}

}  // namespace Physics2D
