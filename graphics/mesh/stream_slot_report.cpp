/*
 * Checks a draw's stream total against StreamSetup::SlotCount and reports an overflow, while
 * CountDefaultStreams turns a mask of defaulted channels into a number of streams.
 */
#include "graphics/mesh/stream_slot_report.h"

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/text/format_string.h"
#include "graphics/vertex_format.h"

namespace {

CoreString Describe(const char* name, int32_t id)
{
    // A null name must not reach %s and an empty one would print as bare quotes, so both fall back
    // to the id.
    if (name != nullptr && name[0] != '\0')
        return FormatString("'%s' (instance %d)", name, id);
    return FormatString("instance %d", id);
}

}  // namespace

bool StreamsFitSetup(const StreamSetupMeshes& meshes, uint32_t ownStreams, uint32_t extraStreams,
                     uint32_t defaultStreams)
{
    // Widening the first operand makes the whole sum 64-bit, so large counts cannot wrap to a
    // small total that passes.
    const uint64_t total = uint64_t(ownStreams) + extraStreams + defaultStreams;
    if (total <= StreamSetup::SlotCount)
        return true;
    // The text carries the meshes and the counts, so each pair reports once for each shape.
    const CoreString message = FormatString(
        "Mesh %s with the extra-streams mesh %s needs %llu vertex streams (%u of its own, %u of the extra mesh, "
        "%u default), more than the %u a draw takes: the draw is skipped",
        Describe(meshes.meshName, meshes.meshId).c_str(), Describe(meshes.extraMeshName, meshes.extraMeshId).c_str(),
        static_cast<unsigned long long>(total), ownStreams, extraStreams, defaultStreams, StreamSetup::SlotCount);
    ReportOnce(message.c_str(), ReportMode::Error, meshes.meshId);
    return false;
}

uint32_t CountDefaultStreams(uint32_t defaultedChannels)
{
    // Channels of one group share a stream: the mask 0x83 (Position, Normal, Tangent) marks both
    // groups and gives 2, 0x82 gives 1.
    bool groups[2] = {false, false};
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel)
        if ((defaultedChannels & (1u << channel)) != 0)
            groups[DefaultStreamGroupOf(channel) == DefaultStreamGroup::B ? 1 : 0] = true;
    return uint32_t(groups[0]) + uint32_t(groups[1]);
}
