// A value record compared with its struct in the fake core assembly: the struct must be there,
// be a value type, have the record's size and each named field at the record's offset (counted
// from the start of the value, the runtime's header left out). Each difference is one error
// report naming the record and what differs. (The comparison on each load is shown by the
// records of the graphics calls.)

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/script_fake/script_fake_runtime.h"
#include "scripting/script_record_layout.h"
#include "tests/scripting/script_world_fixture.h"

namespace {

constexpr ScriptRecordField PairFields[] = {{"first", 0}, {"second", 4}};

class ScriptRecordLayoutTest : public ScriptWorldTest {
protected:
    // A value struct of the core assembly with int32 fields at the given value offsets.
    void Struct(const char* name, uint32_t size, std::initializer_list<ScriptRecordField> fields, bool valueType = true)
    {
        ScriptClassPtr klass = EngineClass(name, nullptr, {.isValueType = valueType, .valueSize = size});
        for (const ScriptRecordField& field : fields)
            fake.AddFieldAt(klass, field.name, ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32")), field.offset);
    }
};

TEST_F(ScriptRecordLayoutTest, EachDifferenceIsOneReportNamingTheRecordAndWhatDiffers)
{
    Struct("Sound", 8, {{"first", 0}, {"second", 4}});
    Struct("Moved", 8, {{"first", 0}, {"second", 8}});
    Struct("Short", 4, {{"first", 0}});
    Struct("Renamed", 8, {{"first", 0}, {"other", 4}});
    Struct("Boxed", 8, {{"first", 0}, {"second", 4}}, false);
    const struct {
        const char* className;
        const char* difference;  // null: the layouts match
    } cases[] = {
        {"Sound", nullptr},
        {"Moved", "its field second lies at byte 8, the engine's at 4"},
        {"Short", "it is 4 bytes, the engine's 8"},
        {"Renamed", "it has no field second"},
        {"Boxed", "it is not a value type"},
        {"Absent", "it is missing from the core assembly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        reports.Clear();
        ScriptRecordLayout layout{CoreScriptNamespaces::Engine, c.className, 8, PairFields};
        EXPECT_EQ(layout.Check(), c.difference == nullptr);
        if (c.difference == nullptr) {
            EXPECT_EQ(reports.Count(), 0u);
            continue;
        }
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.CountContaining({"The script record Engine.Core.", c.className, c.difference}), 1u);
    }
}

}  // namespace
