/*
 * Maintains the links between a controller asset, the users that play it and the clips it depends
 * on. Links to clips are rebuilt from scratch on each relink, and teardown tells the users before
 * it cuts them off.
 */
#include "modules/animation/controller/controller_asset.h"

#include <algorithm>

#include "modules/animation/binding/animation_asset.h"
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

void ControllerAsset::RelinkDependencies()
{
    // Dropping the old links first keeps clips that have left the list from still reaching this
    // asset.
    secondUsers.DisconnectAll();
    const DynamicArray<ObjectRef>& clips = GetClips();
    DynamicArray<AnimationAsset*> linked(LabelTempThread);
    linked.Reserve(clips.Size());
    for (const ObjectRef& reference : clips) {
        NativeObject* object = ObjectRef::Dereference(reference.instanceId);
        if (object == nullptr || !object->IsDerivedFrom(AnimationAsset::typeRecord))
            continue;
        auto* clip = static_cast<AnimationAsset*>(object);
        // With clips A, B, A the second A is found in linked and skipped, so A gets one link.
        if (std::find(linked.begin(), linked.end(), clip) != linked.end())
            continue;
        linked.PushBack(clip);
        clip->AddUser(secondUsers);
    }
}

void ControllerAsset::Teardown()
{
    // The message travels through the users list, so it must be sent before that list is emptied.
    NotifyUsers(ControllerChangedMessage);
    secondUsers.DisconnectAll();
    users.DisconnectAll();
}

const DynamicArray<ObjectRef>& ControllerAsset::EmptyClips()
{
    static const DynamicArray<ObjectRef> empty(Label68);
    return empty;
}
