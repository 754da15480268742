#pragma once
// NavAreaSettings (persistent id 126, base GlobalManager, global manager slot 15): the
// project's table of the 32 navigation areas, each with a name and a default traversal
// cost. Agents copy the costs into their filters when they join the crowd; a cost change
// reaches the crowd's default filter at once.
//
// Stored form, class version 2, in every transfer context: one list of {name, cost} records.
// Every transfer goes through a list first filled with copies of the current areas: the
// write stores 32 records; a read stores the stored list into it (a stored count is checked
// against the bytes that remain before the list is sized, and one that cannot fit fails the
// read with the areas unchanged) and copies its first 32 records back, so a longer list has
// its surplus ignored and a shorter one keeps the current areas past its end. After a read,
// area 0 stored under the legacy name takes its default name.
//
// Main thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "objects/manager_object.h"

struct NavArea {
    CoreString name;
    float cost = 1.0f;

    static constexpr const char* TypeName = "NavArea";
    static constexpr uint32_t MinimumStreamSize = 8;  // an empty name and the cost

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String("name", name);
        visitor.Float("cost", cost);
    }
};

class NavAreaSettings : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 126;
    static constexpr int32_t GlobalManagerSlot = 15;
    static constexpr int32_t ClassVersion = 2;
    static constexpr uint32_t AreaCount = 32;
    static constexpr const char* AreasField = "areas";
    // The default names of areas 0 to 2, and the name older data gives area 0.
    static constexpr const char* DefaultArea0Name = "Passable";
    static constexpr const char* DefaultArea1Name = "Non-passable";
    static constexpr const char* DefaultArea2Name = "Leap";
    static constexpr const char* LegacyArea0Name = "Regular";
    static constexpr float DefaultArea2Cost = 2.0f;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    NavAreaSettings(MemoryLabel label, CreateMode mode);

    void Reset() override;
    void WillDestroy() override;

    // Indices of 32 or more are reported; the getter then answers 0 and the setter changes
    // nothing.
    float GetAreaCost(uint32_t area) const;
    void SetAreaCost(uint32_t area, float cost);
    // The first area whose name equals name byte for byte; the legacy name (with a warning)
    // gives 0; otherwise -1.
    int32_t GetAreaFromName(std::string_view name) const;
    const NavArea& GetArea(uint32_t area) const { return areas[area]; }

    // ---- Stored fields ----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.RecordArray(AreasField, storedAreas, "the navigation areas");
        // A read that ran out of data midway leaves zeros behind: the areas stay as they were.
        if (visitor.StreamFailed())
            FillStoredAreas();
    }
    void BeforeRead() { FillStoredAreas(); }
    void AfterFieldsRead();
    template <class Query>
    void BeforeWrite(Query&)
    {
        FillStoredAreas();
    }

    // The list every transfer goes through.
    std::vector<NavArea, StlAllocator<NavArea, Label68>> storedAreas;

private:
    void FillStoredAreas();

    NavArea areas[AreaCount];
};

// The settings in global manager slot 15, or null.
NavAreaSettings* GetNavAreaSettings();
