#include "objects/message_catalogue.h"

#include "objects/component.h"
#include "objects/entity.h"
#include "objects/message_descriptor_list.h"
#include "objects/non_object_types.h"

namespace {

constexpr uint32_t Default = MessageFlags(MessageFlag::DefaultHandler);
constexpr uint32_t DefaultEnabledOnly = MessageFlags(MessageFlag::DefaultHandler, MessageFlag::EnabledOnly);

// The record types among the non-object types.
constexpr int32_t CollisionRecordType = 100003;
constexpr int32_t Collision2DRecordType = 100004;
constexpr int32_t CharacterContactRecordType = 100005;
constexpr int32_t ContactRecordType = 100006;
constexpr int32_t Collider2DRecordType = 100007;
constexpr int32_t AnimationEventRecordType = 100008;
constexpr int32_t AnimatorRecordType = 100009;
constexpr int32_t AnimatorStateRecordType = 100010;

// The static record of a non-object type: its storage exists before any initialiser runs,
// so the descriptors below may take its address during static initialisation.
const TypeRecord* NonObjectPayload(int32_t persistentId) { return GetNonObjectTypeRecord(persistentId); }

}  // namespace

// ---- The descriptors, in catalogue order ------------------------------------------------------
// Definitions and the registration below share this file, so the descriptors are initialised
// before RegisterMessageDescriptors runs.

MessageDescriptor TriggerBeginMessage{"OnTriggerBegin", "Collider", UnnumberedMessageId, &MessagePayloadClass::Collider, Default};
MessageDescriptor TriggerEndMessage{"OnTriggerEnd", "Collider", UnnumberedMessageId, &MessagePayloadClass::Collider, Default};
MessageDescriptor TriggerStayMessage{"OnTriggerStay", "Collider", UnnumberedMessageId, &MessagePayloadClass::Collider, Default};
MessageDescriptor CollisionBeginMessage{"OnCollisionBegin", "Collision", UnnumberedMessageId, NonObjectPayload(CollisionRecordType), Default};
MessageDescriptor CollisionEndMessage{"OnCollisionEnd", "Collision", UnnumberedMessageId, NonObjectPayload(CollisionRecordType), Default};
MessageDescriptor CollisionStayMessage{"OnCollisionStay", "Collision", UnnumberedMessageId, NonObjectPayload(CollisionRecordType), Default};
MessageDescriptor CollisionBegin2DMessage{"OnCollisionBegin2D", "Collision2D", UnnumberedMessageId, NonObjectPayload(Collision2DRecordType), Default};
MessageDescriptor CollisionStay2DMessage{"OnCollisionStay2D", "Collision2D", UnnumberedMessageId, NonObjectPayload(Collision2DRecordType), Default};
MessageDescriptor CollisionEnd2DMessage{"OnCollisionEnd2D", "Collision2D", UnnumberedMessageId, NonObjectPayload(Collision2DRecordType), Default};
MessageDescriptor TriggerBegin2DMessage{"OnTriggerBegin2D", "Collider2D", UnnumberedMessageId, &MessagePayloadClass::Collider2D, Default};
MessageDescriptor TriggerStay2DMessage{"OnTriggerStay2D", "Collider2D", UnnumberedMessageId, &MessagePayloadClass::Collider2D, Default};
MessageDescriptor TriggerEnd2DMessage{"OnTriggerEnd2D", "Collider2D", UnnumberedMessageId, &MessagePayloadClass::Collider2D, Default};
MessageDescriptor JointBroken2DMessage{"OnJointBroken2D", "Joint2D", UnnumberedMessageId, &MessagePayloadClass::Joint2D, Default};
MessageDescriptor JointBrokenMessage{"OnJointBroken", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Float), Default};
MessageDescriptor TransformChangedMessage{"OnTransformChanged", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), 0};
MessageDescriptor BeforeTransformParentChangeMessage{"OnBeforeTransformParentChange", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor TransformParentChangedMessage{"OnTransformParentChanged", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor TransformChildrenChangedMessage{"OnTransformChildrenChanged", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor ParticleCollisionMessage{"OnParticleCollision", "Entity", UnnumberedMessageId, &Entity::typeRecord, Default};
MessageDescriptor ParticleSimulationStepMessage{"OnParticleSimulationStep", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor ParticleTriggerMessage{"OnParticleTrigger", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor MeshDeletedMessage{"OnMeshDeleted", nullptr, UnnumberedMessageId, &MessagePayloadClass::Mesh, 0};
MessageDescriptor MeshBoundsChangedMessage{"OnMeshBoundsChanged", nullptr, UnnumberedMessageId, &MessagePayloadClass::Mesh, 0};
MessageDescriptor MeshModifiedMessage{"OnMeshModified", nullptr, UnnumberedMessageId, &MessagePayloadClass::Mesh, 0};
MessageDescriptor LayerOrTagChangedMessage{"OnLayerOrTagChanged", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor SortingOrderChangedMessage{"OnSortingOrderChanged", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor ComponentAddedMessage{"OnComponentAdded", nullptr, UnnumberedMessageId, &Component::typeRecord, 0};
MessageDescriptor ComponentRemovedMessage{"OnComponentRemoved", nullptr, UnnumberedMessageId, &Component::typeRecord, 0};
MessageDescriptor BecameVisibleMessage{"OnBecameVisible", nullptr, UnnumberedMessageId, nullptr, DefaultEnabledOnly};
MessageDescriptor BecameInvisibleMessage{"OnBecameInvisible", nullptr, UnnumberedMessageId, nullptr, DefaultEnabledOnly};
MessageDescriptor WillRenderObjectMessage{"OnWillRenderObject", nullptr, UnnumberedMessageId, nullptr, DefaultEnabledOnly};
MessageDescriptor CameraPreCullMessage{"OnCameraPreCull", nullptr, UnnumberedMessageId, nullptr, DefaultEnabledOnly};
MessageDescriptor CameraPreRenderMessage{"OnCameraPreRender", nullptr, UnnumberedMessageId, nullptr, DefaultEnabledOnly};
MessageDescriptor CameraPostRenderMessage{"OnCameraPostRender", nullptr, UnnumberedMessageId, nullptr, DefaultEnabledOnly};
MessageDescriptor CharacterContactMessage{"OnCharacterContact", "CharacterContact", UnnumberedMessageId, NonObjectPayload(CharacterContactRecordType), Default};
MessageDescriptor AnimatorMoveMessage{"OnAnimatorMove", nullptr, UnnumberedMessageId, nullptr, DefaultEnabledOnly};
MessageDescriptor AnimatorBodyMoveMessage{"OnAnimatorBodyMove", nullptr, UnnumberedMessageId, NonObjectPayload(AnimatorRecordType), 0};
MessageDescriptor AnimatorLayerIKMessage{"OnAnimatorLayerIK", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), DefaultEnabledOnly};
MessageDescriptor ColliderRefreshMessage{"OnColliderRefresh", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor ServerInitializedMessage{"OnServerInitialized", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor ConnectedToServerMessage{"OnConnectedToServer", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor PlayerConnectedMessage{"OnPlayerConnected", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), Default};
MessageDescriptor PlayerDisconnectedMessage{"OnPlayerDisconnected", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), Default};
MessageDescriptor DisconnectedFromServerMessage{"OnDisconnectedFromServer", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), Default};
MessageDescriptor ConnectionFailedMessage{"OnConnectionFailed", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), Default};
MessageDescriptor HostListFailedMessage{"OnHostListFailed", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), Default};
MessageDescriptor HostListReceivedMessage{"OnHostListReceived", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor HostRegisteredMessage{"OnHostRegistered", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), Default};
MessageDescriptor LevelLoadedMessage{"OnLevelLoaded", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), Default};
MessageDescriptor ApplicationPauseMessage{"OnApplicationPause", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Boolean), Default};
MessageDescriptor ApplicationFocusMessage{"OnApplicationFocus", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Boolean), Default};
MessageDescriptor ApplicationQuitMessage{"OnApplicationQuit", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor TerrainChangedMessage{"OnTerrainChanged", nullptr, UnnumberedMessageId, NonObjectPayload(NonObjectTypeId::Integer), 0};
MessageDescriptor AnimationClipEventMessage{"OnAnimationClipEvent", "AnimationEvent", UnnumberedMessageId, NonObjectPayload(AnimationEventRecordType), DefaultEnabledOnly};
MessageDescriptor AnimatorStateEnterMessage{"OnAnimatorStateEnter", "AnimatorState", UnnumberedMessageId, NonObjectPayload(AnimatorStateRecordType), DefaultEnabledOnly};
MessageDescriptor AnimatorStateExitMessage{"OnAnimatorStateExit", "AnimatorState", UnnumberedMessageId, NonObjectPayload(AnimatorStateRecordType), DefaultEnabledOnly};
MessageDescriptor PhysicsContactMessage{"OnPhysicsContact", nullptr, UnnumberedMessageId, NonObjectPayload(ContactRecordType), 0};
MessageDescriptor AnimatorStateUpdateMessage{"OnAnimatorStateUpdate", "AnimatorState", UnnumberedMessageId, NonObjectPayload(AnimatorStateRecordType), DefaultEnabledOnly};
MessageDescriptor AnchoredTransformNotifyMessage{"OnAnchoredTransformNotify", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor VideoFrameReadyMessage{"OnVideoFrameReady", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor AudioFilterChangedMessage{"OnAudioFilterChanged", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor NavigationPathChangedMessage{"OnNavigationPathChanged", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor WheelContactMessage{"OnWheelContact", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor ClothStepMessage{"OnClothStep", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor LightProbesChangedMessage{"OnLightProbesChanged", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor AnchoredRectChangedMessage{"OnAnchoredRectChanged", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor TerrainTreesChangedMessage{"OnTerrainTreesChanged", nullptr, UnnumberedMessageId, nullptr, 0};
MessageDescriptor CanvasGroupChangedMessage{"OnCanvasGroupChanged", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor CanvasHierarchyChangedMessage{"OnCanvasHierarchyChanged", nullptr, UnnumberedMessageId, nullptr, Default};
MessageDescriptor Collider2DEventMessage{"OnCollider2DEvent", nullptr, UnnumberedMessageId, NonObjectPayload(Collider2DRecordType), 0};
MessageDescriptor MeshChangedMessage{"OnMeshChanged", nullptr, UnnumberedMessageId, nullptr, Default};

namespace {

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
    &HostListReceivedMessage,
    &HostRegisteredMessage,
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
    &NavigationPathChangedMessage,
    &WheelContactMessage,
    &ClothStepMessage,
    &LightProbesChangedMessage,
    &AnchoredRectChangedMessage,
    &TerrainTreesChangedMessage,
    &CanvasGroupChangedMessage,
    &CanvasHierarchyChangedMessage,
    &Collider2DEventMessage,
    &MeshChangedMessage,
};

bool registered = false;

// The static initialiser.
[[maybe_unused]] const bool registeredAtStart = (RegisterMessageDescriptors(), true);

}  // namespace

MessageDescriptor* const* GetMessageCatalogue() { return catalogue; }

void RegisterMessageDescriptors()
{
    if (registered)
        return;
    registered = true;
    MessageDescriptorList& list = GetMessageDescriptorList();
    for (MessageDescriptor* descriptor : catalogue)
        list.Append(*descriptor);
}
