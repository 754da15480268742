#include "modules/animation/controller/controller_asset.h"

#include "modules/animation/controller/controller_messages.h"
#include "objects/message_descriptor.h"
#include "objects/native_class_registration.h"

void ControllerAsset::RegisterClass()
{
    ControllerMessages::Register();
    RegisterAbstractClass<ControllerAsset, NamedObject>("ControllerAsset");
}

void ControllerAsset::NotifyUsers(const MessageDescriptor& message)
{
    MessageData data{};
    users.SendMessageToAll(message, &data);
}

void ControllerAsset::Teardown()
{
    NotifyUsers(ControllerChangedMessage);
    secondUsers.DisconnectAll();
    users.DisconnectAll();
}

const DynamicArray<ObjectRef>& ControllerAsset::EmptyClips()
{
    static const DynamicArray<ObjectRef> empty(Label68);
    return empty;
}
