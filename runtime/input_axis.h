#pragma once
// InputAxis: one configured input axis of the input manager. An axis has a name that queries
// use (several axes may share one, and every axis of the name takes part in a query), a kind
// and the source it reads: up to four keys (KeyOrButton), a pointer delta (MouseMovement) or
// a value of the joystick table (JoystickAxis). InputAxis::Update turns that source into the
// smoothed `value` and the unsmoothed `rawValue` once per frame.
//
// Stored form (class version 3): the name and the two labels as strings, the four keys as key
// names (negativeKey, positiveKey, altNegativeKey, altPositiveKey), each string aligned to 4;
// gravity, deadZone and sensitivity as f32; snap and invert as bytes, aligned; kind,
// axisIndex and joystickIndex as i32. `value` and `rawValue` are not stored. Key codes travel
// as key names: writing names each code with KeyCodeToName, reading maps the name through
// KeyNameMap (an empty or unknown name gives 0). By name, a key changes only when the field
// holding its name was found, and every other absent field keeps its value. Every read
// recomputes `nameHash` (AfterFieldsRead).

#include <cstdint>
#include <string_view>

#include "core/containers/core_string.h"
#include "core/transfer/field_list.h"
#include "runtime/key_names.h"

class InputManager;

enum class AxisKind : int32_t {
    KeyOrButton = 0,
    MouseMovement = 1,
    JoystickAxis = 2,
};

class InputAxis {
public:
    // ---- Tuning constants ----------------------------------------------------------------
    // Bounds of key and joystick axis values; the raw values of a key axis's two directions.
    static constexpr float AxisValueMax = 1.0f;
    static constexpr float AxisValueMin = -1.0f;
    static constexpr double AxisValueMinDouble = -1.0;
    // A joystick value above it takes the positive dead-zone branch.
    static constexpr float AxisSignSplit = 0.0f;
    // Outside the dead zone, t runs from 0 at the dead zone's edge to 1 at full scale and the
    // value from DeadZoneBase to full scale.
    static constexpr double DeadZoneFullScale = 1.0;
    static constexpr double DeadZoneBase = 0.0;
    // Units per second.
    static constexpr float KeyAxisRate = 3.0f;
    static constexpr float ButtonAxisRate = 1000.0f;
    static constexpr float MouseAxisSensitivity = 0.1f;
    static constexpr float DefaultDeadZone = 0.001f;
    static constexpr float JoystickDeadZone = 0.2f;

    // The suffixes GetDirectionLabel appends.
    static constexpr const char* NegativeSuffix = " (negative)";
    static constexpr const char* PositiveSuffix = " (positive)";

    static constexpr int32_t ClassVersion = 3;
    static constexpr int32_t Version = ClassVersion;
    static constexpr const char* TypeName = "InputAxis";
    // Stream bytes of the smallest axis: seven empty strings, three floats, two bytes and their
    // padding, three integers.
    static constexpr uint32_t MinimumStreamSize = 7 * 4 + 3 * 4 + 4 + 3 * 4;

    InputAxis();
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;
    virtual ~InputAxis() = default;

    // Advances the axis by one frame of deltaTime seconds, reading its source from input.
    virtual void Update(const InputManager& input, double deltaTime);

    // `rawValue` for a KeyOrButton axis, `value` for the other kinds.
    float GetRawValue() const;
    // The label of one direction, built from the labels and the name (see the .cpp).
    CoreString GetDirectionLabel(bool negative) const;

    void SetName(std::string_view text);
    void RecomputeNameHash();
    // Matching by the hash first, then the length, then the bytes.
    bool NameMatches(uint32_t hash, std::string_view text) const
    {
        return nameHash == hash && name.size() == text.size() && std::string_view(name) == text;
    }

    // ---- Set-up of the default axes (keys given by name) -----------------------------------
    void SetupKeyAxis(const char* positive, const char* negative, const char* altPositive, const char* altNegative);
    void SetupButtonAxis(const char* positive, const char* altPositive);
    void SetupMouseAxis(int32_t index);
    void SetupJoystickAxis(int32_t index);

    // ---- Stored fields -------------------------------------------------------------------
    static constexpr const char* NameField = "name";
    static constexpr const char* PositiveLabelField = "positiveLabel";
    static constexpr const char* NegativeLabelField = "negativeLabel";
    static constexpr const char* NegativeKeyField = "negativeKey";
    static constexpr const char* PositiveKeyField = "positiveKey";
    static constexpr const char* AltNegativeKeyField = "altNegativeKey";
    static constexpr const char* AltPositiveKeyField = "altPositiveKey";
    static constexpr const char* GravityField = "gravity";
    static constexpr const char* DeadZoneField = "deadZone";
    static constexpr const char* SensitivityField = "sensitivity";
    static constexpr const char* SnapField = "snap";
    static constexpr const char* InvertField = "invert";
    static constexpr const char* KindField = "kind";
    static constexpr const char* AxisIndexField = "axisIndex";
    static constexpr const char* JoystickIndexField = "joystickIndex";

    // A key code stored as its key name.
    struct KeyNames {
        static CoreString ToName(KeyCode code) { return KeyCodeToName(code); }
        static KeyCode FromName(std::string_view text) { return KeyNameToCode(text); }
    };

    // The texts are read by name character by character, the form they were stored in.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.String(NameField, name, 0, FieldList::StringByName::ByCharacter);
        visitor.String(PositiveLabelField, positiveLabel, 0, FieldList::StringByName::ByCharacter);
        visitor.String(NegativeLabelField, negativeLabel, 0, FieldList::StringByName::ByCharacter);
        visitor.Named(NegativeKeyField, negativeKey, KeyNames{});
        visitor.Named(PositiveKeyField, positiveKey, KeyNames{});
        visitor.Named(AltNegativeKeyField, altNegativeKey, KeyNames{});
        visitor.Named(AltPositiveKeyField, altPositiveKey, KeyNames{});
        visitor.Float(GravityField, gravity);
        visitor.Float(DeadZoneField, deadZone);
        visitor.Float(SensitivityField, sensitivity);
        visitor.Bool(SnapField, snap);
        visitor.Bool(InvertField, invert);
        visitor.Align();
        visitor.Enum(KindField, kind);
        visitor.Int32(AxisIndexField, axisIndex);
        visitor.Int32(JoystickIndexField, joystickIndex);
    }
    // After both stream reads and the read by name: the axis is a polymorphic record, whose
    // AfterRead the visitors leave alone.
    void AfterFieldsRead() { RecomputeNameHash(); }

    CoreString name;
    uint32_t nameHash;
    CoreString positiveLabel;
    CoreString negativeLabel;
    KeyCode positiveKey = 0;
    KeyCode negativeKey = 0;
    KeyCode altPositiveKey = 0;
    KeyCode altNegativeKey = 0;
    int32_t joystickIndex = 0;
    AxisKind kind = AxisKind::KeyOrButton;
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axisIndex = 0;
    float gravity = 0.0f;  // per second
    float deadZone = DefaultDeadZone;
    float sensitivity = MouseAxisSensitivity;  // per second for key axes, a scale otherwise
    uint8_t snap = 0;
    uint8_t invert = 0;

private:
    void UpdateJoystick(const InputManager& input);
    void UpdateMouse(const InputManager& input);
    void UpdateKeys(const InputManager& input, double deltaTime);
};
