#pragma once
// The message ids the layer produces itself, and the marker of a timestamped packet.

#include <cstdint>

namespace PacketMessageId {
constexpr uint8_t RemoteCall = 11;
constexpr uint8_t ConnectionAccepted = 14;
constexpr uint8_t ConnectionAttemptFailed = 15;
constexpr uint8_t AlreadyConnected = 16;
constexpr uint8_t NewIncomingConnection = 17;
constexpr uint8_t NoFreeIncomingConnections = 18;
constexpr uint8_t DisconnectionNotification = 19;
constexpr uint8_t ConnectionLost = 20;
constexpr uint8_t IncompatibleVersion = 21;
constexpr uint8_t ConnectionRefused = 22;
constexpr uint8_t InvalidPassword = 23;
constexpr uint8_t Timestamp = 27;
constexpr uint8_t UnconnectedPong = 28;
constexpr uint8_t NatTargetNotConnected = 69;
constexpr uint8_t NatTargetUnresponsive = 71;
constexpr uint8_t NatConnectionToTargetLost = 73;
constexpr uint8_t NatPunchthroughSucceeded = 74;
constexpr uint8_t TableQueryResult = 78;
constexpr uint8_t TableUpdateResult = 79;
constexpr uint8_t TableRemoveResult = 80;
constexpr uint8_t NatTypeDetectionResult = 108;

// Bytes of the timestamp marker and its 64-bit time.
constexpr uint32_t TimestampBytes = 9;

// True for the ids only the layer may produce: a peer's packet carrying one is forged.
bool IsLayerOwn(uint8_t id);
}  // namespace PacketMessageId
