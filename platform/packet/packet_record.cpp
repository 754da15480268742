#include "platform/packet/packet_record.h"

#include "platform/packet/packet_message_ids.h"

uint8_t PacketRecord::MessageId() const
{
    if (data.empty())
        return 0xFF;
    if (data[0] == PacketMessageId::Timestamp && data.size() > PacketMessageId::TimestampBytes)
        return data[PacketMessageId::TimestampBytes];
    return data[0];
}

bool PacketMessageId::IsLayerOwn(uint8_t id)
{
    return (id >= ConnectionAccepted && id <= InvalidPassword) || id == UnconnectedPong ||
           (id >= NatTargetNotConnected && id <= NatPunchthroughSucceeded) ||
           (id >= TableQueryResult && id <= TableRemoveResult) || id == NatTypeDetectionResult;
}
