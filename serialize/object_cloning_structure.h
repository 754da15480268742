#pragma once
// Internal to object cloning (object_cloning*.cpp); promises nothing to other callers.
// The structural half of a clone: producing the clone objects and copying the entities'
// component lists and the transform tree. Every routine expects the global object lock held
// and adds each (source id, clone) pair to the map; false means a clone could not be made,
// and the clones already in the map are the caller's to destroy.

class CloneMap;
class Component;
class Entity;
class NativeObject;
class Transform;

namespace ObjectCloning {

// One object of the source's class (a script behaviour's script side set up as the
// source's).
NativeObject* CloneSingleObject(NativeObject& source, CloneMap& map);
// A new entity with the source's settings and a clone of each component, in order, attached
// to it (its pairs keep the source's class indices).
Entity* CloneEntity(Entity& source, CloneMap& map);
// The subtree of transform: its entities cloned, its nodes copied into newParent's tree right
// after newParent's last descendant (or into a new tree), the clone transforms bound to
// them, and the clone root appended to newParent's children.
bool CloneTransformSubtree(Transform& transform, Transform* newParent, CloneMap& map);

}  // namespace ObjectCloning
