#pragma once
// The command records the lighting data manager hands to the library's update object. They
// name their system or probe set by id and find it when they run, so that a command queued
// before the object was removed does nothing rather than touch a freed object.

#include <cstdint>

#include "platform/realtime_gi/realtime_gi_library.h"

// The system with the id in the update object, or null.
GISystemBase* FindSystemInUpdate(const GIUpdateObject& update, const Hash128& id);
GIProbeSetBase* FindProbeSetInUpdate(const GIUpdateObject& update, const Hash128& id);

// Addresses a system with the environment id pair; a changed pair marks its changes pending.
class SetSystemEnvironmentCommand final : public GICommand {
public:
    SetSystemEnvironmentCommand(const Hash128& system, const uint64_t environment[2]);
    bool Run(GIUpdateObject& update) override;

    Hash128 systemId;
    uint64_t environmentId[2];
};

// Hands a system its albedo and emission input texels (owned by the data store).
class SetSystemInputsCommand final : public GICommand {
public:
    SetSystemInputsCommand(const Hash128& system, const uint8_t* albedo, const uint8_t* emission)
        : systemId(system), albedoTexels(albedo), emissionTexels(emission)
    {
    }
    bool Run(GIUpdateObject& update) override;

    Hash128 systemId;
    const uint8_t* albedoTexels;
    const uint8_t* emissionTexels;
};
