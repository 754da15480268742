#include "modules/physics2d/physics2d_messages.h"

#include "objects/message_descriptor_list.h"
#include "objects/type_record.h"

namespace {

// The payload record: a plain structure of this module, never an object.
TypeRecord OutlinePathsPayload{.name = "OutlinePaths2D"};

bool registered = false;

}  // namespace

MessageDescriptor OutlineChangedMessage{"OnOutlineChanged", nullptr, UnnumberedMessageId, &OutlinePathsPayload, 0};

namespace Physics2D {

void RegisterMessages()
{
    if (registered)
        return;
    registered = true;
    MessageDescriptorList& list = GetMessageDescriptorList();
    list.Append(OutlineChangedMessage);
}

}  // namespace Physics2D
