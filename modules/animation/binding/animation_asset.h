#pragma once
// AnimationAsset (persistent id 207, abstract, base NamedObject): the base of the animation
// assets (the clip). It keeps the list of the objects that use the asset (legacy states,
// controllers), linked both ways so that either side removes the pair in constant time and a
// change of the asset reaches every user with one message. The list is not stored: the class
// adds nothing to NamedObject's stored form.

#include "objects/named_object.h"
#include "runtime/link_list.h"

struct MessageDescriptor;

class AnimationAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 207;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // One link pair between the two lists; adding a user twice makes two pairs.
    void AddUser(LinkList& userList) { LinkList::Connect(users, userList); }
    // Sends the message to every user whose class handles it, the last user first.
    void NotifyUsers(const MessageDescriptor& message);

    LinkList& Users() { return users; }

protected:
    AnimationAsset(MemoryLabel label, CreateMode mode) : NamedObject(label, mode), users(this, Label68) {}

private:
    LinkList users;
};
