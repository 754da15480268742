/*
 * Carries out queued commands against the library's update object. A command names its target by
 * id; Run resolves the id through an id array and a parallel position array, then calls the system
 * found, or returns false when there is none.
 */
#include "render/lighting/realtime/gi_commands.h"

#include "render/lighting/realtime/gi_system_object.h"
#include "render/lighting/realtime/lighting_manager_support.h"

namespace {

// The ids must be in ascending order for the halving search, and positions[i] must belong to
// ids[i]. The lower bound may be count or the place of a larger id, hence both tests.
int32_t FindPosition(const Hash128* ids, const int32_t* positions, int32_t count, const Hash128& id)
{
    const int32_t index = HalvingLowerBound(ids, count, id);
    return index < count && ids[index] == id ? positions[index] : -1;
}

}  // namespace

GISystemBase* FindSystemInUpdate(const GIUpdateObject& update, const Hash128& id)
{
    return update.SystemAt(FindPosition(update.SystemIds(), update.SystemPositions(), update.SystemCount(), id));
}

GIProbeSetBase* FindProbeSetInUpdate(const GIUpdateObject& update, const Hash128& id)
{
    return update.ProbeSetAt(FindPosition(update.ProbeSetIds(), update.ProbeSetPositions(), update.ProbeSetCount(), id));
}

SetSystemEnvironmentCommand::SetSystemEnvironmentCommand(const Hash128& system, const uint64_t environment[2])
    : systemId(system), environmentId{environment[0], environment[1]}
{
}

bool SetSystemEnvironmentCommand::Run(GIUpdateObject& update)
{
    GISystemBase* system = FindSystemInUpdate(update, systemId);
    if (system == nullptr)
        return false;
    // Every system the manager adds is of its own class.
    static_cast<GISystemObject*>(system)->SetEnvironmentId(environmentId[0], environmentId[1]);
    return true;
}

bool SetSystemInputsCommand::Run(GIUpdateObject& update)
{
    GISystemBase* system = FindSystemInUpdate(update, systemId);
    if (system == nullptr)
        return false;
    // The command holds bare pointers, so both texel arrays must still be alive when it runs.
    static_cast<GISystemObject*>(system)->SetInputs(albedoTexels, emissionTexels);
    return true;
}
