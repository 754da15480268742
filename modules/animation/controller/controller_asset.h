#pragma once
// ControllerAsset (persistent id 93, abstract, base NamedObject): what an animation controller
// plays. The controller asset (91) holds a definition and its clips; an override (221) stands
// for another controller with some clips replaced and forwards everything else to it. The
// queries below are what the controller machinery asks of either.
//
// Two link lists: the users (controllers and overrides that play the asset, told by
// ControllerChangedMessage of every change) and the dependencies, the asset's links into the
// user lists of the clips it plays, through which a changed clip reaches the asset. Neither is
// stored: the class adds nothing to NamedObject's stored form.
//
// Main thread only.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "objects/named_object.h"
#include "objects/object_ref.h"
#include "runtime/link_list.h"

struct ClipSet;
struct ControllerDefinition;
struct MessageDescriptor;
struct RangeTable;

class ControllerAsset : public NamedObject {
public:
    static constexpr int32_t PersistentId = 93;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // ---- Queries -----------------------------------------------------------------------------
    // The definition the asset plays, or null; flag is for the controller's own use.
    virtual const ControllerDefinition* GetControllerDefinition(bool flag) = 0;
    // The clips the definition's clip indices address.
    virtual const DynamicArray<ObjectRef>& GetClips() = 0;
    virtual bool GetFlag() = 0;
    // The curve bindings of every clip the asset plays, built when first asked; null without
    // a definition (or clips) to build them from.
    virtual const ClipSet* GetBindingSet() { return nullptr; }
    // The asset's text for a name hash, or the empty text.
    virtual CoreString GetText(uint32_t hash) = 0;
    // The state-machine behaviours: the behaviour objects, and the table whose entries, sorted
    // by {path id, layer}, give the ranges of indices into them that a state or state machine of
    // a layer has. Null for an asset without behaviours.
    virtual const DynamicArray<ObjectRef>* GetBehaviourObjects() { return nullptr; }
    virtual const RangeTable* GetBehaviourTable() { return nullptr; }

    // Sends the message to every user whose class handles it, the last user first.
    void NotifyUsers(const MessageDescriptor& message);
    void AddUser(LinkList& userList) { LinkList::Connect(users, userList); }
    LinkList& Users() { return users; }
    LinkList& SecondUsers() { return secondUsers; }

    // Links the dependencies anew into the user list of every clip of GetClips that resolves
    // (a clip listed twice is linked once), dropping the links it had.
    void RelinkDependencies();

    // Before destruction: the users are told (ControllerChangedMessage), then both lists are
    // emptied.
    void Teardown();

    // The shared empty clip list of assets without clips.
    static const DynamicArray<ObjectRef>& EmptyClips();

protected:
    ControllerAsset(MemoryLabel label, CreateMode mode)
        : NamedObject(label, mode), users(this, Label68), secondUsers(this, Label68)
    {
    }

private:
    LinkList users;
    LinkList secondUsers;
};
