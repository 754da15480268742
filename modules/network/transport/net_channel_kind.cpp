/*
 * Bounds-checks a channel kind number before it indexes the table, so a bad number yields flags 0
 * and a 3-byte header.
 */
#include "modules/network/transport/net_channel_kind.h"

#include "core/log/report.h"
#include "core/text/format_string.h"

const NetChannelKind& LookUpChannelKind(uint32_t kind)
{
    if (kind >= NetChannelKindCount) {
        ReportAt(FormatString("Channel kind %u is out of range (kinds 0 to %u)", kind, NetChannelKindCount - 1).c_str(),
                 ReportMode::Error);
        return NetChannelKindTable[0];
    }
    return NetChannelKindTable[kind];
}
