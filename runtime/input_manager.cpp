/*
 * Turns raw key, joystick and pointer state into named axes and answers queries about them by
 * name. Feeding changes the key sets and the joystick table; once a frame Update merges the
 * joystick rows and then advances each axis, and ClearFrameState later drops what belonged to that
 * frame alone. Queries therefore see a frame's presses and releases only if they run before
 * ClearFrameState. Several axes may share a name, and a query visits all of them, which is how the
 * default table joins keyboard, mouse and joystick under one name.
 */
#include "runtime/input_manager.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/hash/hash_functions.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"

namespace {

// The default axes' names; queries combine the axes that share one.
constexpr const char* MoveXAxis = "MoveX";
constexpr const char* MoveYAxis = "MoveY";
constexpr const char* Action1Axis = "Action1";
constexpr const char* Action2Axis = "Action2";
constexpr const char* Action3Axis = "Action3";
constexpr const char* JumpAxis = "Jump";
constexpr const char* PointerXAxis = "PointerX";
constexpr const char* PointerYAxis = "PointerY";
constexpr const char* ScrollAxis = "ScrollWheel";
constexpr const char* SubmitAxis = "Submit";
constexpr const char* CancelAxis = "Cancel";
// The positive key of the jump axis, shared by a submit axis.
constexpr const char* JumpKey = "space";

bool AnyBitSet(const DynamicBitArray& bits)
{
    for (uint32_t word = 0; word < bits.WordCount(); ++word) {
        if (bits.Words()[word] != 0)
            return true;
    }
    return false;
}

// Clears the set bits one by one: a frame's sets hold few, and the words stay in place.
void ClearBits(DynamicBitArray& bits)
{
    for (uint32_t word = 0; word < bits.WordCount(); ++word) {
        // The loop works on a copy of the word, and value & (value - 1) drops its lowest set bit.
        // For word 1 holding binary 1010 it clears bits 33 and 35, then stops.
        for (uint32_t value = bits.Words()[word]; value != 0; value &= value - 1)
            bits.BitAt(word * 32 + uint32_t(__builtin_ctz(value))) = false;
    }
}

}  // namespace

void InputManager::RegisterClass()
{
    // The key name map is tied to the class through these hooks, not to the lifetime of one
    // manager.
    RegisterNativeClass<InputManager, GlobalManager>(
        ClassName, {.initialise = &KeyNameMap::Create, .cleanup = &KeyNameMap::Destroy});
}

InputManager* InputManager::Get() { return static_cast<InputManager*>(GetGlobalManager(Slot)); }

InputManager::InputManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode)
{
    // AddDefaultAxes only appends; the list is still empty here, whereas Reset has to clear it
    // first.
    AddDefaultAxes();
    heldKeys.Resize(KeyCodeCount, false);
    pressedKeys.Resize(KeyCodeCount, false);
    releasedKeys.Resize(KeyCodeCount, false);
    joystickAxes.assign(JoystickRowCount, JoystickRow(JoystickAxisCount, 0.0f));
}

void InputManager::Reset()
{
    axes.clear();
    auxiliaryText.clear();
    AddDefaultAxes();
}

void InputManager::WillDestroy()
{
    // The slot would otherwise keep a pointer to freed storage.
    GlobalManagerTable::RemoveManager(this);
}

// ---- Feeding ------------------------------------------------------------------------------

void InputManager::SetKeyState(KeyCode code, bool down)
{
    // The test comes before the cast, since a negative code would turn into a huge unsigned index.
    if (code < 0 || code >= KeyCodeCount)
        return;
    const auto index = uint32_t(code);
    // The old held bit is read before it is overwritten, because only a change counts: a repeated
    // down report sets no new pressed bit. A key that goes down and up within one frame ends with
    // held clear but both pressed and released set.
    const bool held = heldKeys[index];
    if (down && !held)
        pressedKeys.BitAt(index) = true;
    else if (!down && held)
        releasedKeys.BitAt(index) = true;
    heldKeys.BitAt(index) = down;
}

void InputManager::SetJoystickAxis(int32_t row, int32_t axis, float value)
{
    if (row < 0 || size_t(row) >= joystickAxes.size() || axis < 0 || size_t(axis) >= joystickAxes[size_t(row)].size())
        return;
    // A value stored in row 0 lasts only until the next Update, which rebuilds that row from the
    // others.
    joystickAxes[size_t(row)][size_t(axis)] = value;
}

float InputManager::GetJoystickAxis(int32_t row, int32_t axis) const
{
    if (row < 0 || size_t(row) >= joystickAxes.size() || axis < 0 || size_t(axis) >= joystickAxes[size_t(row)].size())
        return 0.0f;
    return joystickAxes[size_t(row)][size_t(axis)];
}

// ---- Queries --------------------------------------------------------------------------------

namespace {

// Calls visit for every axis named axisName, in array order.
template <class Axes, class Visit>
void ForEachNamed(const Axes& axes, const char* axisName, Visit visit)
{
    // A null name is looked up as the empty string. The hash is computed once here and handed to
    // each axis together with the text.
    const char* text = axisName != nullptr ? axisName : "";
    const uint32_t hash = HashStringFNV1a(text);
    const std::string_view name(text);
    for (const InputAxis& axis : axes) {
        if (axis.NameMatches(hash, name))
            visit(axis);
    }
}

template <class Axes, class Read>
float LargestMagnitude(const Axes& axes, const char* axisName, Read read)
{
    float best = 0.0f;
    ForEachNamed(axes, axisName, [&](const InputAxis& axis) {
        const float value = read(axis);
        // The sign survives the comparison: 0.3 and -0.7 give -0.7, while 0.5 followed by -0.5
        // stays 0.5.
        if (std::fabs(value) > std::fabs(best))
            best = value;
    });
    return best;
}

bool AnyKeyIn(const InputAxis& axis, const DynamicBitArray& bits)
{
    for (const KeyCode code : {axis.positiveKey, axis.negativeKey, axis.altPositiveKey, axis.altNegativeKey}) {
        if (bits[uint32_t(code)])
            return true;
    }
    return false;
}

}  // namespace

float InputManager::GetAxis(const char* axisName) const
{
    return LargestMagnitude(axes, axisName, [](const InputAxis& axis) { return axis.value; });
}

float InputManager::GetAxisRaw(const char* axisName) const
{
    return LargestMagnitude(axes, axisName, [](const InputAxis& axis) { return axis.GetRawValue(); });
}

bool InputManager::GetButton(const char* axisName) const
{
    bool found = false;
    ForEachNamed(axes, axisName, [&](const InputAxis& axis) {
        // The pressed set is tested as well, so a key tapped and let go within one frame still
        // counts as held for that frame.
        found = found || AnyKeyIn(axis, heldKeys) || AnyKeyIn(axis, pressedKeys);
    });
    return found;
}

bool InputManager::GetButtonDown(const char* axisName) const
{
    bool found = false;
    ForEachNamed(axes, axisName, [&](const InputAxis& axis) {
        // Unlike GetButton, this skips axes of other kinds, even when one of their keys was
        // pressed.
        found = found || (axis.kind == AxisKind::KeyOrButton && AnyKeyIn(axis, pressedKeys));
    });
    return found;
}

bool InputManager::GetButtonUp(const char* axisName) const
{
    bool found = false;
    ForEachNamed(axes, axisName, [&](const InputAxis& axis) {
        found = found || (axis.kind == AxisKind::KeyOrButton && AnyKeyIn(axis, releasedKeys));
    });
    return found;
}

// Includes the pressed set for the same reason as GetButton: a tap shorter than a frame has
// already left the held set.
bool InputManager::IsAnyKeyHeld() const { return AnyBitSet(heldKeys) || AnyBitSet(pressedKeys); }

bool InputManager::IsAnyKeyPressed() const { return AnyBitSet(pressedKeys); }

bool InputManager::FindPressedKey(KeyCode* out) const
{
    for (KeyCode code = 0; code < KeyCodeCount; ++code) {
        // The jump happens inside the iteration, so the first code after the gap is itself tested:
        // after 329 comes 350.
        if (code == UnreportedKeysFirst)
            code = UnreportedKeysEnd;
        if (pressedKeys[uint32_t(code)]) {
            if (out != nullptr)
                *out = code;
            return true;
        }
    }
    return false;
}

// ---- Frame ----------------------------------------------------------------------------------

void InputManager::CombineJoystickRows()
{
    if (joystickAxes.empty())
        return;
    JoystickRow& combined = joystickAxes[0];
    // Row 0 must start from zero each frame; otherwise a stick that returned to rest would keep
    // its old larger value there.
    std::fill(combined.begin(), combined.end(), 0.0f);
    // Every row is its own allocation, so the rows never overlap; saying so lets the
    // select below run as a branch-free vector loop on every frame.
    float* __restrict target = combined.data();
    // Starts at 1 because row 0 is the target. With 0.5, -0.5 and -0.8 on one axis of rows 1 to 3,
    // the result goes 0.5, 0.5, -0.8.
    for (size_t row = 1; row < joystickAxes.size(); ++row) {
        const JoystickRow& values = joystickAxes[row];
        const float* __restrict source = values.data();
        const size_t count = std::min(values.size(), combined.size());
        // Strictly greater: of equal magnitudes the lower joystick stays.
        for (size_t axis = 0; axis < count; ++axis) {
            const float candidate = source[axis];
            const float current = target[axis];
            target[axis] = std::fabs(candidate) > std::fabs(current) ? candidate : current;
        }
    }
}

void InputManager::Update(double deltaTime)
{
    // Runs before the axes update, so that an axis reading row 0 through the manager gets this
    // frame's combined value.
    CombineJoystickRows();
    for (InputAxis& axis : axes)
        axis.Update(*this, deltaTime);
}

void InputManager::ClearFrameState()
{
    // The held set and the pointer position are left alone, as they carry over into the next
    // frame.
    ClearBits(pressedKeys);
    ClearBits(releasedKeys);
    mouseDelta = Vector2f();
    scrollDelta = Vector2f();
    typedText.clear();
}

void InputManager::ResetAll()
{
    for (InputAxis& axis : axes) {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    // Held keys are dropped without setting released bits, so no GetButtonUp follows from a reset.
    // If a key is reported down again afterwards, it counts as a new press.
    ClearBits(heldKeys);
    ClearBits(pressedKeys);
    ClearBits(releasedKeys);
    for (JoystickRow& row : joystickAxes)
        std::fill(row.begin(), row.end(), 0.0f);
    mouseDelta = Vector2f();
    scrollDelta = Vector2f();
}

// ---- Default axes ---------------------------------------------------------------------------

void InputManager::AddButtonAxis(const char* axisName, const char* positive, const char* altPositive)
{
    // The reference is valid only until the next emplace_back, which may move the whole array, so
    // each axis is finished before another is added.
    InputAxis& axis = axes.emplace_back();
    axis.SetName(axisName);
    axis.SetupButtonAxis(positive, altPositive);
}

void InputManager::AddDefaultAxes()
{
    {
        // Order matters to GetAxis, where the earlier axis wins a tie: the keyboard axes at 0 and
        // 1 come before the joystick axes of the same names at 9 and 10.
        InputAxis& axis = axes.emplace_back();
        axis.SetName(MoveXAxis);
        axis.SetupKeyAxis("right", "left", "d", "a");
    }
    {
        InputAxis& axis = axes.emplace_back();
        axis.SetName(MoveYAxis);
        axis.SetupKeyAxis("up", "down", "w", "s");
    }
    AddButtonAxis(Action1Axis, "left ctrl", "mouse 0");
    AddButtonAxis(Action2Axis, "left alt", "mouse 1");
    AddButtonAxis(Action3Axis, "left shift", "mouse 2");
    AddButtonAxis(JumpAxis, JumpKey, "");
    const char* pointerAxes[] = {PointerXAxis, PointerYAxis, ScrollAxis};
    for (int32_t index = 0; index < 3; ++index) {
        InputAxis& axis = axes.emplace_back();
        axis.SetName(pointerAxes[index]);
        // The position in the name array is also the mouse axis number: 0 for PointerX, 1 for
        // PointerY, 2 for ScrollWheel.
        axis.SetupMouseAxis(index);
    }
    for (int32_t index = 0; index < 2; ++index) {
        InputAxis& axis = axes.emplace_back();
        axis.SetName(index == 0 ? MoveXAxis : MoveYAxis);
        axis.SetupJoystickAxis(index);
        // Only the second joystick axis, the one named MoveY, is inverted.
        axis.invert = index == 1 ? 1 : 0;
    }
    const char* buttonAxes[] = {Action1Axis, Action2Axis, Action3Axis, JumpAxis};
    // Button 0 gets Action1 and button 3 gets Jump. The formatted name is a temporary that lives
    // until the call ends, so the pointer must not be kept beyond it.
    for (int32_t button = 0; button < 4; ++button)
        AddButtonAxis(buttonAxes[button], FormatJoystickButtonName(0, button).c_str(), "");
    AddVersion2Axes();
}

void InputManager::AddVersion2Axes()
{
    // A button axis takes two keys here, so the four submit keys need two axes of one name. Space
    // belongs to both Jump and Submit, and pressing it triggers both.
    AddButtonAxis(SubmitAxis, "return", FormatJoystickButtonName(0, 0).c_str());
    AddButtonAxis(SubmitAxis, "enter", JumpKey);
    AddButtonAxis(CancelAxis, "escape", FormatJoystickButtonName(0, 1).c_str());
}

void InputManager::RecomputeNameHashes()
{
    // Queries match on the hash as well as the text, so hashes have to be renewed after stored
    // axes are read in.
    for (InputAxis& axis : axes)
        axis.RecomputeNameHash();
}

void InputManager::AppendJoystickNames(CoreStringVector& out) const
{
    // Inserts at the end, so names already in out keep their places.
    out.insert(out.end(), joystickNames.begin(), joystickNames.end());
}
