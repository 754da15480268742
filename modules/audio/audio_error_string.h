#pragma once
// The texts of the audio engine layer's result codes, and the report-and-continue test that
// every library call outside the start-up steps goes through.

#include <cstdint>

// A fixed text for each code from 0 to 95, one text for every other value.
const char* AudioErrorString(int32_t code);

// Returns result unchanged; when it is not 0, reports one error (mode 1) naming the file,
// the line, the call's text and AudioErrorString(result).
int32_t AudioCheckResult(int32_t result, const char* file, int32_t line, const char* call);

#define AUDIO_CHECK(call) AudioCheckResult((call), __FILE__, __LINE__, #call)
