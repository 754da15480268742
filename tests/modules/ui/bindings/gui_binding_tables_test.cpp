// The GUI's registration as a whole on the fake runtime: the tables' sizes in their order, every
// call reaching the runtime under a name of its own (a repeated name would silently replace an
// earlier call), and the empty last table.

#include "modules/ui/bindings/gui_binding_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/scripting/bindings/binding_fixture.h"

namespace {

using GUIBindingTablesTest = BindingTest;

TEST_F(GUIBindingTablesTest, EveryTableRegistersWholeUnderNamesOfItsOwn)
{
    // Event, state, platform, style, style state, clip, drawing, windows, the empty last table.
    const std::vector<size_t> expectedSlots = {34, 34, 4, 39, 8, 15, 24, 13, 1};
    std::vector<size_t> slots;
    std::set<std::string> names;
    size_t calls = 0;
    for (std::span<const NativeCallBinding> table : GUIBindingTables::All()) {
        slots.push_back(table.size());
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(table.back().Name(), nullptr) << "every table ends with its end mark";
        for (const NativeCallBinding& call : table.first(table.size() - 1)) {
            ASSERT_NE(call.Name(), nullptr) << "an end mark inside a table hides the calls after it";
            EXPECT_TRUE(names.insert(call.Name()).second) << call.Name() << " is registered twice";
            ++calls;
        }
    }
    EXPECT_EQ(slots, expectedSlots);
    EXPECT_EQ(calls, 163u);

    EXPECT_EQ(GUIBindingTables::RegisterAll(), 163u);
    for (const std::string& name : names)
        EXPECT_NE(fake.FindInternalCall(name.c_str()), nullptr) << name;
}

}  // namespace
