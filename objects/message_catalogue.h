#pragma once
// The message catalogue: the 74 messages of the engine core and of the modules it serves,
// and RegisterMessageDescriptors, which enters them into MessageDescriptorList in this
// order (the order of the list, not the ids: ids follow the names).
//
// A descriptor's name is also the name of the script method that receives the message.
// Payload types are the non-object value types (objects/non_object_types.h) or object
// classes. The payload classes that live above this library (colliders, the 2D joint, the
// mesh) cannot be named here by their own static record, so the catalogue owns those
// records (MessagePayloadClass) and each such class adopts one as its typeRecord when it
// registers.

#include "objects/message_descriptor.h"
#include "objects/type_record.h"

namespace MessagePayloadClass {
inline TypeRecord Collider{};    // the 3D collider base, class 56
inline TypeRecord Collider2D{};  // the 2D collider, class 53
inline TypeRecord Joint2D{};     // the 2D joint base
inline TypeRecord Mesh{};        // class 43
}  // namespace MessagePayloadClass

// Number of descriptors RegisterMessageDescriptors appends.
constexpr uint32_t MessageCatalogueCount = 74;

// Appends the catalogue to MessageDescriptorList, in catalogue order; runs once, from the
// catalogue's static initialiser (a second call does nothing).
void RegisterMessageDescriptors();

// ---- The catalogue, by ordinal ----------------------------------------------------------------
// Physics, 3D and 2D.
extern MessageDescriptor TriggerBeginMessage;      // 0  the other collider
extern MessageDescriptor TriggerEndMessage;        // 1
extern MessageDescriptor TriggerStayMessage;       // 2
extern MessageDescriptor CollisionBeginMessage;    // 3  the contact record
extern MessageDescriptor CollisionEndMessage;      // 4
extern MessageDescriptor CollisionStayMessage;     // 5
extern MessageDescriptor CollisionBegin2DMessage;  // 6  the 2D contact record
extern MessageDescriptor CollisionStay2DMessage;   // 7
extern MessageDescriptor CollisionEnd2DMessage;    // 8
extern MessageDescriptor TriggerBegin2DMessage;    // 9  the other 2D collider
extern MessageDescriptor TriggerStay2DMessage;     // 10
extern MessageDescriptor TriggerEnd2DMessage;      // 11
extern MessageDescriptor JointBroken2DMessage;     // 12 the 2D joint
extern MessageDescriptor JointBrokenMessage;       // 13 float: the break force
// Transforms.
extern MessageDescriptor TransformChangedMessage;             // 14 integer: the change flags
extern MessageDescriptor BeforeTransformParentChangeMessage;  // 15
extern MessageDescriptor TransformParentChangedMessage;       // 16
extern MessageDescriptor TransformChildrenChangedMessage;     // 17
// Particles.
extern MessageDescriptor ParticleCollisionMessage;       // 18 the other entity
extern MessageDescriptor ParticleSimulationStepMessage;  // 19 to its own entity, per simulation step
extern MessageDescriptor ParticleTriggerMessage;         // 20
// Meshes (DeliverMessageToObject to each user of the mesh).
extern MessageDescriptor MeshDeletedMessage;        // 21 the mesh
extern MessageDescriptor MeshBoundsChangedMessage;  // 22 the mesh
extern MessageDescriptor MeshModifiedMessage;       // 23 the mesh
// Entities.
extern MessageDescriptor LayerOrTagChangedMessage;    // 24
extern MessageDescriptor SortingOrderChangedMessage;  // 25
extern MessageDescriptor ComponentAddedMessage;       // 26 the new component
extern MessageDescriptor ComponentRemovedMessage;     // 27 the removed component
// Rendering.
extern MessageDescriptor BecameVisibleMessage;     // 28
extern MessageDescriptor BecameInvisibleMessage;   // 29
extern MessageDescriptor WillRenderObjectMessage;  // 30 camera, to each renderer it is about to draw
extern MessageDescriptor CameraPreCullMessage;     // 31 camera, to its own entity
extern MessageDescriptor CameraPreRenderMessage;   // 32
extern MessageDescriptor CameraPostRenderMessage;  // 33
// Character movement and animation.
extern MessageDescriptor CharacterContactMessage;  // 34 the contact record
extern MessageDescriptor AnimatorMoveMessage;      // 35
extern MessageDescriptor AnimatorBodyMoveMessage;  // 36 RootMotionMessageData*, the root motion
extern MessageDescriptor AnimatorLayerIKMessage;   // 37 integer: the layer index
extern MessageDescriptor ColliderRefreshMessage;   // 38
// Multiplayer connection and host-list events (broadcast to every active entity).
extern MessageDescriptor ServerInitializedMessage;       // 39 integer: own player id, -1 or -2
extern MessageDescriptor ConnectedToServerMessage;       // 40
extern MessageDescriptor PlayerConnectedMessage;         // 41 integer
extern MessageDescriptor PlayerDisconnectedMessage;      // 42 integer
extern MessageDescriptor DisconnectedFromServerMessage;  // 43 integer: the result code
extern MessageDescriptor ConnectionFailedMessage;        // 44 integer: the result code
extern MessageDescriptor HostListFailedMessage;          // 45 integer: the result code
extern MessageDescriptor HostListDisconnectedMessage;    // 46 integer: the result code
extern MessageDescriptor HostListEventMessage;           // 47 integer: the event code
// Application events (SendMessageToAllEntities).
extern MessageDescriptor LevelLoadedMessage;       // 48 integer: the scene's index
extern MessageDescriptor ApplicationPauseMessage;  // 49 boolean: paused
extern MessageDescriptor ApplicationFocusMessage;  // 50 boolean: focused
extern MessageDescriptor ApplicationQuitMessage;   // 51
extern MessageDescriptor TerrainChangedMessage;    // 52 integer: the change flags
// Animation clips and controllers, physics contacts.
extern MessageDescriptor AnimationClipEventMessage;   // 53 the animation event record
extern MessageDescriptor AnimatorStateEnterMessage;   // 54 the state record
extern MessageDescriptor AnimatorStateExitMessage;    // 55 the state record
extern MessageDescriptor PhysicsContactMessage;       // 56 the contact report record
extern MessageDescriptor AnimatorStateUpdateMessage;  // 57 the state record
// Anchored transforms and the modules beside them.
extern MessageDescriptor AnchoredTransformNotifyMessage;  // 58
extern MessageDescriptor VideoFrameReadyMessage;          // 59
extern MessageDescriptor AudioFilterChangedMessage;       // 60
extern MessageDescriptor BodyVelocityMessage;             // 61 a Vector3f*: the rigid body's linear velocity
extern MessageDescriptor WheelContactMessage;             // 62
extern MessageDescriptor ClothStepMessage;                // 63
extern MessageDescriptor LightProbesChangedMessage;       // 64
extern MessageDescriptor AnchoredRectChangedMessage;      // 65
extern MessageDescriptor TerrainTreesChangedMessage;      // 66
extern MessageDescriptor CanvasGroupChangedMessage;       // 67
extern MessageDescriptor CanvasHierarchyChangedMessage;   // 68
extern MessageDescriptor Collider2DEventMessage;          // 69 the 2D collider record
extern MessageDescriptor MeshChangedMessage;              // 70
// A canvas's scale, pixel snapping or camera changed; sent to its subtree.
extern MessageDescriptor CanvasSettingsChangedMessage;    // 71
// Vegetation wind, sent to a tree's entity: restart its phases, then upload its wind.
extern MessageDescriptor WindResetMessage;                // 72
extern MessageDescriptor WindUpdateMessage;               // 73
