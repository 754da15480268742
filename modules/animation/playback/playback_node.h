#pragma once
// PlaybackNode: one vertex of a playback graph. Its input slots hold the nodes that feed it,
// with a weight each; its output ports hold the nodes that consume it. Both lists live in a
// pooled PortListBlock. Animation node kinds derive from it; a plain node can carry a script
// object whose methods implement it (script_playback_node.cpp). Scripts and engine code hold
// nodes through a Handle.
//
// Threads: nodes are built, connected and destroyed on the main thread or in stage callbacks;
// traversals of different graphs read the port lists in parallel jobs. Destruction is always
// deferred (PlaybackSystem::RequestNodeDestroy) to the next stage start.

#include <cstdint>

#include "modules/animation/playback/handle.h"
#include "modules/animation/playback/port_list_pool.h"
#include "platform/script_runtime/script_runtime_handles.h"

struct GraphFrameData;
class PlaybackOutput;

// Stored in a slot instead of a node: the slot is bound to a graph's output. Never
// dereferenced; compared as an address value.
inline constexpr uintptr_t GraphOutputMarkerValue = 2;
inline PlaybackNode* GraphOutputMarker() { return reinterpret_cast<PlaybackNode*>(GraphOutputMarkerValue); }
inline bool IsGraphOutputMarker(const PlaybackNode* node)
{
    return reinterpret_cast<uintptr_t>(node) == GraphOutputMarkerValue;
}
// A node present in a slot: neither empty nor the marker.
inline bool IsPresentNode(const PlaybackNode* node) { return node != nullptr && !IsGraphOutputMarker(node); }

// Restriction bits, tested by the script bindings.
namespace PlaybackRestriction {
constexpr uint32_t InputsFixed = 1u << 0;
constexpr uint32_t WeightsFixed = 1u << 1;
constexpr uint32_t NotDestroyable = 1u << 2;
}  // namespace PlaybackRestriction

namespace PlaybackNodeState {
constexpr uint32_t DestroyRequested = 1u << 0;
constexpr uint32_t DestroyWhenDisconnected = 1u << 1;
}  // namespace PlaybackNodeState

class PlaybackNode {
public:
    static constexpr int32_t PlainKind = 3;
    // What GetInputWeight answers for a slot out of range.
    static constexpr float DefaultInputWeight = 0.0f;

    explicit PlaybackNode(int32_t kindValue = PlainKind);
    // With a script object: kept, pinned and its class resolved to a method table.
    static PlaybackNode* ConstructWithObject(ScriptObjectPtr object, int32_t kindValue = PlainKind);
    // With a script class: a new object of it (no constructor run) is kept as above.
    static PlaybackNode* ConstructWithClass(ScriptClassPtr klass, int32_t kindValue = PlainKind);
    PlaybackNode(const PlaybackNode&) = delete;
    PlaybackNode& operator=(const PlaybackNode&) = delete;
    // Returns the port-list block. The handle record is left to the destruction path.
    virtual ~PlaybackNode();

    // ---- Virtual operations ----------------------------------------------------------------
    // True when the node may be prepared off the main thread; false once it has script methods.
    virtual bool IsThreadSafe() const { return HasNoMethodTable(); }
    virtual void PrepareFrame(const GraphFrameData& frame, PlaybackNode* consumer);
    // The script's time method, then every input (unless the script side has no time method).
    virtual void SetTime(double seconds);
    virtual void SetPlayState(int32_t state);
    // 1 asks the prepare walk to enter the node even at zero weight.
    virtual int32_t GetTraversalMode() const { return 0; }
    virtual void NotifyInputs(int32_t a, int32_t b, int32_t c);
    virtual void ProcessFrame(int32_t port, const GraphFrameData& frame, PlaybackOutput* output, int32_t extra);
    virtual ScriptObjectPtr GetScriptObject() const { return scriptObject; }
    virtual bool AcceptsScriptObject(ScriptClassPtr klass) const;
    // Called just before the destructor when a destruction request is applied. The base
    // releases the script side, whose pinned handle would otherwise keep the object for ever.
    virtual void Teardown() { ReleaseScriptData(); }
    virtual bool AddInputSlot(PlaybackNode* source, int32_t slot);
    virtual bool SetOutput(PlaybackNode* consumer, int32_t port);
    // The time and value the script bindings read and write; the base keeps them in the local
    // time and duration fields that derived kinds use.
    virtual double GetTime() const { return localTime; }
    virtual void SetValue(double value) { duration = value; }
    virtual double GetValue() const { return duration; }

    // ---- Connections -----------------------------------------------------------------------
    // A target that is null or the marker counts as absent. False when the source's port or
    // the target's slot refuses; a refused slot undoes the source's port.
    static bool Connect(PlaybackNode* source, PlaybackNode* target, int32_t sourcePort, int32_t targetSlot);
    // Empties input slot `slot` of node (the weight stays), clears the input's first output
    // port and requests the input's destruction when it is marked to go when disconnected.
    static void Disconnect(PlaybackNode* node, int32_t slot);
    void SetInputWeight(int32_t slot, float weight);
    float GetInputWeight(int32_t slot) const;
    // The first slot holding node, else -1.
    int32_t FindInput(const PlaybackNode* node) const;

    int32_t GetInputCount() const { return static_cast<int32_t>(ports->inputs.Size()); }
    int32_t GetOutputCount() const { return static_cast<int32_t>(ports->outputs.Size()); }
    PlaybackNode* GetInput(int32_t slot) const { return ports->inputs[uint32_t(slot)].node; }
    PlaybackNode* GetOutput(int32_t port) const { return ports->outputs[uint32_t(port)].consumer; }
    const PortListBlock* GetPorts() const { return ports; }

    // ---- Accessors -------------------------------------------------------------------------
    void SetDuration(double seconds) { duration = seconds; }
    double GetDuration() const { return duration; }
    int32_t GetPlayState() const { return playState; }
    int32_t GetKind() const { return kindValue; }
    bool HasNoMethodTable() const { return methodTableIndex == 0; }
    int16_t GetMethodTableIndex() const { return methodTableIndex; }
    uint32_t GetRestrictions() const { return restrictions; }
    void SetRestrictions(uint32_t bits) { restrictions = bits; }
    uint32_t GetState() const { return state; }
    void SetDestroyWhenDisconnected(bool on);
    HandleRecord* GetHandleRecord() const { return handleRecord; }
    // A number no other node of this process had; the topology hash folds it in place of the
    // node's address, which a new node may reuse.
    uint64_t GetSerial() const { return serial; }
    bool IsGraphSource() const { return sourceOfOutputs != 0; }

    // ---- Script side -----------------------------------------------------------------------
    // A new script object of the class bound to this node's handle, or null when refused.
    ScriptObjectPtr AttachScriptObject(ScriptClassPtr klass);
    // Calls the script's release method, then frees the pinned handle.
    void ReleaseScriptData();
    bool IsScriptObject(ScriptObjectPtr object) const { return GetScriptObject() == object; }
    // The class of the script object, or the core's default node class without one.
    ScriptClassPtr GetScriptObjectClass() const;
    ScriptGCHandle GetScriptObjectHandle() const { return scriptHandle; }

private:
    friend class PlaybackSystem;
    friend class PlaybackGraph;
    friend struct Handle;

    void ConstructScripted(ScriptClassPtr klass, ScriptObjectPtr object);
    // Resolves the method table when the cached index is unset or names a table of an earlier
    // generation (the system dropped its tables since).
    void ResolveMethodTable();
    // True when script method `index` ran or, for an unresolved or script-less node, when the
    // inputs should be visited; false when the node's table lacks the method.
    bool ForwardsAfterScriptCall(int32_t methodIndex, const void* argument);
    void CallScriptMethod(int32_t methodIndex, const GraphFrameData* frame, ScriptObjectPtr userObject,
                          const void* argument);

    uint32_t reserved = 0;
    ScriptObjectPtr scriptObject = nullptr;
    PortListBlock* ports = nullptr;
    int32_t playState = 1;
    int32_t kindValue;
    HandleRecord* handleRecord = nullptr;
    int16_t methodTableIndex = 0;
    uint32_t methodTableGeneration = 0;
    ScriptGCHandle scriptHandle = InvalidScriptGCHandle;
    double localTime = 0.0;
    double duration = 0.0;
    uint32_t restrictions = 0;
    uint32_t state = 0;
    uint64_t serial;
    // How many graph outputs read this node: a node that is one's source is taken out of the
    // scheduled graphs before it is freed (PlaybackGraph keeps the count).
    uint32_t sourceOfOutputs = 0;
};
static_assert(alignof(PlaybackNode) >= 4, "the graph-output marker must not be a node address");
