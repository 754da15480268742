/*
 * Converts wrap codes between script numbering and stored numbering through two mirrored switches.
 * The four named modes survive a round trip either way; an unlisted code does not: script 1 stores
 * 2 and then reads back as 8.
 */
#include "math/curves/curve_wrap_mode.h"

int32_t CurveWrapCodeFromScript(int32_t scriptCode)
{
    switch (static_cast<ScriptWrapCode>(scriptCode)) {
    case ScriptWrapCode::Repeat:
        return static_cast<int32_t>(CurveWrapCode::Repeat);
    case ScriptWrapCode::PingPong:
        return static_cast<int32_t>(CurveWrapCode::PingPong);
    case ScriptWrapCode::Unset:
        return static_cast<int32_t>(CurveWrapCode::Unset);
    default:
        return static_cast<int32_t>(CurveWrapCode::Clamp);
    }
}

int32_t ScriptWrapCodeFromCurve(int32_t curveCode)
{
    switch (static_cast<CurveWrapCode>(curveCode)) {
    case CurveWrapCode::Repeat:
        return static_cast<int32_t>(ScriptWrapCode::Repeat);
    case CurveWrapCode::PingPong:
        return static_cast<int32_t>(ScriptWrapCode::PingPong);
    case CurveWrapCode::Unset:
        return static_cast<int32_t>(ScriptWrapCode::Unset);
    // Stored Clamp has no case of its own and lands here too.
    default:
        return static_cast<int32_t>(ScriptWrapCode::Clamp);
    }
}
