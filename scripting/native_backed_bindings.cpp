/*
 * Connects script-visible call names to functions that work on native curve, gradient and inset
 * records. CreateRecord and DestroyRecord manage a record's life and share one live counter, while
 * the other calls first turn the managed receiver into its record through CurveOf or RecordOf.
 * Gradient keys cross the boundary by value: setters load managed arrays into stack buffers,
 * getters convert the packed byte form to floats and copy it out. Bad arguments mostly raise
 * script exceptions, but LoadKeys reports some of them and leaves the gradient as it was.
 */
#include "scripting/native_backed_bindings.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/edge_insets.h"
#include "platform/script_runtime/script_native_call.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_api.h"
#include "scripting/script_convert_native_backed.h"

namespace {

// The script structs passed by reference or in arrays have the engine's layouts.
static_assert(sizeof(Keyframe) == 16, "Engine.Core.Keyframe is four floats");
// Four colour floats and one time make 20 bytes. StoreKey and LoadKeys copy whole structs with
// memcpy, so a field added on one side only would misplace the data.
static_assert(sizeof(GradientColorKey) == 20, "Engine.Core.GradientColorKey is a colour and a time");
static_assert(sizeof(GradientAlphaKey) == 8, "Engine.Core.GradientAlphaKey is an alpha and a time");

// Atomic because script threads count up while the finaliser thread counts down.
std::atomic<int32_t> liveRecords{0};

template <class R>
void* CreateRecord()
{
    // A failed allocation is returned as null and not counted, which matches DestroyRecord
    // ignoring null: the count moves only for records that exist.
    R* record = NewLabelled<R>(NativeBackedBindings::RecordLabel);
    if (record != nullptr)
        liveRecords.fetch_add(1);
    return record;
}

template <class R>
void DestroyRecord(void* record)
{
    if (record == nullptr)
        return;
    // The void pointer carries no type, so R and the label must be the ones CreateRecord used;
    // each class therefore binds its create and destroy calls with the same R.
    DeleteLabelled(static_cast<R*>(record), NativeBackedBindings::RecordLabel);
    liveRecords.fetch_sub(1);
}

template <class R>
R& RecordOf(ScriptObjectPtr self, const char* className)
{
    void* record = ScriptNativeBacked::RecordOf(self);
    // The dereference below relies on the raise not returning. The class name serves only the
    // message.
    if (record == nullptr)
        ScriptRaiseFormat(ScriptRaiseKind::NullReference, "The %s has no engine record", className);
    return *static_cast<R*>(record);
}

// ===== AnimationCurve =====

// The curve is a handle-style class: a missing record raises the fixed handle message.
AnimationCurve& CurveOf(ScriptObjectPtr self) { return HandleStyle::RecordOrThrow<AnimationCurve>(self); }

int32_t CurveAddKey(ScriptObjectPtr self, const Keyframe* key)
{
    return CurveOf(self).AddKey(*key);
}

int32_t CurveKeyCount(ScriptObjectPtr self)
{
    return static_cast<int32_t>(CurveOf(self).keys.Size());
}

// A negative index is refused before the receiver is looked at.
void CurveGetKey(ScriptObjectPtr self, int32_t index, Keyframe* key)
{
    Binding::ThrowIfNegative(index, "key index");
    const AnimationCurve& curve = CurveOf(self);
    // The count is also the first refused index: a curve of 3 keys accepts 0 to 2, and an empty
    // curve refuses every index.
    const int32_t count = static_cast<int32_t>(curve.keys.Size());
    if (index >= count)
        ScriptRaiseFormat(ScriptRaiseKind::OutOfRange, "Key %d is outside the curve's %d keys", index, count);
    *key = curve.keys[static_cast<uint32_t>(index)];
}

void CheckCurveEnd(int32_t end)
{
    if (end != 0 && end != 1)
        ScriptRaiseFormat(ScriptRaiseKind::InvalidArgument, "Curve end %d is neither 0 (before) nor 1 (after)", end);
}

int32_t CurveGetWrapMode(ScriptObjectPtr self, int32_t end)
{
    // The receiver is resolved before the end is checked, so an object without a record raises the
    // handle error even if the end is wrong too. CurveGetKey checks in the opposite order.
    const AnimationCurve& curve = CurveOf(self);
    CheckCurveEnd(end);
    return end == 0 ? curve.GetPreWrapMode() : curve.GetPostWrapMode();
}

void CurveSetWrapMode(ScriptObjectPtr self, int32_t end, int32_t mode)
{
    AnimationCurve& curve = CurveOf(self);
    CheckCurveEnd(end);
    if (end == 0)
        curve.SetPreWrapMode(mode);
    else
        curve.SetPostWrapMode(mode);
}

// ===== Gradient =====

constexpr const char* GradientClass = "Gradient";
// Maps a colour byte to a fraction: 0 gives 0, 51 gives about 0.2 and 255 gives about 1.
constexpr float ByteScale = 1.0f / 255.0f;
// The reciprocal of the gradient's constant of the same name. Multiplying by it turns a stored
// time into a fraction, and a stored time equal to that constant gives about 1.
constexpr float KeyTimeScale = 1.0f / static_cast<float>(Gradient::KeyTimeScale);

int32_t GradientKeyCount(const Gradient& gradient, int32_t kind)
{
    // Every kind other than 0 counts as alpha here, so a kind that comes from a script has to be
    // checked first, as GradientGetKeyCount does.
    const uint8_t count = kind == 0 ? gradient.colorKeyCount : gradient.alphaKeyCount;
    // The clamp keeps the copy loops within the maximum key count even if the stored count is
    // larger.
    return std::min<int32_t>(count, Gradient::MaximumKeyCount);
}

int32_t GradientGetKeyCount(ScriptObjectPtr self, int32_t kind)
{
    const Gradient& gradient = RecordOf<Gradient>(self, GradientClass);
    if (kind != 0 && kind != 1)
        ScriptRaiseFormat(ScriptRaiseKind::InvalidArgument, "Gradient key kind %d is neither 0 (colour) nor 1 (alpha)",
                          kind);
    return GradientKeyCount(gradient, kind);
}

// The array's element count, after checking that its elements are the struct the engine reads.
template <class Key>
uint32_t KeyArrayLength(ScriptArrayPtr keys, const char* parameterName)
{
    if (keys == nullptr)
        ScriptRaiseArgumentNull(parameterName);
    // The size has to match because elements are addressed in steps of sizeof(Key): colour key 2
    // is expected 40 bytes after key 0, and any other element size would put the copies at wrong
    // places.
    const int32_t elementSize = ScriptClass::ArrayClassElementSize(ScriptObject::Class(keys));
    if (elementSize != static_cast<int32_t>(sizeof(Key)))
        ScriptRaiseFormat(ScriptRaiseKind::InvalidArgument, "Gradient keys of %d bytes, the engine's are %u",
                          elementSize, static_cast<uint32_t>(sizeof(Key)));
    return ScriptArray::Length(keys);
}

template <class Key>
void StoreKey(ScriptArrayPtr keys, uint32_t index, const Key& key)
{
    // The key structs hold only floats and no object references, so a plain byte copy into the
    // managed array needs no write barrier.
    std::memcpy(ScriptArray::ElementAddress(keys, index, sizeof(Key)), &key, sizeof(Key));
}

void GradientCopyColorKeys(ScriptObjectPtr self, ScriptArrayPtr into)
{
    const Gradient& gradient = RecordOf<Gradient>(self, GradientClass);
    // The shorter side decides. With 3 colour keys, an array of 8 gets its first 3 elements
    // written and keeps the other 5, while an array of 2 receives only the first 2 keys. A null
    // array raises in KeyArrayLength.
    const uint32_t count =
        std::min(KeyArrayLength<GradientColorKey>(into, "into"), static_cast<uint32_t>(GradientKeyCount(gradient, 0)));
    for (uint32_t index = 0; index < count; ++index) {
        const ColorRGBA32 entry = gradient.key[index];
        GradientColorKey key;
        // Alpha is set to 1 because the entry's own alpha byte belongs to the alpha key of the
        // same index, an unrelated key with its own time.
        key.color = ColorRGBAf(entry.r * ByteScale, entry.g * ByteScale, entry.b * ByteScale, 1.0f);
        key.time = gradient.colorTime[index] * KeyTimeScale;
        StoreKey(into, index, key);
    }
}

void GradientCopyAlphaKeys(ScriptObjectPtr self, ScriptArrayPtr into)
{
    const Gradient& gradient = RecordOf<Gradient>(self, GradientClass);
    const uint32_t count =
        std::min(KeyArrayLength<GradientAlphaKey>(into, "into"), static_cast<uint32_t>(GradientKeyCount(gradient, 1)));
    for (uint32_t index = 0; index < count; ++index) {
        GradientAlphaKey key;
        // Alpha keys share the entries with the colour keys but use only the alpha byte, and take
        // their times from a separate array.
        key.alpha = gradient.key[index].a * ByteScale;
        key.time = gradient.alphaTime[index] * KeyTimeScale;
        StoreKey(into, index, key);
    }
}

// The element count of a key array the gradient can take, or -1 after an error report: a null
// array and one of more keys than the gradient holds are reported and change nothing, without an
// exception, so a setter reads its keys before it looks at its receiver.
template <class Key>
int32_t LoadKeys(ScriptArrayPtr keys, Key (&into)[Gradient::MaximumKeyCount], const char* kind)
{
    // Tested here first, so that null ends in a report; KeyArrayLength would raise an exception
    // for it. A wrong element size still raises from there.
    if (keys == nullptr) {
        Report(FormatString("The gradient's %s key array is null", kind).c_str(), 0, "", 0, ReportMode::Error, 0, 0,
               0);
        return -1;
    }
    const uint32_t count = KeyArrayLength<Key>(keys, "keys");
    // This must precede the copy, since the caller's buffer has exactly the maximum number of
    // slots. An empty array passes and yields 0.
    if (count > static_cast<uint32_t>(Gradient::MaximumKeyCount)) {
        Report(FormatString("A gradient holds at most %d %s keys; %u were given", Gradient::MaximumKeyCount, kind, count)
                   .c_str(),
               0, "", 0, ReportMode::Error, 0, 0, 0);
        return -1;
    }
    for (uint32_t index = 0; index < count; ++index)
        std::memcpy(&into[index], ScriptArray::ElementAddress(keys, index, sizeof(Key)), sizeof(Key));
    return static_cast<int32_t>(count);
}

void GradientSetColorKeys(ScriptObjectPtr self, ScriptArrayPtr keys)
{
    GradientColorKey loaded[Gradient::MaximumKeyCount];
    const int32_t count = LoadKeys(keys, loaded, "colour");
    // Only a negative count means failure; a count of 0 goes on to the gradient's setter.
    if (count < 0)
        return;
    RecordOf<Gradient>(self, GradientClass).SetColorKeys(loaded, count);
}

void GradientSetAlphaKeys(ScriptObjectPtr self, ScriptArrayPtr keys)
{
    GradientAlphaKey loaded[Gradient::MaximumKeyCount];
    const int32_t count = LoadKeys(keys, loaded, "alpha");
    if (count < 0)
        return;
    RecordOf<Gradient>(self, GradientClass).SetAlphaKeys(loaded, count);
}

// Both arrays are read before anything changes: the first that fails stops the call.
void GradientSetKeys(ScriptObjectPtr self, ScriptArrayPtr colorKeys, ScriptArrayPtr alphaKeys)
{
    // Stack buffers for both sets let the second array fail after the first was read without the
    // gradient having seen either.
    GradientColorKey colors[Gradient::MaximumKeyCount];
    GradientAlphaKey alphas[Gradient::MaximumKeyCount];
    const int32_t colorCount = LoadKeys(colorKeys, colors, "colour");
    if (colorCount < 0)
        return;
    const int32_t alphaCount = LoadKeys(alphaKeys, alphas, "alpha");
    if (alphaCount < 0)
        return;
    RecordOf<Gradient>(self, GradientClass).SetKeys(colors, colorCount, alphas, alphaCount);
}

int32_t GradientGetMode(ScriptObjectPtr self)
{
    return RecordOf<Gradient>(self, GradientClass).mode;
}

void GradientSetMode(ScriptObjectPtr self, int32_t mode)
{
    // The value is stored as given. GradientEvaluate blends for 0 and uses the fixed evaluation
    // for every other value.
    RecordOf<Gradient>(self, GradientClass).mode = mode;
}

// Times outside [0, 1] evaluate at the nearer end; a NaN is passed on as it is.
void GradientEvaluate(ScriptObjectPtr self, float time, ColorRGBAf* color)
{
    // A time of 1.7 becomes 1 and -0.3 becomes 0. NaN fails both comparisons, which is why it gets
    // through.
    if (time < 0.0f)
        time = 0.0f;
    else if (time > 1.0f)
        time = 1.0f;
    const Gradient& gradient = RecordOf<Gradient>(self, GradientClass);
    // The evaluators take four times at once, so the single time fills all four places and only
    // the first result is read.
    const float times[4] = {time, time, time, time};
    // Results arrive as bytes, so scripts see each channel in steps of 1/255 even between two
    // keys.
    ColorRGBA32 colors[4];
    if (gradient.mode == 0)
        gradient.EvaluateBlend4(colors, times);
    else
        gradient.EvaluateFixed4(colors, times);
    *color = ColorRGBAf(colors[0].r * ByteScale, colors[0].g * ByteScale, colors[0].b * ByteScale,
                        colors[0].a * ByteScale);
}

// ===== EdgeInsets =====

constexpr const char* EdgeInsetsClass = "EdgeInsets";

// Returning a reference lets the getter and the setter share one mapping from number to field. The
// default case has no return value and relies on the raise leaving the function.
int32_t& Side(EdgeInsets& insets, int32_t side)
{
    switch (side) {
        case 0: return insets.left;
        case 1: return insets.right;
        case 2: return insets.top;
        case 3: return insets.bottom;
        default:
            ScriptRaiseFormat(ScriptRaiseKind::OutOfRange, "Side %d is not one of left, right, top, bottom (0 to 3)",
                              side);
    }
}

int32_t EdgeInsetsGetSide(ScriptObjectPtr self, int32_t side)
{
    return Side(RecordOf<EdgeInsets>(self, EdgeInsetsClass), side);
}

void EdgeInsetsSetSide(ScriptObjectPtr self, int32_t side, int32_t value)
{
    // RecordOf runs before Side is entered, so a missing record is raised ahead of a bad side
    // number. The value itself is stored without a range check.
    Side(RecordOf<EdgeInsets>(self, EdgeInsetsClass), side) = value;
}

// ===== The table =====

const NativeCallBinding Calls[] = {
    BindNativeCall<&CreateRecord<AnimationCurve>>(NativeBackedBindings::CurveCreateName),
    BindNativeCall<&DestroyRecord<AnimationCurve>>(NativeBackedBindings::CurveDestroyName),
    BindNativeCall<&CurveAddKey>("Engine.Core.AnimationCurve::AddKeyNative"),
    BindNativeCall<&CurveKeyCount>("Engine.Core.AnimationCurve::GetKeyCount"),
    BindNativeCall<&CurveGetKey>("Engine.Core.AnimationCurve::GetKey"),
    BindNativeCall<&CurveGetWrapMode>("Engine.Core.AnimationCurve::GetWrapMode"),
    BindNativeCall<&CurveSetWrapMode>("Engine.Core.AnimationCurve::SetWrapMode"),
    BindNativeCall<&CreateRecord<Gradient>>(NativeBackedBindings::GradientCreateName),
    BindNativeCall<&DestroyRecord<Gradient>>(NativeBackedBindings::GradientDestroyName),
    BindNativeCall<&GradientGetKeyCount>("Engine.Core.Gradient::GetKeyCount"),
    BindNativeCall<&GradientCopyColorKeys>("Engine.Core.Gradient::CopyColorKeys"),
    BindNativeCall<&GradientCopyAlphaKeys>("Engine.Core.Gradient::CopyAlphaKeys"),
    BindNativeCall<&GradientSetColorKeys>("Engine.Core.Gradient::SetColorKeys"),
    BindNativeCall<&GradientSetAlphaKeys>("Engine.Core.Gradient::SetAlphaKeys"),
    BindNativeCall<&GradientSetKeys>("Engine.Core.Gradient::SetKeysNative"),
    BindNativeCall<&GradientGetMode>("Engine.Core.Gradient::GetMode"),
    BindNativeCall<&GradientSetMode>("Engine.Core.Gradient::SetMode"),
    BindNativeCall<&GradientEvaluate>("Engine.Core.Gradient::EvaluateNative"),
    BindNativeCall<&CreateRecord<EdgeInsets>>(NativeBackedBindings::EdgeInsetsCreateName),
    BindNativeCall<&DestroyRecord<EdgeInsets>>(NativeBackedBindings::EdgeInsetsDestroyName),
    BindNativeCall<&EdgeInsetsGetSide>("Engine.Core.EdgeInsets::GetSide"),
    BindNativeCall<&EdgeInsetsSetSide>("Engine.Core.EdgeInsets::SetSide"),
};

}  // namespace

namespace NativeBackedBindings {

void RegisterNativeCalls()
{
    RegisterNativeCallTable(Calls);
}

int32_t LiveRecordCount()
{
    // A momentary value: the finaliser thread may free further records right after the load.
    return liveRecords.load();
}

}  // namespace NativeBackedBindings
