#pragma once
// WindData (persistent id 228, base NamedObject): how a kind of vegetation reacts to wind. It
// stores the WindParameters and keeps, behind them, the live WindState that the wind manager
// steps for it. Loading registers the state with the manager; destruction unregisters it.
//
// Stored form, one list for every context: the name, then a node for the state holding a node
// for p[0..332] (p[0..125] as 126 floats, the two curve groups of 33 floats and the two of 56
// as nodes of their own, then p[304..332] as 29 floats), p[333..336] as four floats and
// f[0..27] as 28 bytes. Floats carry meta flag 4 and flags meta flag 1. The stream form is 337
// floats and 28 bytes, 1376 bytes after the name; nothing of the live state is stored.
//
// Main thread only.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "modules/terrain/wind/wind_state.h"
#include "objects/named_object.h"

namespace WindDataFields {

inline constexpr uint32_t FloatMetaFlags = 4;
inline constexpr uint32_t FlagMetaFlags = 1;
// The stream bytes after the name.
inline constexpr uint32_t StreamBytes = WindParameters::FloatCount * 4 + WindParameters::FlagCount;

// The stored names: p0 to p336 and f0 to f27, by the index of the value they hold.
const char* FloatName(int32_t index);
const char* FlagName(int32_t index);

// The nodes of the stored form, over the parameters they hold.
// One group of curves: Size floats from first on. The two group sizes name the two node types.
template <int32_t Size>
struct CurveSet {
    static_assert(Size == WindParameters::CurveSet3Size || Size == WindParameters::CurveSet5Size);
    static constexpr const char* TypeName = Size == WindParameters::CurveSet3Size ? "WindCurveSet3" : "WindCurveSet5";
    static constexpr uint32_t MinimumStreamSize = Size * 4;
    float* values;
    int32_t first;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        for (int32_t index = 0; index < Size; ++index)
            visitor.Float(FloatName(first + index), values[first + index], FloatMetaFlags);
    }
};
using CurveSet3 = CurveSet<WindParameters::CurveSet3Size>;
using CurveSet5 = CurveSet<WindParameters::CurveSet5Size>;

// p[0..332].
struct Curves {
    static constexpr const char* TypeName = "WindCurves";
    static constexpr uint32_t MinimumStreamSize = WindParameters::BendOffset * 4;
    float* values;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        for (int32_t index = 0; index < WindParameters::CurveSet3First[0]; ++index)
            visitor.Float(FloatName(index), values[index], FloatMetaFlags);
        static constexpr const char* Set3Names[2] = {"branchCurves", "leafCurves"};
        static constexpr const char* Set5Names[2] = {"frondRipple", "leafRipple"};
        for (int32_t set = 0; set < 2; ++set) {
            CurveSet3 group{values, WindParameters::CurveSet3First[set]};
            visitor.Record(Set3Names[set], group);
        }
        for (int32_t set = 0; set < 2; ++set) {
            CurveSet5 group{values, WindParameters::CurveSet5First[set]};
            visitor.Record(Set5Names[set], group);
        }
        constexpr int32_t afterCurveSets = WindParameters::CurveSet5First[1] + WindParameters::CurveSet5Size;
        for (int32_t index = afterCurveSets; index < WindParameters::BendOffset; ++index)
            visitor.Float(FloatName(index), values[index], FloatMetaFlags);
    }
};

// The state's stored part: its parameters.
struct StoredState {
    static constexpr const char* TypeName = "WindState";
    static constexpr uint32_t MinimumStreamSize = StreamBytes;
    WindParameters* parameters;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        Curves curves{parameters->p};
        visitor.Record("curves", curves);
        for (int32_t index = WindParameters::BendOffset; index < WindParameters::FloatCount; ++index)
            visitor.Float(FloatName(index), parameters->p[index], FloatMetaFlags);
        for (int32_t index = 0; index < WindParameters::FlagCount; ++index)
            visitor.UInt8(FlagName(index), parameters->f[index], FlagMetaFlags);
        visitor.Align();
    }
};

}  // namespace WindDataFields

class WindData : public NamedObject {
public:
    static constexpr int32_t PersistentId = 228;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    WindData(MemoryLabel label, CreateMode mode);
    ~WindData() override;

    // Switches the state's gusts on when the gust chance p[326] is above 0, and registers the
    // state with the wind manager (when there is one).
    void OnLoaded(LoadMode mode) override;
    // Unregisters it before destruction.
    void WillDestroy() override;

    WindState& GetState() { return state; }
    const WindState& GetState() const { return state; }
    WindParameters& GetParameters() { return state.parameters; }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        NamedObject::Fields(visitor);
        WindDataFields::StoredState stored{&state.parameters};
        visitor.Record("windState", stored);
    }

private:
    WindState state;
};
