/*
 * Registers the abstract asset class under NamedObject and sends messages, with a zeroed data
 * block, to its users.
 */
#include "modules/animation/binding/animation_asset.h"

#include "objects/message_descriptor.h"
#include "objects/native_class_registration.h"

void AnimationAsset::RegisterClass() { RegisterAbstractClass<AnimationAsset, NamedObject>("AnimationAsset"); }

void AnimationAsset::NotifyUsers(const MessageDescriptor& message)
{
    MessageData data{};
    users.SendMessageToAll(message, &data);
}
