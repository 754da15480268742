#pragma once
// The peripheral protocol's datagrams: what a remote sends to a peripheral server and what the
// server reports back. The format is this engine's own; it does not interoperate with other
// peripheral servers.
//
// Every datagram is little-endian and starts with the same header:
//   offset 0  4 bytes  magic "PRPH"
//   offset 4  u8       version (1)
//   offset 5  u8       type: 1 subscribe, 2 report, 3 keep-alive
//   offset 6  u8       device kind: 0 button, 1 analog, 2 tracker
//   offset 7  u8       name length n (1 to 127)
//   offset 8  n bytes  the device name (no terminator)
// A subscribe (remote to server) and a keep-alive (server to remote) end there. A report goes on
// with its payload, exactly as long as the kind says:
//   analog   f64 time, u32 channel count c (0 to MaxAnalogChannels), c x f64 values
//   button   f64 time, i32 button index, i32 state
//   tracker  f64 time, i32 sensor, 3 x f64 position, 4 x f64 rotation (x, y, z, w)
// Bytes after the end of a datagram's content make it malformed.

#include <cstddef>
#include <cstdint>

namespace PeripheralDatagram {

constexpr uint8_t Magic[4] = {'P', 'R', 'P', 'H'};
constexpr uint8_t Version = 1;
constexpr uint32_t HeaderBytes = 8;
constexpr uint32_t MaxNameBytes = 127;
// A server may report more channels than a holder keeps; the datagram still fits one packet.
constexpr uint32_t MaxAnalogChannels = 128;
constexpr uint32_t MaxDatagramBytes = HeaderBytes + MaxNameBytes + 12 + MaxAnalogChannels * 8;

enum class Type : uint8_t {
    Subscribe = 1,
    Report = 2,
    KeepAlive = 3,
};

enum class Kind : uint8_t {
    Button = 0,
    Analog = 1,
    Tracker = 2,
};

struct AnalogReport {
    double time;
    uint32_t channelCount;
    double values[MaxAnalogChannels];
};

struct ButtonReport {
    double time;
    int32_t button;
    int32_t state;
};

struct TrackerReport {
    double time;
    int32_t sensor;
    double position[3];
    double rotation[4];
};

// One parsed datagram. The name points into the parsed bytes.
struct Parsed {
    Type type;
    Kind kind;
    const char* name;
    uint32_t nameLength;
    union {
        AnalogReport analog;
        ButtonReport button;
        TrackerReport tracker;
    };
};

// Parses exactly size bytes; false for anything malformed (wrong magic or version, unknown type
// or kind, a name length of 0 or past the bytes, a payload of the wrong length, a channel count
// above MaxAnalogChannels).
bool Parse(const uint8_t* bytes, size_t size, Parsed& out);

// Writers for both sides; each answers the bytes written into out (at least MaxDatagramBytes
// long), or 0 when the name is empty or too long or the channel count is too high.
uint32_t WriteSubscribe(Kind kind, const char* name, uint8_t* out);
uint32_t WriteKeepAlive(Kind kind, const char* name, uint8_t* out);
uint32_t WriteAnalog(const char* name, const AnalogReport& report, uint8_t* out);
uint32_t WriteButton(const char* name, const ButtonReport& report, uint8_t* out);
uint32_t WriteTracker(const char* name, const TrackerReport& report, uint8_t* out);

}  // namespace PeripheralDatagram
