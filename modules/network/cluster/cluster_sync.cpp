/*
 * Runs the lock step between one master and its slaves, one Step per frame. The master sends each
 * slave the same packet and blocks until the acknowledgements are in; a slave blocks until the
 * packet comes, answers, then applies it. Both handshakes happen inside the first Step, and the
 * started and connected flags keep them from running again. The list of connections is the
 * master's only record of who takes part, so removing an entry ends that slave's share in the
 * frames.
 */
#include "modules/network/cluster/cluster_sync.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/network/cluster/cluster_frame_packet.h"
#include "modules/network/transport/net_clock.h"
#include "modules/network/transport/net_transport.h"

namespace {

void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(ClusterSync::PollSleepMs)); }

void ReportTransportError(const char* operation, NetError error)
{
    ReportAt(FormatString("Cluster %s failed with transport error %u", operation, unsigned(error)).c_str(),
             ReportMode::Error);
}

bool Contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Does nothing when the value is not in the list, so callers need not check first.
void Remove(std::vector<int32_t>& list, int32_t value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// Unsigned subtraction stays right when the clock wraps: from start 0xFFFFFFF0 to now 0x00000010
// it gives 32 ms.
uint32_t Elapsed(uint32_t start) { return NetNowMs() - start; }

}  // namespace

// ===== Master =====

ClusterMaster::ClusterMaster(ClusterMasterNode* node, uint32_t expectedSlaves, uint32_t timeoutMs)
    : ClusterSync(true, -1), node(node), expectedSlaves(expectedSlaves), timeoutMs(timeoutMs), packet(Label80),
      scratch(Label80)
{
    scratch.Resize(16);
}

// The node is owned here, and deleting it also deletes its transport.
ClusterMaster::~ClusterMaster() { DeleteLabelled(node, Label80); }

// Leaves any message bytes in scratch, valid until the next call. Errors are reported and answered
// as Nothing, so the waiting loops simply carry on.
NetEventKind ClusterMaster::Receive(int32_t& connection, int32_t& channel, int32_t& size)
{
    NetError error = NetError::Ok;
    NetEventKind kind = node->Transport().ReceiveFromHost(node->hostId, &connection, &channel, scratch.Data(),
                                                          int32_t(scratch.Size()), &size, &error);
    // The failed call has put the needed length in size, so a 40-byte message grows a 16-byte
    // buffer to 40 and the second call takes it.
    if (error == NetError::MessageTooLong && size > 0 && size <= NetTransport::MaxSendLength) {
        scratch.Resize(uint32_t(size));
        error = NetError::Ok;
        kind = node->Transport().ReceiveFromHost(node->hostId, &connection, &channel, scratch.Data(),
                                                 int32_t(scratch.Size()), &size, &error);
    }
    if (error != NetError::Ok) {
        ReportTransportError("receive", error);
        return NetEventKind::Nothing;
    }
    return kind;
}

// The time-out plays no part here: the wait ends when enough slaves have connected or one leaves.
// With no slaves expected the loop is skipped.
void ClusterMaster::WaitForSlaves()
{
    while (node->connections.size() < expectedSlaves) {
        int32_t connection = 0;
        int32_t channel = 0;
        int32_t size = 0;
        const NetEventKind kind = Receive(connection, channel, size);
        if (kind == NetEventKind::Connect) {
            node->connections.push_back(connection);
            // No sleep after a connect, so slaves that are already queued are taken one after the
            // other.
            continue;
        }
        if (kind == NetEventKind::Disconnect) {
            // A slave that leaves during the wait ends it with the slaves there are.
            Remove(node->connections, connection);
            break;
        }
        Sleep();
    }
    for (const int32_t connection : node->connections) {
        NetError error = NetError::Ok;
        if (!node->Transport().Send(node->hostId, connection, ClusterNode::StartChannel, &ClusterNode::StartByte, 1,
                                    &error))
            ReportTransportError("start signal", error);
    }
    // Set even when fewer slaves came than expected, so the wait is never repeated and later
    // frames go to the slaves in the list.
    started = 1;
}

void ClusterMaster::Step()
{
    if (started == 0)
        WaitForSlaves();
    // With no slave left the master runs alone, and the packet is not even built.
    if (node->connections.empty())
        return;
    ClusterFramePacket::Write(States(), packet);
    // Every slave gets its packet before the first acknowledgement is awaited, so the slaves can
    // work on the frame at the same time.
    for (const int32_t connection : node->connections) {
        NetError error = NetError::Ok;
        if (!node->Transport().Send(node->hostId, connection, ClusterNode::FrameChannel, packet.Data(),
                                    int32_t(packet.Size()), &error))
            ReportTransportError("frame packet send", error);
    }
    CollectAcknowledgements();
}

// Needs at least one connection, which Step has checked: with none, the inner loop that holds both
// exits would not run.
void ClusterMaster::CollectAcknowledgements()
{
    std::vector<int32_t> acknowledged;
    const uint32_t start = NetNowMs();
    for (;;) {
        bool any = false;
        // Up to two receives per slave in each round before a sleep, so three slaves give six.
        // This leaves room for other events between the acknowledgements.
        const size_t attempts = 2 * node->connections.size();
        for (size_t attempt = 0; attempt < attempts; ++attempt) {
            int32_t connection = 0;
            int32_t channel = 0;
            int32_t size = 0;
            const NetEventKind kind = Receive(connection, channel, size);
            any = any || kind != NetEventKind::Nothing;
            // The acknowledgement carries no frame number, so a slave counts once per call by its
            // connection, and a repeat is ignored.
            if (kind == NetEventKind::Data && channel == ClusterNode::AckChannel && size == 1 &&
                scratch[0] == ClusterNode::AckByte && Contains(node->connections, connection) &&
                !Contains(acknowledged, connection)) {
                acknowledged.push_back(connection);
            } else if (kind == NetEventKind::Disconnect && Contains(node->connections, connection)) {
                // Taken out of both lists, so the size comparison below stays right. If two of
                // three slaves have answered and the third leaves, two of two are in and the frame
                // goes on.
                Remove(node->connections, connection);
                Remove(acknowledged, connection);
                ReportAt(FormatString("Cluster slave connection %d disconnected", connection).c_str(),
                         ReportMode::Error);
            }
            // Comparing sizes is enough because acknowledged holds only listed connections, each
            // once. It comes before the time check, so a last answer that arrives late still
            // counts.
            if (acknowledged.size() >= node->connections.size())
                return;
            const uint32_t elapsed = Elapsed(start);
            // The limit itself still passes: with 1000 ms, an elapsed time of 1000 goes on waiting
            // and 1001 drops the slaves.
            if (elapsed > timeoutMs) {
                ReportAt(FormatString("Cluster frame acknowledgements timed out after %u ms with %u of %u in",
                                      elapsed, unsigned(acknowledged.size()), unsigned(node->connections.size()))
                             .c_str(),
                         ReportMode::Error);
                // Slaves that did not answer are dropped for good.
                node->connections = acknowledged;
                return;
            }
        }
        if (!any)
            Sleep();
    }
}

// ===== Slave =====

ClusterSlave::ClusterSlave(ClusterSlaveNode* node, int32_t nodeIndex, uint32_t timeoutMs)
    : ClusterSync(false, nodeIndex), node(node), nodeIndexCopy(nodeIndex), timeoutMs(timeoutMs), buffer(Label80),
      frame(Label80)
{
    buffer.Resize(node->receiveCapacity);
}

// A connection id of 0 means there is none to close. The disconnect must come before the node is
// deleted, since the node owns the transport.
ClusterSlave::~ClusterSlave()
{
    if (node->connectionId != 0) {
        NetError error = NetError::Ok;
        if (!node->Transport().Disconnect(node->hostId, node->connectionId, &error))
            ReportTransportError("disconnect", error);
    }
    DeleteLabelled(node, Label80);
}

ClusterSlave::Received ClusterSlave::ReceiveFromMaster(int32_t& size)
{
    for (;;) {
        int32_t connection = 0;
        int32_t channel = 0;
        NetError error = NetError::Ok;
        const NetEventKind kind = node->Transport().ReceiveFromHost(
            node->hostId, &connection, &channel, buffer.Data(), int32_t(buffer.Size()), &size, &error);
        // A 100-byte message against a 64-byte buffer asks for 200 bytes, so slightly larger
        // packets later need no new growth. The capacity is kept in the node.
        if (error == NetError::MessageTooLong) {
            // Grow and take the same message again at once; the transport's largest message caps it.
            const uint64_t grown = std::max<uint64_t>(uint64_t(size) * GrowthFactor, uint64_t(size));
            node->receiveCapacity = uint32_t(std::min<uint64_t>(grown, NetTransport::MaxSendLength));
            if (size <= 0 || uint32_t(size) > node->receiveCapacity) {
                ReportTransportError("frame receive", error);
                return Received::Nothing;
            }
            buffer.Resize(node->receiveCapacity);
            continue;
        }
        if (error != NetError::Ok) {
            ReportTransportError("frame receive", error);
            return Received::Nothing;
        }
        // Only the master connection speaks for the master.
        if (kind == NetEventKind::Nothing || connection != node->connectionId)
            return Received::Nothing;
        if (kind == NetEventKind::Disconnect)
            return Received::Disconnected;
        if (kind != NetEventKind::Data)
            return Received::Nothing;
        // The size is tested before the byte, so old buffer content cannot pass for a start
        // signal.
        if (channel == ClusterNode::StartChannel && size == 1 && buffer[0] == ClusterNode::StartByte)
            return Received::Start;
        if (channel == ClusterNode::FrameChannel)
            return Received::Frame;
        return Received::Nothing;
    }
}

// Copied because the next receive overwrites buffer. An empty message gives an empty frame, which
// the packet reader refuses as too short.
void ClusterSlave::KeepFrame(int32_t size)
{
    frame.Resize(uint32_t(size));
    if (size > 0)
        std::memcpy(frame.Data(), buffer.Data(), size_t(size));
}

// Loops without a time-out until the master's start byte or first frame arrives. An address that
// does not parse fails the slave for good.
void ClusterSlave::ConnectAndWaitForStart()
{
    ClusterNode::Address master;
    if (!ClusterNode::ParseAddress(node->masterAddress, master)) {
        failed = 1;
        return;
    }
    while (connected == 0) {
        // An id of 0 means a new attempt is due, either the first one or after a refusal or
        // disconnect. Otherwise the pending attempt is left to finish.
        if (node->connectionId == 0) {
            NetError error = NetError::Ok;
            node->connectionId = node->Transport().Connect(node->hostId, master.host.c_str(), master.port, 0, &error);
            if (node->connectionId == 0)
                ReportTransportError("connect", error);
        }
        int32_t size = 0;
        switch (ReceiveFromMaster(size)) {
        case Received::Start: connected = 1; break;
        case Received::Frame:
            // The start byte is behind it: this packet is the first frame's.
            KeepFrame(size);
            hasEarlyFrame = true;
            connected = 1;
            break;
        case Received::Disconnected:
            // The master is not up yet: try again.
            node->connectionId = 0;
            Sleep();
            break;
        case Received::Nothing: Sleep(); break;
        }
    }
}

bool ClusterSlave::ReceiveFrame()
{
    // The early frame is already in frame, and clearing the flag makes sure it is used once only.
    if (hasEarlyFrame) {
        hasEarlyFrame = false;
        return true;
    }
    const uint32_t start = NetNowMs();
    for (;;) {
        int32_t size = 0;
        // Only a frame ends the wait. A start byte that comes in after an early frame is passed
        // over here.
        if (ReceiveFromMaster(size) == Received::Frame) {
            KeepFrame(size);
            return true;
        }
        const uint32_t elapsed = Elapsed(start);
        if (elapsed > timeoutMs) {
            ReportAt(FormatString("No cluster frame packet came from the master in %u ms", elapsed).c_str(),
                     ReportMode::Error);
            return false;
        }
        Sleep();
    }
}

void ClusterSlave::Step()
{
    if (failed != 0)
        return;
    if (connected == 0)
        ConnectAndWaitForStart();
    // Checked again because the connect step above can itself fail.
    if (failed != 0)
        return;
    if (!ReceiveFrame()) {
        // Nothing clears this flag, so each later Step returns at once and IsDesynchronised stays
        // true.
        failed = 1;
        return;
    }
    // Sent before the packet is applied, so the master can leave its wait while this node is still
    // reading the states.
    NetError error = NetError::Ok;
    if (!node->Transport().Send(node->hostId, node->connectionId, ClusterNode::AckChannel, &ClusterNode::AckByte, 1,
                                &error))
        ReportTransportError("acknowledgement", error);
    // A packet that does not read is reported and still acknowledged, so lock step holds.
    ClusterFramePacket::Read(States(), frame.Data(), frame.Size());
}
