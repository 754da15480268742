#pragma once
// Wrap codes of the keyframe curves: what a curve does before its first and after its last
// key. Curves store curve wrap codes (also in files, taken as they are); scripts and the
// animation code see script wrap codes, converted on every set and get.

#include <cstdint>

// Stored form. Unset, and every stored value other than 0, 1 and 2, evaluates as Repeat.
enum class CurveWrapCode : int32_t {
    PingPong = 0,
    Repeat = 1,
    Clamp = 2,
    Unset = 3,
};

// Script form. Every script value not listed stores Clamp.
enum class ScriptWrapCode : int32_t {
    Unset = 0,
    Repeat = 2,
    PingPong = 4,
    Clamp = 8,
};

// Script 2 stores Repeat, 4 PingPong, 0 Unset, any other value Clamp.
int32_t CurveWrapCodeFromScript(int32_t scriptCode);

// Stored Repeat reads 2, PingPong 4, Unset 0, any other value 8.
int32_t ScriptWrapCodeFromCurve(int32_t curveCode);
