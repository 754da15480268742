// Every row of the module property tables at once, through the registered addresses: one name
// per call, a missing system answered as the row's frame says (a neutral read, the null-system
// raise of a write or colour read, the silent burst write), every write marking the system
// changed, and the job synchronisation of the rows that take it.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tests/modules/particles/scripting/module_bindings_fixture.h"

namespace {

// Every row is called through one signature that puts each kind of argument where the calling
// convention takes it: the pointer (a struct, a vector, an array or an object) and an int32
// value share the first integer register, the count the second, a float32 value the first
// vector register. Rows read only the arguments of their own signature.
using AnyRow = void (*)(ScriptObjectPtr self, void* pointerOrWord, int32_t count, float value);

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The rows that take another object: they are given none.
bool TakesObject(const std::string& name)
{
    return EndsWith(name, "::SetShapeMesh") || EndsWith(name, "MeshRenderer") ||
           EndsWith(name, "::SetMainCustomSimulationSpace");
}
bool IsRead(const std::string& name) { return name.find("::Get") != std::string::npos; }
bool ReadsColor(const std::string& name) { return IsRead(name) && EndsWith(name, "Color"); }
bool ReadsVector(const std::string& name) { return IsRead(name) && (EndsWith(name, "BoxSize") || EndsWith(name, "SpeedRange")); }
bool IsBurstWrite(const std::string& name) { return EndsWith(name, "::SetEmissionBursts"); }
bool IsWrite(const std::string& name) { return name.find("::Set") != std::string::npos; }
// The main settings and the particle budget are written without the jobs completed first.
bool WritesUnsynchronised(const std::string& name)
{
    return name.find("::SetMain") != std::string::npos || EndsWith(name, "::SetInitialMaxParticles");
}

class ParticleModuleBindingsTest : public ModuleBindingsTest {
protected:
    void CallRow(const NativeCallBinding& row, ScriptObjectPtr receiver, void* pointer)
    {
        reinterpret_cast<AnyRow>(const_cast<void*>(fake.FindInternalCall(row.Name())))(receiver, pointer, 0, 0.0f);
    }
    template <class Each>
    void ForEachRow(Each&& each)
    {
        for (std::span<const NativeCallBinding> table : Tables())
            for (const NativeCallBinding& row : table)
                each(row, std::string(row.Name()));
    }
};

TEST_F(ParticleModuleBindingsTest, EveryRowHasItsOwnNameUnderTheSystemClassAndIsRegisteredThere)
{
    std::set<std::string> names;
    ForEachRow([&](const NativeCallBinding& row, const std::string& name) {
        EXPECT_TRUE(StartsWith(name, ParticleCallName)) << name;
        EXPECT_TRUE(names.insert(name).second) << name << " is in the tables twice";
        EXPECT_EQ(fake.FindInternalCall(row.Name()), row.Function()) << name;
    });
    // Main 17 and start values 30, emission 9, shape 35, motion 80, colour, size and rotation 54.
    EXPECT_EQ(names.size(), 225u);
}

TEST_F(ParticleModuleBindingsTest, AMissingSystemReadsAsNothingAndEveryWriteOrColourReadRaisesTheNullSystemMessage)
{
    ScriptObjectPtr stale = self;
    DestroySystem(system);
    for (ScriptObjectPtr missing : {ScriptObjectPtr(nullptr), stale, dead}) {
        ForEachRow([&](const NativeCallBinding& row, const std::string& name) {
            alignas(16) unsigned char buffer[64];
            std::memset(buffer, 0xAB, sizeof(buffer));
            CallRow(row, missing, TakesObject(name) ? nullptr : buffer);
            const std::string raised = Raised();
            if (IsBurstWrite(name)) {
                EXPECT_EQ(raised, "") << name;
            } else if (IsWrite(name) || ReadsColor(name)) {
                EXPECT_EQ(raised, NullSystemRaise) << name;
            } else {
                EXPECT_EQ(raised, "") << name;
            }
            if (ReadsVector(name)) {
                const float zero[3] = {};
                EXPECT_EQ(std::memcmp(buffer, zero, EndsWith(name, "BoxSize") ? 12 : 8), 0) << name;
            }
        });
    }
}

TEST_F(ParticleModuleBindingsTest, EveryWriteMarksTheSystemChangedAndTheModuleRowsCompleteTheJobsFirst)
{
    ParticleManager& manager = *ParticleManager::Get();
    ForEachRow([&](const NativeCallBinding& row, const std::string& name) {
        if (!IsWrite(name))
            return;
        // A zeroed record: colour mode 0, a zero vector, an array of no bursts.
        alignas(16) unsigned char buffer[64] = {};
        TakeChanged(*system);
        manager.SetHeldObject(7);
        CallRow(row, self, TakesObject(name) ? nullptr : buffer);
        EXPECT_EQ(Raised(), "") << name;
        EXPECT_TRUE(TakeChanged(*system)) << name;
        EXPECT_EQ(manager.GetHeldObject(), WritesUnsynchronised(name) ? 7u : 0u) << name;
    });
}

TEST_F(ParticleModuleBindingsTest, ReadsNeitherCompleteTheJobsNorMarkTheSystem)
{
    ParticleManager& manager = *ParticleManager::Get();
    TakeChanged(*system);
    manager.SetHeldObject(7);
    ForEachRow([&](const NativeCallBinding& row, const std::string& name) {
        if (IsWrite(name))
            return;
        ScriptArrayPtr none = nullptr;
        alignas(16) unsigned char buffer[64] = {};
        // The burst read takes an array: none, so it copies nothing.
        CallRow(row, self, EndsWith(name, "::GetEmissionBursts") ? static_cast<void*>(none) : buffer);
        EXPECT_EQ(Raised(), "") << name;
    });
    EXPECT_FALSE(TakeChanged(*system));
    EXPECT_EQ(manager.GetHeldObject(), 7u);
}

}  // namespace
