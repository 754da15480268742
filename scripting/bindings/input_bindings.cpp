// Engine.Core.Input: keys, buttons, axes, text, pointer, switches, touches, joysticks and the
// sensors this platform does not have (fixed answers). Every call is static; without an input
// manager the queries answer nothing held and the setters do nothing.
#include <cstring>

#include "core/log/report.h"
#include "core/services/process_service_slots.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "runtime/input_manager.h"
#include "runtime/input_sensor_records.h"
#include "runtime/key_names.h"
#include "runtime/platform_input.h"
#include "runtime/touch_table.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// Inclusive upper bound for the codes ByCode accepts: 569 passes and 570 raises. Code 0 also
// passes the range check, but Test then answers false for it.
constexpr KeyCode LastKeyCode = 569;
// Inclusive as well, so scripts may ask for buttons 0 to 6, seven in all.
constexpr int32_t LastMouseButton = 6;
// The location service's status that would mean running; this platform's is always 0.
constexpr int32_t LocationServiceRunning = 2;
constexpr int32_t LocationServiceStatus = 0;

// Four 32-bit words, used here only as the out-argument type of GetExtraTouch, which raises before
// one could be filled.
struct ExtraTouchRecord {
    uint32_t words[4];
};
static_assert(sizeof(ExtraTouchRecord) == 16);
// GetLocationData assigns a whole SensorZeroWords through the script's pointer, so this size is
// the number of bytes written there. A change of the type has to stop the build rather than write
// a different amount.
static_assert(sizeof(SensorZeroWords) == 32);

// ===== Keys and buttons =====

enum class KeySet { HeldOrPressed, Pressed, Released };

// Common end of the code, button and name lookups. It neither raises nor checks a range: callers
// validate first, and a missing manager or code 0 simply reads as not held, pressed or released.
bool Test(KeyCode code, KeySet set)
{
    const InputManager* input = InputManager::Get();
    if (input == nullptr || code == 0)
        return false;
    switch (set) {
    case KeySet::HeldOrPressed: return input->IsKeyHeld(code);
    case KeySet::Pressed: return input->IsKeyPressed(code);
    case KeySet::Released: return input->IsKeyReleased(code);
    }
    // Reached only by a KeySet value outside the three cases above.
    return false;
}

// The range check comes before Test looks for the manager, so a bad code raises even when there is
// no input manager, while a good one then gives false.
bool ByCode(int32_t code, KeySet set)
{
    if (code < 0 || code > LastKeyCode)
        ScriptException::ThrowC("Invalid key code %d (0 to %d)", code, LastKeyCode);
    return Test(code, set);
}

// Mouse buttons are keys in the same code space: button 0 tests FirstMouseButtonKey itself and
// button 6 tests the key six codes above it. The range check keeps the sum inside that block of
// seven.
bool ByButton(int32_t button, KeySet set)
{
    if (button < 0 || button > LastMouseButton)
        ScriptException::ThrowC("Invalid mouse button %d (0 to %d)", button, LastMouseButton);
    return Test(FirstMouseButtonKey + button, set);
}

// Unlike the axis and named-button queries below, an unknown name raises here instead of reading
// as false. KeyNameToCode's 0 means no such key, so it must be caught before Test, which would
// turn it into a plain false.
bool ByName(ScriptStringArg name, KeySet set)
{
    // Going through c_str() ends the name at its first zero byte, so a script string with text
    // after such a byte is looked up by its head alone.
    const CoreString text(name.ToStdString().c_str());
    const KeyCode code = KeyNameToCode(std::string_view(text.data(), text.size()));
    if (code == 0)
        ScriptException::ThrowC("There is no input key named \"%s\"", text.c_str());
    return Test(code, set);
}

// These nine entries differ only in how the key is found and which KeySet is tested. The bool
// answer widens to 0 or 1 in the 32-bit result.
int32_t GetKeyByCode(int32_t code) { return ByCode(code, KeySet::HeldOrPressed); }
int32_t GetKeyDownByCode(int32_t code) { return ByCode(code, KeySet::Pressed); }
int32_t GetKeyUpByCode(int32_t code) { return ByCode(code, KeySet::Released); }
int32_t GetMouseButton(int32_t button) { return ByButton(button, KeySet::HeldOrPressed); }
int32_t GetMouseButtonDown(int32_t button) { return ByButton(button, KeySet::Pressed); }
int32_t GetMouseButtonUp(int32_t button) { return ByButton(button, KeySet::Released); }
int32_t GetKeyByName(ScriptStringArg name) { return ByName(name, KeySet::HeldOrPressed); }
int32_t GetKeyDownByName(ScriptStringArg name) { return ByName(name, KeySet::Pressed); }
int32_t GetKeyUpByName(ScriptStringArg name) { return ByName(name, KeySet::Released); }

int32_t GetAnyKey()
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->IsAnyKeyHeld();
}

int32_t GetAnyKeyDown()
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->IsAnyKeyPressed();
}

// ===== Axes and named buttons (an unknown name gives 0 or false) =====

CoreString NameText(ScriptStringArg name) { return CoreString(name.ToStdString().c_str()); }

float GetAxis(ScriptStringArg name)
{
    const InputManager* input = InputManager::Get();
    // The temporary from NameText lives until the end of the full expression, so its c_str() stays
    // valid for the whole GetAxis call. The name is converted only when a manager exists.
    return input != nullptr ? input->GetAxis(NameText(name).c_str()) : 0.0f;
}

float GetAxisRaw(ScriptStringArg name)
{
    const InputManager* input = InputManager::Get();
    return input != nullptr ? input->GetAxisRaw(NameText(name).c_str()) : 0.0f;
}

int32_t GetButton(ScriptStringArg name)
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->GetButton(NameText(name).c_str());
}

int32_t GetButtonDown(ScriptStringArg name)
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->GetButtonDown(NameText(name).c_str());
}

int32_t GetButtonUp(ScriptStringArg name)
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->GetButtonUp(NameText(name).c_str());
}

// ===== Text, pointer and switches =====

ScriptStringPtr NewString(const CoreString& text)
{
    // The length is passed along, so the text is not measured by looking for a terminator.
    return ScriptString::NewFromUtf8Len(text.data(), static_cast<int32_t>(text.size()));
}

ScriptStringPtr GetInputText()
{
    const InputManager* input = InputManager::Get();
    // Without a manager the script receives an empty string made from an empty CoreString, not a
    // null reference.
    return NewString(input != nullptr ? input->typedText : CoreString());
}

ScriptStringPtr GetCompositionText()
{
    const InputManager* input = InputManager::Get();
    return NewString(input != nullptr ? input->auxiliaryText : CoreString());
}

void GetCompositionCursor(Vector2f* out)
{
    const InputManager* input = InputManager::Get();
    *out = input != nullptr ? input->platformPoint : Vector2f(0.0f, 0.0f);
}

// Writes the same platformPoint that GetCompositionCursor reads; without a manager the value is
// dropped and the getter keeps answering (0, 0).
void SetCompositionCursor(const Vector2f* value)
{
    if (InputManager* input = InputManager::Get())
        input->platformPoint = *value;
}

// The pointer position is two-dimensional; z is filled with 0 in both branches.
void GetMousePosition(Vector3f* out)
{
    const InputManager* input = InputManager::Get();
    *out = input != nullptr ? Vector3f(input->mousePosition.x, input->mousePosition.y, 0.0f)
                            : Vector3f(0.0f, 0.0f, 0.0f);
}

// Despite the entry's name, the value handed out is the manager's scrollDelta.
void GetFrameDelta(Vector2f* out)
{
    const InputManager* input = InputManager::Get();
    *out = input != nullptr ? input->scrollDelta : Vector2f(0.0f, 0.0f);
}

int32_t GetSwitchA()
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->platformFlagA != 0;
}

void SetSwitchA(int32_t value)
{
    if (InputManager* input = InputManager::Get())
        input->platformFlagA = Binding::ToBool(value) ? 1 : 0;
}

// The letters of the switches and fields do not line up: SwitchC is platformFlagB, while SwitchB
// further down reads platformStatus. The getter and setter of one switch must keep using the same
// field.
int32_t GetSwitchC()
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->platformFlagB != 0;
}

void SetSwitchC(int32_t value)
{
    if (InputManager* input = InputManager::Get())
        input->platformFlagB = Binding::ToBool(value) ? 1 : 0;
}

int32_t GetCompositionMode()
{
    const InputManager* input = InputManager::Get();
    return input != nullptr ? input->platformMode : 0;
}

// The mode is stored as given and GetCompositionMode returns it unchanged. A result of 0 there can
// mean either a stored 0 or no manager.
void SetCompositionMode(int32_t mode)
{
    if (InputManager* input = InputManager::Get())
        input->platformMode = mode;
}

// Read-only for scripts: no entry in this table sets platformStatus.
int32_t GetSwitchB()
{
    const InputManager* input = InputManager::Get();
    return input != nullptr && input->platformStatus != 0;
}

// ===== Touches and joysticks =====

int32_t GetTouchCount() { return PlatformInput::GetTouchCount(); }

// Valid indices run from 0 to count - 1: with two touches, 0 and 1 are read and 2 raises. With no
// touches every index raises.
void GetTouch(int32_t index, ScriptTouch* out)
{
    const int32_t count = PlatformInput::GetTouchCount();
    if (index < 0 || index >= count)
        ScriptException::ThrowC("Touch index %d is out of bounds (%d touches)", index, count);
    // Filled locally and copied out last, so the script's record is left untouched when either
    // raise happens.
    ScriptTouch touch{};
    if (!PlatformInput::GetTouch(index, touch))
        ScriptException::ThrowViaCore("Reading touch %d failed", index);
    *out = touch;
}

// Names from the platform slot come first and the manager's are appended after them, so swapping
// the two steps would move names to other array positions. Either source may be absent; the list
// then holds just what the other added.
ScriptArrayPtr GetJoystickNames()
{
    CoreStringVector names;
    const JoystickPlatformSlots& joysticks = GetJoystickPlatformSlots();
    if (joysticks.PlatformJoystickNames != nullptr)
        joysticks.PlatformJoystickNames(names);
    if (const InputManager* input = InputManager::Get())
        input->AppendJoystickNames(names);
    return Binding::StringVectorToArray(names);
}

// These four and the setting below go straight to PlatformInput, with no look at the input manager
// here.
int32_t PlatformQueryA() { return PlatformInput::QueryA(); }
int32_t PlatformQueryB() { return PlatformInput::QueryB(); }
int32_t PlatformQueryC() { return PlatformInput::QueryC(); }
int32_t PlatformQueryD() { return PlatformInput::QueryD(); }
void PlatformSetting(int32_t value) { PlatformInput::SetSetting(Binding::ToBool(value)); }

// ===== Sensors and features this platform does not have =====

void GetAcceleration(Vector3f* out) { *out = InputSensorRecords::ZeroVector(); }
// The sample index is ignored: any value gives the zero vector, and none raises.
void GetAccelerationSample(int32_t, Vector3f* out) { *out = InputSensorRecords::ZeroVector(); }
void GetAttitude(int32_t, Quaternionf* out) { *out = InputSensorRecords::Rotation(); }
int32_t GetSensorEnabled() { return Binding::ReturnFalse(); }
float GetSensorRate() { return 0.0f; }
float GetSensorValue0() { return InputSensorRecords::Reading().values[0]; }
float GetSensorValue1() { return InputSensorRecords::Reading().values[1]; }
float GetSensorValue2() { return InputSensorRecords::Reading().values[2]; }
void GetSensorVector(Vector3f* out) { *out = InputSensorRecords::Reading().reference; }
double GetSensorTimestamp() { return InputSensorRecords::Reading().timestamp; }

void GetLocationData(SensorZeroWords* out)
{
    // Both sides are constants, 0 against 2, so the condition holds on every call and each call
    // logs the message before the zero record is written.
    if (LocationServiceStatus != LocationServiceRunning)
        LogInfo("The location service is not running; the location is all zero");
    *out = InputSensorRecords::ZeroWords();
}

int32_t GetExtraTouchCount() { return 0; }

// Agrees with GetExtraTouchCount, whose answer is 0: no index can be in bounds, so every call
// raises and the out-record is never written.
void GetExtraTouch(int32_t index, ExtraTouchRecord*)
{
    ScriptException::ThrowC("Touch index %d is out of bounds (0 touches)", index);
}

// Bound so that scripts can make these calls without an error; the arguments are discarded. The
// parameter lists still matter, as BindNativeCall takes the function itself.
void IgnoredSetterA(int32_t, int32_t) {}
void IgnoredSetterB(int32_t, int32_t) {}
void IgnoredSetterC(float, float) {}
void IgnoredSetterD(int32_t, int32_t) {}
void IgnoredSetterE(int32_t) {}

// The function's name is also turned into the text of the bound name: INPUT_CALL(GetAxis) binds
// "Engine.Core.Input::GetAxis". Renaming a function here therefore renames the entry scripts must
// ask for.
#define INPUT_CALL(function) BindNativeCall<&function>("Engine.Core.Input::" #function)

// A function is offered to scripts only if it is listed here, and new entries belong before
// EndMark, which closes the table.
const NativeCallBinding Calls[] = {
    INPUT_CALL(GetKeyByCode),
    INPUT_CALL(GetKeyDownByCode),
    INPUT_CALL(GetKeyUpByCode),
    INPUT_CALL(GetMouseButton),
    INPUT_CALL(GetMouseButtonDown),
    INPUT_CALL(GetMouseButtonUp),
    INPUT_CALL(GetKeyByName),
    INPUT_CALL(GetKeyDownByName),
    INPUT_CALL(GetKeyUpByName),
    INPUT_CALL(GetAnyKey),
    INPUT_CALL(GetAnyKeyDown),
    INPUT_CALL(GetAxis),
    INPUT_CALL(GetAxisRaw),
    INPUT_CALL(GetButton),
    INPUT_CALL(GetButtonDown),
    INPUT_CALL(GetButtonUp),
    INPUT_CALL(GetInputText),
    INPUT_CALL(GetCompositionText),
    INPUT_CALL(GetCompositionCursor),
    INPUT_CALL(SetCompositionCursor),
    INPUT_CALL(GetMousePosition),
    INPUT_CALL(GetFrameDelta),
    INPUT_CALL(GetSwitchA),
    INPUT_CALL(SetSwitchA),
    INPUT_CALL(GetSwitchC),
    INPUT_CALL(SetSwitchC),
    INPUT_CALL(GetCompositionMode),
    INPUT_CALL(SetCompositionMode),
    INPUT_CALL(GetSwitchB),
    INPUT_CALL(GetTouchCount),
    INPUT_CALL(GetTouch),
    INPUT_CALL(GetJoystickNames),
    INPUT_CALL(PlatformQueryA),
    INPUT_CALL(PlatformQueryB),
    INPUT_CALL(PlatformQueryC),
    INPUT_CALL(PlatformQueryD),
    INPUT_CALL(PlatformSetting),
    INPUT_CALL(GetAcceleration),
    INPUT_CALL(GetAccelerationSample),
    INPUT_CALL(GetAttitude),
    INPUT_CALL(GetSensorEnabled),
    INPUT_CALL(GetSensorRate),
    INPUT_CALL(GetSensorValue0),
    INPUT_CALL(GetSensorValue1),
    INPUT_CALL(GetSensorValue2),
    INPUT_CALL(GetSensorVector),
    INPUT_CALL(GetSensorTimestamp),
    INPUT_CALL(GetLocationData),
    INPUT_CALL(GetExtraTouchCount),
    INPUT_CALL(GetExtraTouch),
    INPUT_CALL(IgnoredSetterA),
    INPUT_CALL(IgnoredSetterB),
    INPUT_CALL(IgnoredSetterC),
    INPUT_CALL(IgnoredSetterD),
    INPUT_CALL(IgnoredSetterE),
    NativeCallBinding::EndMark(),
};

#undef INPUT_CALL

}  // namespace

// Calls has static storage, so the table passed on stays in place for the life of the program.
void InputBindings::Register() { RegisterNativeCallTable(Calls); }
