/*
 * Converts network view ids to and from a compact bit form and to text for logs. Write picks the
 * shortest form that holds the id, and Read recovers the form from the leading bits, so the two
 * must change together. The first bit tells the 16-bit form from the longer ones, and a kind bit
 * tells allocated ids from scene ids. The prefix of an allocated id is not sent and reads back as
 * 0.
 */
#include "modules/network/multiplayer/network_view_id.h"

#include <cstdio>

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {
// The limits follow from the field widths. The short form has 2 leading bits and 14 for the id,
// split 4 + 10 for a scene id; the long one has 3 and 29, split 15 + 14.
constexpr int32_t ShortAllocatedMax = (1 << 14) - 1;
constexpr int32_t ShortScenePrefixMax = (1 << 4) - 1;
constexpr int32_t ShortSceneNumberMax = (1 << 10) - 1;
constexpr int32_t LongAllocatedMax = (1 << 29) - 1;
constexpr int32_t LongScenePrefixMax = (1 << 15) - 1;
constexpr int32_t LongSceneNumberMax = (1 << 14) - 1;

// Negative values must fail here, because Write casts to unsigned afterwards.
bool InRange(int32_t value, int32_t maximum)
{
    return value >= 0 && value <= maximum;
}
}  // namespace

bool NetworkViewId::Write(PacketBitStream& stream) const
{
    const bool allocated = sceneFlag == 0;
    // The && belongs to the scene branch alone. Allocated id 16383 still fits here and 16384 takes
    // the long form; a scene id does so from number 1024 or prefix 16.
    if (allocated ? InRange(number, ShortAllocatedMax)
                  : InRange(prefix, ShortScenePrefixMax) && InRange(number, ShortSceneNumberMax)) {
        stream.Write0();
        stream.WriteBit(allocated);
        if (allocated) {
            stream.WriteUnsigned(static_cast<uint32_t>(number), 14);
        } else {
            stream.WriteUnsigned(static_cast<uint32_t>(prefix), 4);
            stream.WriteUnsigned(static_cast<uint32_t>(number), 10);
        }
        return true;
    }
    if (allocated ? InRange(number, LongAllocatedMax)
                  : InRange(prefix, LongScenePrefixMax) && InRange(number, LongSceneNumberMax)) {
        stream.Write1();
        stream.Write0();
        stream.WriteBit(allocated);
        if (allocated) {
            stream.WriteUnsigned(static_cast<uint32_t>(number), 29);
        } else {
            stream.WriteUnsigned(static_cast<uint32_t>(prefix), 15);
            stream.WriteUnsigned(static_cast<uint32_t>(number), 14);
        }
        return true;
    }
    ReportAt(FormatString("View id %s does not fit the 32-bit form and is not written", ToText().c_str()).c_str(),
             ReportMode::Error);
    return false;
}

bool NetworkViewId::Read(PacketBitStream& stream)
{
    *this = NetworkViewId{};
    // Even the shortest form has 16 bits, so the reads of that form below need no checks of their
    // own.
    if (stream.BitsLeft() < 16)
        return false;
    bool longForm = false;
    stream.ReadBit(longForm);
    uint64_t value = 0;
    bool allocated = false;
    if (!longForm) {
        stream.ReadBit(allocated);
        if (allocated) {
            stream.ReadUnsigned(value, 14);
            number = static_cast<int32_t>(value);
        } else {
            stream.ReadUnsigned(value, 4);
            prefix = static_cast<int32_t>(value);
            stream.ReadUnsigned(value, 10);
            number = static_cast<int32_t>(value);
            sceneFlag = 1;
        }
        return true;
    }
    bool wide = false;
    stream.ReadBit(wide);
    // Two bits are already read, so 30 remain of a 32-bit form and 62 of a 64-bit one.
    if (stream.BitsLeft() < (wide ? 62u : 30u)) {
        *this = NetworkViewId{};
        return false;
    }
    stream.ReadBit(allocated);
    if (wide) {
        // The 64-bit form is announced but not used: only its kind is taken.
        sceneFlag = allocated ? 0 : 1;
        return true;
    }
    if (allocated) {
        stream.ReadUnsigned(value, 29);
        number = static_cast<int32_t>(value);
    } else {
        stream.ReadUnsigned(value, 15);
        prefix = static_cast<int32_t>(value);
        stream.ReadUnsigned(value, 14);
        number = static_cast<int32_t>(value);
        sceneFlag = 1;
    }
    return true;
}

std::string NetworkViewId::ToText() const
{
    char text[128];
    if (sceneFlag != 0)
        std::snprintf(text, sizeof(text), "SceneID: %d Level Prefix: %d", number, prefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %d", number);
    return text;
}
