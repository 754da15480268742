#pragma once
// The audio engine layer's plain records: result codes, output and speaker numbering, driver
// records, and the callback types the engine hands the layer (memory, files, system events,
// distance rolloff, unit descriptions). Nothing here allocates or locks.

#include <cstddef>
#include <cstdint>

namespace AudioEngine {

// Results of every layer call: 0 success, the rest failures. The numbers the engine acts on
// keep their meanings; the others are this layer's own.
namespace Result {
constexpr int32_t Ok = 0;
constexpr int32_t BadCommand = 1;            // the call does not apply to this object or output
constexpr int32_t NoChannelForSound = 10;    // no channel, real or virtual, is left for a sound
constexpr int32_t FileBadFormat = 12;        // the decoder does not know the data
constexpr int32_t FileDamaged = 13;          // known data, but damaged or cut short
constexpr int32_t FileError = 19;            // a file could not be read, sought or closed
constexpr int32_t FileCannotSeek = 20;       // a seek past the data
constexpr int32_t FileEndOfFile = 22;        // fewer bytes than asked were left
constexpr int32_t FileNotFound = 23;
constexpr int32_t FormatMismatch = 25;       // the file is not of the type its creation record suggests
constexpr int32_t InvalidFileHandle = 33;    // a null handle given to a file callback
constexpr int32_t InvalidHandle = 36;        // a unit, channel or group that is gone or null
constexpr int32_t InvalidParameter = 37;     // a value the layer or the output refuses
constexpr int32_t NotInitialised = 39;       // the system is not initialised yet
constexpr int32_t AlreadyInitialised = 40;   // the call must come before Init
constexpr int32_t OutOfMemory = 43;
constexpr int32_t NoFreeChannel = 47;        // every real channel plays
constexpr int32_t NotReady = 54;             // the sound or its data is not ready yet; try again
constexpr int32_t OutputFailed = 59;         // the output could not start
constexpr int32_t DriverFailed = 60;         // the chosen driver could not start
constexpr int32_t UpdateRefused = 79;        // the frame update refused to run: the output was lost
constexpr int32_t PluginOrDiagnostic = 80;   // a unit's callback failed, or the diagnostic level was refused
constexpr int32_t Count = 96;                // codes 0 to 95 are known
}  // namespace Result

// Where the mixed sound goes.
enum class OutputType : int32_t {
    AutoDetect = 0,  // the platform's device output
    Device = 1,      // SDL2's audio subsystem
    NoSound = 2,     // a thread that runs the graph in real time and writes nothing
    Memory = 3,      // mixed on the calling thread by MixFrames; deterministic
    Scripted = 4,    // the memory output with drivers and refusals a test scripts
};

// Speaker modes: 1 mono, 2 stereo, 3 quad, 4 surround, 5 5.1, 6 7.1, 7 a matrix-encoded stereo
// downmix (two channels whatever the driver offers, hence never lowered to the driver's mode).
namespace SpeakerMode {
constexpr int32_t Mono = 1;
constexpr int32_t Stereo = 2;
constexpr int32_t Quad = 3;
constexpr int32_t Surround = 4;
constexpr int32_t FivePointOne = 5;
constexpr int32_t SevenPointOne = 6;
constexpr int32_t MatrixStereo = 7;
}  // namespace SpeakerMode
// The output channels of a speaker mode; 0 for an unknown mode.
int32_t ChannelsOfSpeakerMode(int32_t mode);

// Sample formats (the mixer always works in 32-bit floats; the format is what the output is
// asked for): 1 signed 8-bit, 2 signed 16-bit, 3 signed 24-bit, 4 signed 32-bit, 5 float.
constexpr int32_t SampleFormatFloat = 5;

// Driver capability bits.
namespace DriverCaps {
constexpr uint32_t Hardware = 0x1;
constexpr uint32_t OutputMultichannel = 0x2;
}  // namespace DriverCaps

// A driver's identity: a name of at most 64 bytes (terminator included) and 16 bytes of id,
// compared as four 32-bit words.
struct AudioGuid {
    uint32_t words[4] = {0, 0, 0, 0};
    friend bool operator==(const AudioGuid&, const AudioGuid&) = default;
    bool IsZero() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
};
constexpr int32_t DriverNameSize = 64;

// ---- Memory callbacks: installed before a system is created -------------------------------
// Every block the layer allocates goes through them with a memory type (its low 16 bits).
namespace MemoryType {
constexpr uint32_t Normal = 0x1;
constexpr uint32_t StreamFile = 0x2;
constexpr uint32_t StreamDecode = 0x4;
constexpr uint32_t Secondary = 0x8;
}  // namespace MemoryType
using MemoryAllocCallback = void* (*)(uint32_t size, uint32_t type);
using MemoryReallocCallback = void* (*)(void* pointer, uint32_t size, uint32_t type);
using MemoryFreeCallback = void (*)(void* pointer, uint32_t type);

// ---- File callbacks: the layer's own file reads ------------------------------------------
using FileOpenCallback = int32_t (*)(const char* name, uint32_t* fileSize, void** handle);
using FileCloseCallback = int32_t (*)(void* handle);
using FileReadCallback = int32_t (*)(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead);
using FileSeekCallback = int32_t (*)(void* handle, uint32_t position);
using FileAsyncReadCallback = int32_t (*)(void* request, void* userData);
using FileAsyncCancelCallback = int32_t (*)(void* handle, void* userData);

// ---- System events -------------------------------------------------------------------------
class System;
namespace SystemCallbackKind {
constexpr int32_t DriverListChanged = 0;  // a device came or went
constexpr int32_t BadUnitConnection = 7;  // data 2: non-zero when the connection is refused
}  // namespace SystemCallbackKind
using SystemCallback = int32_t (*)(System* system, int32_t kind, void* data1, void* data2);

// The attenuation of a sound at a distance: (channel, distance) -> level.
using DistanceCallback = float (*)(void* channel, float distance);

// ---- Units from descriptions ---------------------------------------------------------------
class Unit;
// What a description's callbacks receive: the unit and the owner's per-unit word, which the
// create callback usually sets.
struct UnitState {
    Unit* unit = nullptr;
    void* instance = nullptr;
};
struct UnitParameterDesc {
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    char name[16] = {};
    char label[16] = {};
    const char* description = nullptr;
};
struct UnitDescription {
    char name[32] = {};
    int32_t (*create)(UnitState* state) = nullptr;
    int32_t (*release)(UnitState* state) = nullptr;
    int32_t (*reset)(UnitState* state) = nullptr;
    // length in frames; input and output hold length x channels interleaved floats. The output
    // holds a copy of the input when the callback starts; a failed callback's output is the input.
    int32_t (*process)(UnitState* state, const float* input, float* output, uint32_t length, int32_t inChannels,
                       int32_t outChannels) = nullptr;
    int32_t (*setPosition)(UnitState* state, uint32_t position) = nullptr;
    int32_t parameterCount = 0;
    const UnitParameterDesc* parameters = nullptr;
    int32_t (*setParameter)(UnitState* state, int32_t index, float value) = nullptr;
    // text: at least 16 bytes, or null.
    int32_t (*getParameter)(UnitState* state, int32_t index, float* value, char* text) = nullptr;
    void* userData = nullptr;  // the unit's user data until SetUserData replaces it
};

// Built-in unit types; builtin_units.h numbers the parameters of each.
enum class UnitType : int32_t {
    Mixer = 0,       // passes the sum of its inputs on
    MixPoint = 1,    // the same pass-through, as a mixer's default effect asks for it
    LowPass = 3,     // resonant two-pole low-pass
    HighPass = 5,    // resonant two-pole high-pass
    Echo = 6,        // a delay line with feedback
    Distortion = 8,  // soft clipping
    Chorus = 12,     // three modulated delay taps
    Reverb = 17,     // a feedback-delay network
};

}  // namespace AudioEngine
