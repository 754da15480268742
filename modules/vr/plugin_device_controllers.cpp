/*
 * Copies the vendor's raw button words and floats into the engine's numbered controller buttons
 * and axes. Two constant tables, one per hand, say which bit or value feeds which button or axis;
 * FillHand walks them without knowing which hand it serves. Fill asks the presence bits what is
 * connected, hands out slots in order and joins the two hands at the end.
 */
#include "modules/vr/plugin_device_controllers.h"

#include <cstring>

#include "modules/vr/vr_tracking.h"

namespace {

// One button of a slot from one bit of a state word.
struct ButtonBit {
    int32_t button;
    int32_t bit;
};
// One axis of a slot from one of the state's floats, negated or not.
struct AxisValue {
    int32_t axis;
    int32_t value;
    float sign;
};

struct HandTable {
    const char* name;
    ButtonBit fromButtons[5];
    ButtonBit fromTriggers[2];  // the axis is 1.0 while the bit is set
    ButtonBit fromWordA[4];
    int32_t wordACount;
    AxisValue axes[5];
};

// The state's floats by byte offset: 16 is value 0, 44 value 7.
constexpr HandTable FirstHand{VRTracking::LeftHandName,
                              {{12, 8}, {13, 9}, {14, 12}, {16, 10}, {18, 11}},
                              {{12, 0}, {14, 1}},
                              {{2, 8}, {3, 9}, {8, 10}, {7, 20}},
                              4,
                              {{0, 4, 1.0f}, {1, 5, -1.0f}, {8, 0, 1.0f}, {2, 0, -1.0f}, {10, 2, 1.0f}}};
// The last word A row is filler: wordACount is 3 here, so the loop in FillHand stops before it.
constexpr HandTable SecondHand{VRTracking::RightHandName,
                               {{10, 0}, {11, 1}, {15, 4}, {17, 2}, {19, 3}},
                               {{13, 2}, {15, 3}},
                               {{0, 0}, {1, 1}, {9, 2}, {0, 0}},
                               3,
                               {{3, 6, 1.0f}, {4, 7, -1.0f}, {9, 1, 1.0f}, {2, 1, 1.0f}, {11, 3, 1.0f}}};

// The bit must lie between 0 and 31, since a shift by the word's full width is undefined.
constexpr uint8_t Bit(uint32_t word, int32_t bit) { return (word >> bit) & 1u; }

void Name(VRControllerSlot& slot, const char* name)
{
    std::memset(slot.name, 0, sizeof(slot.name));
    // Copying one byte less than the array holds keeps the last zero from memset, so a longer name
    // is cut but still terminated.
    std::strncpy(slot.name, name, sizeof(slot.name) - 1);
}

void FillHand(VRControllerSlot& slot, const HandTable& table, const VRVendorControllerState& state)
{
    Name(slot, table.name);
    for (const ButtonBit& row : table.fromButtons)
        slot.buttons[row.button] = Bit(state.buttons, row.bit);
    // In these rows the button field is an axis index: {12, 0} sets axis 12 to 1.0 while bit 0 of
    // triggers is set.
    for (const ButtonBit& row : table.fromTriggers)
        slot.axes[row.button] = Bit(state.triggers, row.bit) != 0 ? 1.0f : 0.0f;
    for (int32_t index = 0; index < table.wordACount; ++index)
        slot.buttons[table.fromWordA[index].button] = Bit(state.wordA, table.fromWordA[index].bit);
    for (const AxisValue& row : table.axes)
        slot.axes[row.axis] = row.sign * state.values[row.value];
}

// +1 for the first bit, -1 for the second, else 0.
float Direction(uint32_t word, int32_t plusBit, int32_t minusBit)
{
    // When both bits are set, the plus bit wins.
    return Bit(word, plusBit) != 0 ? 1.0f : Bit(word, minusBit) != 0 ? -1.0f : 0.0f;
}

}  // namespace

namespace PluginDeviceControllers {

int32_t Fill(const VRVendorControllerState& remote, const VRVendorControllerState& hands, VRControllerSlot* slots,
             int32_t slotCount)
{
    int32_t filled = 0;
    if ((remote.presence & VR_VENDOR_PRESENT_REMOTE) != 0 && filled < slotCount) {
        VRControllerSlot& slot = slots[filled++];
        Name(slot, RemoteName);
        slot.buttons[0] = Bit(remote.wordA, 20);
        slot.buttons[1] = Bit(remote.wordA, 21);
        slot.axes[5] = Direction(remote.wordA, 19, 18);
        slot.axes[6] = Direction(remote.wordA, 16, 17);
    }
    VRControllerSlot* first = nullptr;
    VRControllerSlot* second = nullptr;
    if ((hands.presence & VR_VENDOR_PRESENT_FIRST_HAND) != 0 && filled < slotCount) {
        first = &slots[filled++];
        FillHand(*first, FirstHand, hands);
    }
    if ((hands.presence & VR_VENDOR_PRESENT_SECOND_HAND) != 0 && filled < slotCount) {
        second = &slots[filled++];
        FillHand(*second, SecondHand, hands);
    }
    // The sum is formed before either store, so both slots get the same value. FirstHand negates
    // its trigger: 0.25 there and 1.0 on the second hand give -0.25 + 1.0 = 0.75. A hand alone
    // keeps its own signed value.
    if (first != nullptr && second != nullptr)
        first->axes[2] = second->axes[2] = first->axes[2] + second->axes[2];
    return filled;
}

}  // namespace PluginDeviceControllers
