/*
 * Defines one global descriptor for each message of the catalogue and hands them all to the shared
 * descriptor list in a fixed order. A descriptor is built from the message name, a payload type
 * name or null, the unnumbered id, the payload's type record and a word of flags. The code relies
 * on initialisers running top to bottom within one file: payload constants first, then
 * descriptors, then the registration. A new message needs both a definition and an entry in the
 * array below; a definition without an entry compiles but is not registered here.
 */
#include "objects/message_catalogue.h"

#include "objects/component.h"
#include "objects/entity.h"
#include "objects/message_descriptor_list.h"
#include "objects/non_object_types.h"

namespace {

// Every descriptor starts with this id, and nothing in this file replaces it, so a place in the
// catalogue must not be taken for a message id.
constexpr int32_t Unnumbered = UnnumberedMessageId;
// Descriptors take one of three flag words: this one, the next one, or a plain 0 with neither bit
// set.
constexpr uint32_t Default = MessageFlags(MessageFlag::DefaultHandler);
constexpr uint32_t DefaultEnabledOnly = MessageFlags(MessageFlag::DefaultHandler, MessageFlag::EnabledOnly);

// The static record of a non-object type: its storage exists before any initialiser runs,
// so the descriptors below may take its address during static initialisation.
const TypeRecord* NonObjectPayload(int32_t persistentId) { return GetNonObjectTypeRecord(persistentId); }

// The payload types (the record types 100003 to 100010 as objects/non_object_types.cpp names
// them).
const TypeRecord* const NoPayload = nullptr;
// These constants are set by function calls during static initialisation and the descriptors copy
// them, so they must stay above the descriptors. Read from another file's initialiser, such a
// constant could still be zero-initialised, and null here stands for a message without payload.
const TypeRecord* const IntegerPayload = NonObjectPayload(NonObjectTypeId::Integer);
const TypeRecord* const BooleanPayload = NonObjectPayload(NonObjectTypeId::Boolean);
const TypeRecord* const FloatPayload = NonObjectPayload(NonObjectTypeId::Float);
// Several payload names differ by little. CollisionPayload is non-object record 100003 while
// ColliderPayload is a class record, and Collider2DRecordPayload is record 100007 while
// Collider2DPayload is a class record.
const TypeRecord* const CollisionPayload = NonObjectPayload(100003);
const TypeRecord* const Collision2DPayload = NonObjectPayload(100004);
const TypeRecord* const CharacterContactPayload = NonObjectPayload(100005);
const TypeRecord* const ContactPayload = NonObjectPayload(100006);
const TypeRecord* const Collider2DRecordPayload = NonObjectPayload(100007);
const TypeRecord* const AnimationEventPayload = NonObjectPayload(100008);
const TypeRecord* const AnimatorPayload = NonObjectPayload(100009);
const TypeRecord* const AnimatorStatePayload = NonObjectPayload(100010);
// Only the address of the record is taken, so the class need not be registered before this runs.
const TypeRecord* const EntityPayload = &Entity::typeRecord;
const TypeRecord* const ComponentPayload = &Component::typeRecord;
// These four records come from MessagePayloadClass, so the file names the classes without
// including headers of their own.
const TypeRecord* const ColliderPayload = &MessagePayloadClass::Collider;
const TypeRecord* const Collider2DPayload = &MessagePayloadClass::Collider2D;
const TypeRecord* const Joint2DPayload = &MessagePayloadClass::Joint2D;
const TypeRecord* const MeshPayload = &MessagePayloadClass::Mesh;

}  // namespace

// ---- The descriptors, in catalogue order ------------------------------------------------------
// Definitions and the registration below share this file, so the descriptors are initialised
// before RegisterMessageDescriptors runs.

MessageDescriptor TriggerBeginMessage{"OnTriggerBegin", "Collider", Unnumbered, ColliderPayload, Default};
// The type name in second place is given when a message has the DefaultHandler bit and a payload
// other than an integer, boolean or float. Here that makes it Collider; OnJointBroken, with its
// float, has null there, and so has OnMeshDeleted, whose flags are 0.
MessageDescriptor TriggerEndMessage{"OnTriggerEnd", "Collider", Unnumbered, ColliderPayload, Default};
MessageDescriptor TriggerStayMessage{"OnTriggerStay", "Collider", Unnumbered, ColliderPayload, Default};
MessageDescriptor CollisionBeginMessage{"OnCollisionBegin", "Collision", Unnumbered, CollisionPayload, Default};
MessageDescriptor CollisionEndMessage{"OnCollisionEnd", "Collision", Unnumbered, CollisionPayload, Default};
MessageDescriptor CollisionStayMessage{"OnCollisionStay", "Collision", Unnumbered, CollisionPayload, Default};
// The 2D collision and trigger messages run Begin, Stay, End, while the 3D ones above run Begin,
// End, Stay. The array repeats both orders, so keep the two in step when editing.
MessageDescriptor CollisionBegin2DMessage{"OnCollisionBegin2D", "Collision2D", Unnumbered, Collision2DPayload, Default};
MessageDescriptor CollisionStay2DMessage{"OnCollisionStay2D", "Collision2D", Unnumbered, Collision2DPayload, Default};
MessageDescriptor CollisionEnd2DMessage{"OnCollisionEnd2D", "Collision2D", Unnumbered, Collision2DPayload, Default};
MessageDescriptor TriggerBegin2DMessage{"OnTriggerBegin2D", "Collider2D", Unnumbered, Collider2DPayload, Default};
MessageDescriptor TriggerStay2DMessage{"OnTriggerStay2D", "Collider2D", Unnumbered, Collider2DPayload, Default};
MessageDescriptor TriggerEnd2DMessage{"OnTriggerEnd2D", "Collider2D", Unnumbered, Collider2DPayload, Default};
MessageDescriptor JointBroken2DMessage{"OnJointBroken2D", "Joint2D", Unnumbered, Joint2DPayload, Default};
// The only float payload in the catalogue. The 2D message above passes the joint itself, so a
// handler written for one does not fit the other.
MessageDescriptor JointBrokenMessage{"OnJointBroken", nullptr, Unnumbered, FloatPayload, Default};
// With flags 0 this message lacks the DefaultHandler bit, unlike the parent and children messages
// that follow it.
MessageDescriptor TransformChangedMessage{"OnTransformChanged", nullptr, Unnumbered, IntegerPayload, 0};
// Neither this message nor OnTransformParentChanged has a payload, so a receiver learns neither
// the old parent nor the new one from the message itself.
MessageDescriptor BeforeTransformParentChangeMessage{"OnBeforeTransformParentChange", nullptr, Unnumbered, NoPayload,
                                                     Default};
MessageDescriptor TransformParentChangedMessage{"OnTransformParentChanged", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor TransformChildrenChangedMessage{"OnTransformChildrenChanged", nullptr, Unnumbered, NoPayload,
                                                  Default};
MessageDescriptor ParticleCollisionMessage{"OnParticleCollision", "Entity", Unnumbered, EntityPayload, Default};
MessageDescriptor ParticleSimulationStepMessage{"OnParticleSimulationStep", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor ParticleTriggerMessage{"OnParticleTrigger", nullptr, Unnumbered, NoPayload, Default};
// The three messages with a mesh payload have flags 0. OnMeshChanged, much further down, is a
// separate message with no payload and the DefaultHandler bit.
MessageDescriptor MeshDeletedMessage{"OnMeshDeleted", nullptr, Unnumbered, MeshPayload, 0};
MessageDescriptor MeshBoundsChangedMessage{"OnMeshBoundsChanged", nullptr, Unnumbered, MeshPayload, 0};
MessageDescriptor MeshModifiedMessage{"OnMeshModified", nullptr, Unnumbered, MeshPayload, 0};
MessageDescriptor LayerOrTagChangedMessage{"OnLayerOrTagChanged", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor SortingOrderChangedMessage{"OnSortingOrderChanged", nullptr, Unnumbered, NoPayload, 0};
// The payload record is that of the Component base, so it does not tell which derived class was
// added or removed.
MessageDescriptor ComponentAddedMessage{"OnComponentAdded", nullptr, Unnumbered, ComponentPayload, 0};
MessageDescriptor ComponentRemovedMessage{"OnComponentRemoved", nullptr, Unnumbered, ComponentPayload, 0};
// The visibility, rendering and camera messages from here to OnCameraPostRender add the
// EnabledOnly bit; the physics messages above have DefaultHandler alone.
MessageDescriptor BecameVisibleMessage{"OnBecameVisible", nullptr, Unnumbered, NoPayload, DefaultEnabledOnly};
MessageDescriptor BecameInvisibleMessage{"OnBecameInvisible", nullptr, Unnumbered, NoPayload, DefaultEnabledOnly};
MessageDescriptor WillRenderObjectMessage{"OnWillRenderObject", nullptr, Unnumbered, NoPayload, DefaultEnabledOnly};
MessageDescriptor CameraPreCullMessage{"OnCameraPreCull", nullptr, Unnumbered, NoPayload, DefaultEnabledOnly};
MessageDescriptor CameraPreRenderMessage{"OnCameraPreRender", nullptr, Unnumbered, NoPayload, DefaultEnabledOnly};
MessageDescriptor CameraPostRenderMessage{"OnCameraPostRender", nullptr, Unnumbered, NoPayload, DefaultEnabledOnly};
MessageDescriptor CharacterContactMessage{"OnCharacterContact", "CharacterContact", Unnumbered, CharacterContactPayload,
                                          Default};
MessageDescriptor AnimatorMoveMessage{"OnAnimatorMove", nullptr, Unnumbered, NoPayload, DefaultEnabledOnly};
// Differs from OnAnimatorMove in both respects: it has an animator payload, and its flags are 0
// instead of DefaultEnabledOnly.
MessageDescriptor AnimatorBodyMoveMessage{"OnAnimatorBodyMove", nullptr, Unnumbered, AnimatorPayload, 0};
// The payload is a plain integer, not the animator record that the message above uses.
MessageDescriptor AnimatorLayerIKMessage{"OnAnimatorLayerIK", nullptr, Unnumbered, IntegerPayload, DefaultEnabledOnly};
MessageDescriptor ColliderRefreshMessage{"OnColliderRefresh", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor ServerInitializedMessage{"OnServerInitialized", nullptr, Unnumbered, IntegerPayload, Default};
MessageDescriptor ConnectedToServerMessage{"OnConnectedToServer", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor PlayerConnectedMessage{"OnPlayerConnected", nullptr, Unnumbered, IntegerPayload, Default};
MessageDescriptor PlayerDisconnectedMessage{"OnPlayerDisconnected", nullptr, Unnumbered, IntegerPayload, Default};
MessageDescriptor DisconnectedFromServerMessage{"OnDisconnectedFromServer", nullptr, Unnumbered, IntegerPayload,
                                                Default};
MessageDescriptor ConnectionFailedMessage{"OnConnectionFailed", nullptr, Unnumbered, IntegerPayload, Default};
MessageDescriptor HostListFailedMessage{"OnHostListFailed", nullptr, Unnumbered, IntegerPayload, Default};
// The one descriptor whose variable does not follow its message name: the others are the name
// without On and with Message added, but this one is sent as OnDisconnectedFromHostList. Search
// for both spellings.
MessageDescriptor HostListDisconnectedMessage{"OnDisconnectedFromHostList", nullptr, Unnumbered, IntegerPayload,
                                              Default};
MessageDescriptor HostListEventMessage{"OnHostListEvent", nullptr, Unnumbered, IntegerPayload, Default};
MessageDescriptor LevelLoadedMessage{"OnLevelLoaded", nullptr, Unnumbered, IntegerPayload, Default};
// Pause and focus are the only messages with a boolean payload; OnApplicationQuit has none.
MessageDescriptor ApplicationPauseMessage{"OnApplicationPause", nullptr, Unnumbered, BooleanPayload, Default};
MessageDescriptor ApplicationFocusMessage{"OnApplicationFocus", nullptr, Unnumbered, BooleanPayload, Default};
MessageDescriptor ApplicationQuitMessage{"OnApplicationQuit", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor TerrainChangedMessage{"OnTerrainChanged", nullptr, Unnumbered, IntegerPayload, 0};
MessageDescriptor AnimationClipEventMessage{"OnAnimationClipEvent", "AnimationEvent", Unnumbered, AnimationEventPayload,
                                            DefaultEnabledOnly};
MessageDescriptor AnimatorStateEnterMessage{"OnAnimatorStateEnter", "AnimatorState", Unnumbered, AnimatorStatePayload,
                                            DefaultEnabledOnly};
MessageDescriptor AnimatorStateExitMessage{"OnAnimatorStateExit", "AnimatorState", Unnumbered, AnimatorStatePayload,
                                           DefaultEnabledOnly};
// Uses record 100006, not the CharacterContact record 100005 of OnCharacterContact, and has flags
// 0.
MessageDescriptor PhysicsContactMessage{"OnPhysicsContact", nullptr, Unnumbered, ContactPayload, 0};
// Stands apart from the enter and exit messages: counting from 0, those are elements 54 and 55 of
// the array, the physics contact is 56 and this is 57.
MessageDescriptor AnimatorStateUpdateMessage{"OnAnimatorStateUpdate", "AnimatorState", Unnumbered, AnimatorStatePayload,
                                             DefaultEnabledOnly};
MessageDescriptor AnchoredTransformNotifyMessage{"OnAnchoredTransformNotify", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor VideoFrameReadyMessage{"OnVideoFrameReady", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor AudioFilterChangedMessage{"OnAudioFilterChanged", nullptr, Unnumbered, NoPayload, 0};
// Despite its name, this message has no payload, and the same holds for OnWheelContact below; a
// receiver has to get the values elsewhere.
MessageDescriptor BodyVelocityMessage{"OnBodyVelocity", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor WheelContactMessage{"OnWheelContact", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor ClothStepMessage{"OnClothStep", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor LightProbesChangedMessage{"OnLightProbesChanged", nullptr, Unnumbered, NoPayload, 0};
// This message and the canvas messages below have the DefaultHandler bit, while
// OnTerrainTreesChanged between them has flags 0.
MessageDescriptor AnchoredRectChangedMessage{"OnAnchoredRectChanged", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor TerrainTreesChangedMessage{"OnTerrainTreesChanged", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor CanvasGroupChangedMessage{"OnCanvasGroupChanged", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor CanvasHierarchyChangedMessage{"OnCanvasHierarchyChanged", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor Collider2DEventMessage{"OnCollider2DEvent", nullptr, Unnumbered, Collider2DRecordPayload, 0};
MessageDescriptor MeshChangedMessage{"OnMeshChanged", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor CanvasSettingsChangedMessage{"OnCanvasSettingsChanged", nullptr, Unnumbered, NoPayload, Default};
MessageDescriptor WindResetMessage{"OnWindReset", nullptr, Unnumbered, NoPayload, 0};
MessageDescriptor WindUpdateMessage{"OnWindUpdate", nullptr, Unnumbered, NoPayload, 0};

namespace {

// Lists each descriptor above once, in the order of the definitions; for example,
// JointBrokenMessage is the fourteenth definition and element 13. The number of entries must equal
// MessageCatalogueCount: one too many does not compile, while one too few leaves a null at the end
// that the registration loop would dereference.
MessageDescriptor* const catalogue[MessageCatalogueCount] = {
    &TriggerBeginMessage,
    &TriggerEndMessage,
    &TriggerStayMessage,
    &CollisionBeginMessage,
    &CollisionEndMessage,
    &CollisionStayMessage,
    &CollisionBegin2DMessage,
    &CollisionStay2DMessage,
    &CollisionEnd2DMessage,
    &TriggerBegin2DMessage,
    &TriggerStay2DMessage,
    &TriggerEnd2DMessage,
    &JointBroken2DMessage,
    &JointBrokenMessage,
    &TransformChangedMessage,
    &BeforeTransformParentChangeMessage,
    &TransformParentChangedMessage,
    &TransformChildrenChangedMessage,
    &ParticleCollisionMessage,
    &ParticleSimulationStepMessage,
    &ParticleTriggerMessage,
    &MeshDeletedMessage,
    &MeshBoundsChangedMessage,
    &MeshModifiedMessage,
    &LayerOrTagChangedMessage,
    &SortingOrderChangedMessage,
    &ComponentAddedMessage,
    &ComponentRemovedMessage,
    &BecameVisibleMessage,
    &BecameInvisibleMessage,
    &WillRenderObjectMessage,
    &CameraPreCullMessage,
    &CameraPreRenderMessage,
    &CameraPostRenderMessage,
    &CharacterContactMessage,
    &AnimatorMoveMessage,
    &AnimatorBodyMoveMessage,
    &AnimatorLayerIKMessage,
    &ColliderRefreshMessage,
    &ServerInitializedMessage,
    &ConnectedToServerMessage,
    &PlayerConnectedMessage,
    &PlayerDisconnectedMessage,
    &DisconnectedFromServerMessage,
    &ConnectionFailedMessage,
    &HostListFailedMessage,
    &HostListDisconnectedMessage,
    &HostListEventMessage,
    &LevelLoadedMessage,
    &ApplicationPauseMessage,
    &ApplicationFocusMessage,
    &ApplicationQuitMessage,
    &TerrainChangedMessage,
    &AnimationClipEventMessage,
    &AnimatorStateEnterMessage,
    &AnimatorStateExitMessage,
    &PhysicsContactMessage,
    &AnimatorStateUpdateMessage,
    &AnchoredTransformNotifyMessage,
    &VideoFrameReadyMessage,
    &AudioFilterChangedMessage,
    &BodyVelocityMessage,
    &WheelContactMessage,
    &ClothStepMessage,
    &LightProbesChangedMessage,
    &AnchoredRectChangedMessage,
    &TerrainTreesChangedMessage,
    &CanvasGroupChangedMessage,
    &CanvasHierarchyChangedMessage,
    &Collider2DEventMessage,
    &MeshChangedMessage,
    &CanvasSettingsChangedMessage,
    &WindResetMessage,
    &WindUpdateMessage,
};

// Set to false by constant initialisation, before any initialiser that runs code, so no later
// initialisation step can turn it back to false after a registration.
bool registered = false;

// The static initialiser.
[[maybe_unused]] const bool registeredAtStart = (RegisterMessageDescriptors(), true);

}  // namespace

// Runs once by itself through the static initialiser above; later calls return at once and append
// nothing. The flag is a plain bool without a lock, so calls must not overlap on two threads.
void RegisterMessageDescriptors()
{
    if (registered)
        return;
    // Set before the loop, so a call made while the descriptors are being appended would return
    // instead of appending them a second time.
    registered = true;
    MessageDescriptorList& list = GetMessageDescriptorList();
    // Walks the array from the front, so OnTriggerBegin is passed first and OnWindUpdate last.
    // Append receives the global descriptor by reference, and these objects last until static
    // destruction.
    for (MessageDescriptor* descriptor : catalogue)
        list.Append(*descriptor);
}
