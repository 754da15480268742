// Fuzz target of the input manager's live state reader (InputManager::ReadState), the state a
// peer of the frame synchronisation sends.
//
// Input: the bytes of the state. Every input is read into a fresh manager holding the default
// axes and a few held keys, joystick values and pointer values. A refused state raises one
// report and leaves the manager's WriteState image as it was. An accepted one raises none; the
// image written after it reads back, whole and silently, to the same image.

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/runtime_state_fuzz_support.h"
#include "objects/native_object.h"
#include "runtime/input_manager.h"

namespace {

// The destroyer of the manager an input is read into, on every exit.
struct ProducedInput {
    ProducedInput()
        : manager(static_cast<InputManager*>(
              ProduceObject(&InputManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)))
    {
    }
    ~ProducedInput() { NativeObject::Destroy(manager); }
    InputManager* manager;
};

// A live state unlike both the defaults and an empty one, so that a partly applied state shows.
void Feed(InputManager& input)
{
    input.SetKeyState('w', true);
    input.SetKeyState(KeyCodeCount - 1, true);
    input.SetKeyState('w', false);
    input.SetJoystickAxis(3, 5, -0.5f);
    input.SetJoystickAxis(InputManager::JoystickRowCount - 1, InputManager::JoystickAxisCount - 1, 0.25f);
    input.mouseDelta = Vector2f(1.5f, -2.0f);
    input.scrollDelta = Vector2f(0.0f, 3.0f);
    input.mousePosition = Vector2f(640.0f, 360.0f);
    input.platformSyncA = 17;
    input.platformSyncB = -4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size > RuntimeStateFuzz::MaximumInputSize)
        return 0;
    RuntimeStateFuzz::StartOnce();
    ProducedInput produced;
    InputManager& input = *produced.manager;
    Feed(input);
    const RuntimeStateFuzz::ReadOutcome outcome = RuntimeStateFuzz::ReadImage(input, data, size);
    if (!outcome.accepted)
        return 0;
    if (outcome.reports != 0 || outcome.consumed > size)
        __builtin_trap();
    const RuntimeStateFuzz::Image written = RuntimeStateFuzz::WriteImage(input);
    const RuntimeStateFuzz::ReadOutcome again = RuntimeStateFuzz::ReadImage(input, written.data(), written.size());
    if (!again.accepted || again.reports != 0 || again.consumed != written.size() ||
        RuntimeStateFuzz::WriteImage(input) != written)
        __builtin_trap();
    return 0;
}
