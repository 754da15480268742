// The parameter object calls on the fake runtime: each setting lands in its own field, a float
// equal to the stored one as a number is not written (0 and -0) while a NaN always is, and a
// null or destroyed receiver raises null-reference from every entry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scripting/parameter_object.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// The script class is registered and indexed before the native object is produced, because the
// tests reach that object through its script wrapper.
class ParameterObjectBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so without this
        // check the rest would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        parameterClass = EngineClass("ParameterObject", engineObject);
        core->RebuildNativeClassIndex();
        object = static_cast<ParameterObject*>(
            ProduceObject(&ParameterObject::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(object, nullptr);
    }

    ScriptClassPtr parameterClass = nullptr;
    ParameterObject* object = nullptr;
};

// The order is the contract: entry i must name the setter of the field that GetFloat(i) reads.
constexpr const char* FloatSetters[ParameterObject::FloatCount] = {
    "Engine.Core.ParameterObject::SetFloatA", "Engine.Core.ParameterObject::SetFloatB",
    "Engine.Core.ParameterObject::SetFloatC", "Engine.Core.ParameterObject::SetFloatD",
    "Engine.Core.ParameterObject::SetFloatE"};

TEST_F(ParameterObjectBindingsTest, EachSettingLandsInItsOwnFieldAndEqualFloatsStayUnwritten)
{
    ScriptObjectPtr self = WrapperOf(object);
    ASSERT_NE(self, nullptr);
    Call<void>("Engine.Core.ParameterObject::SetIntSetting", self, -7);
    EXPECT_EQ(Call<int32_t>("Engine.Core.ParameterObject::GetIntSetting", self), -7);
    EXPECT_EQ(object->GetIntSetting(), -7);
    // Every float is written before any is read, and the values differ (index 0 gets 1.5, index 2
    // gets 3.5), so a setter that hits a neighbour's field shows up below.
    for (int32_t index = 0; index < ParameterObject::FloatCount; ++index)
        Call<void>(FloatSetters[index], self, 1.5f + float(index));
    for (int32_t index = 0; index < ParameterObject::FloatCount; ++index)
        EXPECT_EQ(object->GetFloat(index), 1.5f + float(index)) << "float " << index;
    EXPECT_EQ(Call<float>("Engine.Core.ParameterObject::GetFloatC", self), 3.5f);
    EXPECT_EQ(object->GetIntSetting(), -7);

    // The third float, through its getter: (value set, then what reads back and its sign bit).
    const struct {
        float set;
        float read;
        bool negative;
    } cases[] = {
        {0.0f, 0.0f, false},
        {-0.0f, 0.0f, false},  // equal as numbers: the stored +0 stays
        {-2.0f, -2.0f, true},
        {-0.0f, -0.0f, true},
        {0.0f, -0.0f, true},  // the stored -0 stays
    };
    // The rows depend on each other, because each one starts from the value the previous row left.
    // The first replaces 3.5 by +0, the second leaves that +0 alone, and only after -2 has been
    // stored can -0 be written. Reordering them changes what is tested.
    for (const auto& row : cases) {
        Call<void>("Engine.Core.ParameterObject::SetFloatC", self, row.set);
        const float read = Call<float>("Engine.Core.ParameterObject::GetFloatC", self);
        EXPECT_EQ(read, row.read) << "row " << (&row - cases);
        // EXPECT_EQ takes 0 and -0 as equal, so only the sign bit tells which of them is stored.
        EXPECT_EQ(std::signbit(read), row.negative) << "row " << (&row - cases);
    }
    // NaN is unequal to every number, itself included, so the comparison never skips the write,
    // and the result has to be checked with isnan.
    Call<void>("Engine.Core.ParameterObject::SetFloatC", self, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(Call<float>("Engine.Core.ParameterObject::GetFloatC", self)));
    Call<void>("Engine.Core.ParameterObject::SetFloatC", self, 4.0f);
    EXPECT_EQ(Call<float>("Engine.Core.ParameterObject::GetFloatC", self), 4.0f);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ParameterObjectBindingsTest, ANullOrDestroyedReceiverRaisesNullReferenceFromEveryEntry)
{
    // The two receivers are a null reference and a wrapper whose native object is gone.
    for (ScriptObjectPtr self : {ScriptObjectPtr(nullptr), DeadWrapper(parameterClass)}) {
        Call<int32_t>("Engine.Core.ParameterObject::GetIntSetting", self);
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
        Call<void>("Engine.Core.ParameterObject::SetIntSetting", self, 1);
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
        Call<float>("Engine.Core.ParameterObject::GetFloatC", self);
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
        for (const char* setter : FloatSetters) {
            Call<void>(setter, self, 1.0f);
            EXPECT_EQ(RaisedKind(), "NullReferenceException") << setter;
        }
    }
    // The live object still holds its initial 0, so none of the refused SetIntSetting calls, which
    // passed 1, reached it.
    EXPECT_EQ(object->GetIntSetting(), 0);
}

}  // namespace
