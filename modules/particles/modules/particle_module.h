#pragma once
// ParticleModule: what every module of a particle system shares, its `enabled` byte. A module
// joins simulation and rendering only while it is set.
//
// Stored form: `enabled` (one byte of the boolean type), then alignment to 4. A module's own
// fields follow the base fields in its list; the component wraps each module in a node whose
// field name and type name are the module's TypeName.

#include <cstdint>

struct ParticleModule {
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr const char* EnabledFieldName = "enabled";

    uint8_t enabled = 0;

    bool IsEnabled() const { return enabled != 0; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool(EnabledFieldName, enabled);
        visitor.Align();
    }
};
