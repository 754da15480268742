#pragma once
// The script binding of the sampling of one clip onto an entity's hierarchy
// (Engine.Core.Animation.AnimationClip): a null receiver or entity, or one whose object is gone,
// raises the null-reference exception.

namespace HierarchySamplingBindings {
void Register();
}  // namespace HierarchySamplingBindings
