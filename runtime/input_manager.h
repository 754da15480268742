#pragma once
// InputManager (persistent id 13, base GlobalManager, global manager slot 1): turns raw device
// state into named, smoothed input axes and answers the input queries of scripts and engine
// code.
//
// What it owns: the configured axes (loaded from the global managers file, else the default
// table of AddDefaultAxes); three key sets of 570 bits under LabelCoreRecords (held; pressed during
// this frame; released during this frame), indexed by KeyCode; the pointer values; a joystick
// table of 12 rows of 28 values (row 0 the combined values, rows 1 to 11 joysticks 1 to 11);
// the text typed this frame and a second text; the platform layer's script-visible settings;
// and the engine's two quit flags, which every writer sets or clears together.
//
// Feeding: the platform layer calls SetKeyState and SetJoystickAxis and writes the pointer
// and text fields directly. Per frame: Update (while the frame is active), then
// ClearFrameState near the end of the frame; ResetAll when the input-reset flag rises.
//
// Threads and locks: none. Feeding, the frame hooks, the script calls and the frame
// synchronisation all run on the main thread.
//
// Serialized form (class version 2): the axes, as a u32 count and then each axis
// (runtime/input_axis.h). A count that cannot fit in the bytes that remain is reported and
// fails the read with the axes unchanged; the stored axes replace the ones there are. By
// name, data of version 1 or lower gets the three axes version 2 added (AddVersion2Axes)
// after the stored ones. Every remap recomputes the axes' name hashes; the manager holds no
// object reference.
//
// Live state of frame synchronisation (WriteState / ReadState, machine byte order, field by
// field; runtime/input_state_snapshot.cpp): the axes, the joystick rows, the three key sets
// as 32-bit words, the six pointer floats and platformSyncA, platformSyncB. ReadState checks
// the whole state before it changes anything and refuses a state that fails with one report.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_bit_array.h"
#include "core/text/string_utilities.h"
#include "math/vector2.h"
#include "objects/manager_object.h"
#include "runtime/input_axis.h"
#include "runtime/key_names.h"

class StreamReadTransfer;
class StreamWriteTransfer;

class InputManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 13;
    static constexpr int32_t Slot = 1;
    static constexpr int32_t ClassVersion = 2;
    static constexpr const char* ClassName = "InputManager";
    static constexpr const char* AxesField = "axes";
    static constexpr int32_t JoystickRowCount = 12;
    static constexpr int32_t JoystickAxisCount = 28;
    // FindPressedKey never reports the codes [first, end) of the any-joystick buttons.
    static constexpr KeyCode UnreportedKeysFirst = FirstAnyJoystickButtonKey;
    static constexpr KeyCode UnreportedKeysEnd = FirstJoystickButtonKey;

    using AxisList = std::vector<InputAxis, StlAllocator<InputAxis, LabelCoreRecords>>;
    using JoystickRow = std::vector<float, StlAllocator<float, LabelCoreRecords>>;
    using JoystickTable = std::vector<JoystickRow, StlAllocator<JoystickRow, LabelCoreRecords>>;

    static inline TypeRecord typeRecord{};
    // Class id 13, base GlobalManager; Initialise KeyNameMap::Create, Cleanup
    // KeyNameMap::Destroy.
    static void RegisterClass();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    // The manager in global manager slot 1, or null.
    static InputManager* Get();

    InputManager(MemoryLabel label, CreateMode mode);

    // Back to the default axes; the auxiliary text is emptied, the other state stays.
    void Reset() override;
    // Leaves every global manager slot that holds the manager.
    void WillDestroy() override;

    // ---- Feeding -----------------------------------------------------------------------------
    // Codes outside 0 to 569 are ignored: the range is checked here, not left to the caller.
    // Going down sets the pressed bit, going up the released bit, each only on a change of the
    // held bit.
    void SetKeyState(KeyCode code, bool down);
    // Outside the table: nothing is stored / 0 is read.
    void SetJoystickAxis(int32_t row, int32_t axis, float value);
    float GetJoystickAxis(int32_t row, int32_t axis) const;
    bool GetInputResetFlag() const { return inputResetFlag != 0; }
    bool GetPlatformFlagA() const { return platformFlagA != 0; }

    // ---- Queries ---------------------------------------------------------------------------
    // Over every axis of the name: the value of largest magnitude (an equal magnitude does
    // not replace the earlier one); 0 without a match.
    float GetAxis(const char* axisName) const;
    float GetAxisRaw(const char* axisName) const;
    // Any axis of the name, of any kind, with one of its keys held or pressed.
    bool GetButton(const char* axisName) const;
    // Any KeyOrButton axis of the name with one of its keys pressed / released this frame.
    bool GetButtonDown(const char* axisName) const;
    bool GetButtonUp(const char* axisName) const;
    bool IsAnyKeyHeld() const;
    bool IsAnyKeyPressed() const;
    // Appends the manager's own joystick names (after the platform's, for scripts).
    void AppendJoystickNames(CoreStringVector& out) const;
    // The lowest pressed code within 0 to 329, else within 350 to 569.
    bool FindPressedKey(KeyCode* out) const;
    // Per-key state: held counts a key held or pressed this frame. False outside the sets.
    bool IsKeyHeld(KeyCode code) const { return heldKeys[uint32_t(code)] || pressedKeys[uint32_t(code)]; }
    bool IsKeyPressed(KeyCode code) const { return pressedKeys[uint32_t(code)]; }
    bool IsKeyReleased(KeyCode code) const { return releasedKeys[uint32_t(code)]; }

    // ---- Frame ------------------------------------------------------------------------------
    // Combines the joystick rows into row 0, then updates every axis in order over a frame of
    // deltaTime seconds (the time manager's current delta).
    void Update(double deltaTime);
    // Clears the pressed and released sets, the pointer and scroll deltas and the typed text.
    void ClearFrameState();
    // Zeroes every axis's values, all three key sets, the joystick table and both deltas.
    void ResetAll();

    // Appends the default axes 0 to 14, then AddVersion2Axes (15 to 17).
    void AddDefaultAxes();
    void AddVersion2Axes();

    // ---- Live state ---------------------------------------------------------------------------
    // The most axes a peer's state may carry.
    static constexpr uint32_t MaximumStateAxisCount = 1024;
    void WriteState(StreamWriteTransfer& writer) const;
    // False, with one report and the state unchanged, for a state that fails its checks.
    bool ReadState(StreamReadTransfer& reader);

    // ---- Stored fields -----------------------------------------------------------------------
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Version(ClassVersion);
        visitor.RecordArray(AxesField, axes, AxesWhat);
    }
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(LastVersionWithoutVersion2Axes))
            AddVersion2Axes();
    }
    void AfterEveryRemap() { RecomputeNameHashes(); }

    // ---- Fields, in declaration order ------------------------------------------------------
    AxisList axes;
    DynamicBitArray heldKeys{LabelCoreRecords};
    DynamicBitArray pressedKeys{LabelCoreRecords};
    DynamicBitArray releasedKeys{LabelCoreRecords};
    Vector2f mouseDelta;
    Vector2f scrollDelta;
    Vector2f mousePosition;
    JoystickTable joystickAxes;
    CoreString typedText;
    CoreString auxiliaryText;
    Vector2f platformPoint;
    uint8_t inputResetFlag = 0;
    uint8_t platformFlagA = 1;
    int32_t platformMode = 0;
    uint8_t platformStatus = 0;
    int32_t platformSyncA = 0;
    int32_t platformSyncB = 0;
    uint8_t isQuitting = 0;
    uint8_t quitPending = 0;
    uint8_t platformFlagB = 1;
    // Set by scripts; the GUI clears it before each display's repaint.
    uint8_t guiFlag = 0;
    // Joystick names the engine knows beyond the platform's (virtual devices); not stored.
    CoreStringVector joystickNames;

private:
    static constexpr int32_t LastVersionWithoutVersion2Axes = 1;
    // How the reports name the axes.
    static constexpr const char* AxesWhat = "the input axes";

    void RecomputeNameHashes();
    void AddButtonAxis(const char* axisName, const char* positive, const char* altPositive);
    void CombineJoystickRows();
};
