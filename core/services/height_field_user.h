#pragma once
// HeightFieldUser: a user of a terrain heightmap's physics height field (the 3D physics
// terrain collider). The heightmap keeps its users in an intrusive list of the nodes below and
// calls RefreshShape (false) on each after it created or modified its height field, so the
// user rebuilds its shape from the new height field.
//
// Ownership: the list owns nothing. A user unlinks itself when it is destroyed; the heightmap
// unlinks every node when it is cleaned up. Threads: main thread only.

#include "core/base/list_node.h"

class HeightFieldUser;

// The link in a heightmap's user list: the list node followed by the user it stands for.
struct HeightFieldUserNode : ListNode {
    explicit HeightFieldUserNode(HeightFieldUser& owner) : user(&owner) {}
    HeightFieldUser* user;
};

class HeightFieldUser {
public:
    HeightFieldUser() : userNode(*this) {}
    HeightFieldUser(const HeightFieldUser&) = delete;
    HeightFieldUser& operator=(const HeightFieldUser&) = delete;
    virtual ~HeightFieldUser() { ListNode::Unlink(userNode); }

    // The height field changed or was recreated: rebuild the shape from it. The heightmap
    // always passes false.
    virtual void RefreshShape(bool force) = 0;

    HeightFieldUserNode& UserNode() { return userNode; }
    bool IsLinked() const { return userNode.IsInList(); }

private:
    HeightFieldUserNode userNode;
};
