/*
 * Builds nodes, links them and gives out the handle records through which they are held. A link is
 * written on both sides: Connect sets the source's output port, then the target's input slot, and
 * takes the first back if the second is refused. Time, play state and notifications travel from a
 * node to its inputs by recursion, so a node reached through two slots is visited twice. A slot
 * may hold null or the graph-output marker, so each of these walks tests IsPresentNode before
 * following it. Port blocks and handle records come from the playback system's pools.
 */
#include "modules/animation/playback/playback_node.h"

#include <atomic>
#include <cstdio>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "modules/animation/playback/playback_labels.h"
#include "modules/animation/playback/script_node_method_table.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/playback/playback_system.h"

namespace {

// Serials start above every value a slot holds without a node (null, the marker), so that the
// hash term of a node never equals that of an empty or marked slot.
std::atomic<uint64_t> nextSerial{0x100};

// The format must consume exactly one int. Text beyond 95 characters is cut by snprintf, not
// written past the buffer.
void ReportIndex(const char* format, int32_t index)
{
    char text[96];
    std::snprintf(text, sizeof text, format, index);
    ReportAt(text, ReportMode::Error);
}

}  // namespace

PlaybackNode::PlaybackNode(int32_t kindValue)
    : kindValue(kindValue), serial(nextSerial.fetch_add(1, std::memory_order_relaxed))
{
    ports = PlaybackSystem::GetPortListPool().Take(0);
    // The node starts with one unconnected output port, so port 0 can be used at once.
    ports->outputs.PushBack(PlaybackOutputPort{0.0f, nullptr});
}

PlaybackNode::~PlaybackNode()
{
    if (ports != nullptr)
        PlaybackSystem::GetPortListPool().Return(ports);
    ports = nullptr;
}

void PlaybackNode::PrepareFrame(const GraphFrameData& frame, PlaybackNode*)
{
    if (methodTableIndex > 0)
        CallScriptMethod(ScriptNodeMethod::PrepareFrame, &frame, nullptr, nullptr);
}

void PlaybackNode::ProcessFrame(int32_t, const GraphFrameData& frame, PlaybackOutput*, int32_t)
{
    // Index 0 means no table has been resolved yet, and an old generation means the system has
    // dropped the table since. Resolving may still leave no usable table, so the index is tested
    // again before the call.
    if (methodTableIndex == 0 || !PlaybackSystem::Get()->IsMethodTableCurrent(methodTableGeneration))
        ResolveMethodTable();
    if (methodTableIndex > 0)
        CallScriptMethod(ScriptNodeMethod::ProcessFrame, &frame, frame.userObject, nullptr);
}

void PlaybackNode::SetTime(double seconds)
{
    // Kept, so that the time a script sets reads back (GetTime) on every node it reached.
    localTime = seconds;
    // The script method receives the time as a float, by address; localTime and the inputs keep
    // the full double, so precision is not lost from node to node.
    const float asFloat = static_cast<float>(seconds);
    if (!ForwardsAfterScriptCall(ScriptNodeMethod::SetTime, &asFloat))
        return;
    for (const PlaybackInputSlot& slot : ports->inputs)
        if (IsPresentNode(slot.node))
            slot.node->SetTime(seconds);
}

void PlaybackNode::SetPlayState(int32_t newState)
{
    // Stored before the script call, so the new state is kept even when forwarding stops at this
    // node.
    playState = newState;
    if (!ForwardsAfterScriptCall(ScriptNodeMethod::SetPlayState, &newState))
        return;
    for (const PlaybackInputSlot& slot : ports->inputs)
        if (IsPresentNode(slot.node))
            slot.node->SetPlayState(newState);
}

// The base node does nothing with the values itself. An override that should still reach the nodes
// behind it has to pass them on.
void PlaybackNode::NotifyInputs(int32_t a, int32_t b, int32_t c)
{
    for (const PlaybackInputSlot& slot : ports->inputs)
        if (IsPresentNode(slot.node))
            slot.node->NotifyInputs(a, b, c);
}

bool PlaybackNode::AcceptsScriptObject(ScriptClassPtr) const { return true; }

// ---- Connections ---------------------------------------------------------------------------

bool PlaybackNode::Connect(PlaybackNode* source, PlaybackNode* target, int32_t sourcePort, int32_t targetSlot)
{
    // With a null source the call only edits the target: slot 2 is emptied, while slot -1 appends
    // an empty slot.
    const bool targetPresent = IsPresentNode(target);
    if (source == nullptr)
        return targetPresent ? target->AddInputSlot(nullptr, targetSlot) : true;
    if (!targetPresent)
        return true;
    // The output port goes first because it can be undone simply: the base SetOutput accepts a
    // consumer only when no node is on the port, so clearing it again cuts no other node's link.
    if (!source->SetOutput(target, sourcePort))
        return false;
    if (target->AddInputSlot(source, targetSlot))
        return true;
    source->SetOutput(nullptr, sourcePort);
    return false;
}

bool PlaybackNode::SetOutput(PlaybackNode* consumer, int32_t port)
{
    // Here -1 means the first port, unlike in AddInputSlot, where -1 means append.
    if (port == -1)
        port = 0;
    if (port < 0 || port >= GetOutputCount()) {
        ReportIndex("The playback node has no output port %d", port);
        return false;
    }
    PlaybackOutputPort& entry = ports->outputs[uint32_t(port)];
    // Clearing a port is always allowed; only a second consumer is refused.
    if (consumer != nullptr && IsPresentNode(entry.consumer)) {
        ReportIndex("Output port %d of the playback node is already connected", port);
        return false;
    }
    entry.consumer = consumer;
    return true;
}

bool PlaybackNode::AddInputSlot(PlaybackNode* source, int32_t slot)
{
    // With three inputs, slots 0 to 2 are replaced, -1 appends a fourth, and 3 or -2 is refused.
    if (slot >= GetInputCount() || slot < -1)
        return false;
    if (slot != -1) {
        PlaybackInputSlot& entry = ports->inputs[uint32_t(slot)];
        // A slot bound to a graph output cannot be overwritten; Disconnect has to clear it first.
        if (IsGraphOutputMarker(entry.node))
            return false;
        // Only the node changes; the slot keeps the weight it had.
        entry.node = source;
        return true;
    }
    // A block of capacity c carries at most c - 1 inputs before it moves up a class.
    if (ports->inputs.Size() + 1 >= ports->inputs.Capacity())
        ports = PlaybackSystem::GetPortListPool().Grow(ports);
    // A new input starts at full weight. With capacity 4, the block grows when a fourth input is
    // added (3 + 1 >= 4). Growing may replace the block, so references to its slots must not be
    // held across this call.
    ports->inputs.PushBack(PlaybackInputSlot{1.0f, source});
    return true;
}

void PlaybackNode::Disconnect(PlaybackNode* node, int32_t slot)
{
    if (node == nullptr)
        return;
    if (slot < 0 || slot >= node->GetInputCount()) {
        ReportIndex("The playback node has no input %d", slot);
        return;
    }
    PlaybackInputSlot& entry = node->ports->inputs[uint32_t(slot)];
    PlaybackNode* input = entry.node;
    if (IsPresentNode(input)) {
        if (input->GetOutputCount() > 0)
            input->ports->outputs[0].consumer = nullptr;
        // Destruction is only requested here and is applied at the next stage start, so the input
        // is not freed during this call.
        if ((input->state & PlaybackNodeState::DestroyWhenDisconnected) != 0)
            PlaybackSystem::Get()->RequestNodeDestroy(input);
    }
    entry.node = nullptr;
}

void PlaybackNode::SetInputWeight(int32_t slot, float weight)
{
    // There is no upper limit, so 2.5 is stored as given. Negative weights are ignored, and so is
    // NaN, because it fails the comparison. An ignored call leaves the old weight in place.
    if (slot >= 0 && slot < GetInputCount() && weight >= 0.0f)
        ports->inputs[uint32_t(slot)].weight = weight;
}

float PlaybackNode::GetInputWeight(int32_t slot) const
{
    if (slot < 0 || slot >= GetInputCount())
        return DefaultInputWeight;
    return ports->inputs[uint32_t(slot)].weight;
}

int32_t PlaybackNode::FindInput(const PlaybackNode* node) const
{
    // Slots are compared by address only, so a null node finds the first empty slot.
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (ports->inputs[uint32_t(i)].node == node)
            return i;
    return -1;
}

void PlaybackNode::SetDestroyWhenDisconnected(bool on)
{
    if (on)
        state |= PlaybackNodeState::DestroyWhenDisconnected;
    else
        state &= ~PlaybackNodeState::DestroyWhenDisconnected;
}

// ---- Handles -------------------------------------------------------------------------------

Handle Handle::Create(PlaybackNode* node)
{
    // The record is made on first demand and then shared: every handle made for this node points
    // to the same one and carries its current version.
    if (node->handleRecord == nullptr)
        node->handleRecord = HandleRecord::Take();
    node->handleRecord->owner = node;
    return Handle{node->handleRecord, node->handleRecord->version};
}

HandleRecord* HandleRecord::Take()
{
    // A pooled record keeps the version it was retired with. Resetting it could let an old handle
    // match the record's next owner; only a newly allocated record gets the starting version.
    if (void* pooled = PlaybackSystem::GetHandleRecordFreeList().Pop())
        return static_cast<HandleRecord*>(pooled);
    HandleRecord* record = NewLabelled<HandleRecord>(PlaybackLabels::Records);
    record->version = AllocatedVersion;
    return record;
}

void HandleRecord::Retire(HandleRecord* record)
{
    // Raising the version is what ends the old handles: one made at version 5 no longer matches
    // once the record says 6. Both fields are changed before the push, since the record can be
    // picked up from the list afterwards.
    ++record->version;
    record->owner = nullptr;
    PlaybackSystem::GetRetiredHandleRecords().Push(record);
}
