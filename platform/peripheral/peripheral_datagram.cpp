#include "platform/peripheral/peripheral_datagram.h"

#include <bit>
#include <cstring>

namespace PeripheralDatagram {

namespace {

static_assert(std::endian::native == std::endian::little, "the datagrams are little-endian, as the machine");

struct Cursor {
    const uint8_t* at;
    size_t left;

    template <class T>
    bool Take(T& value)
    {
        if (left < sizeof(T))
            return false;
        std::memcpy(&value, at, sizeof(T));
        at += sizeof(T);
        left -= sizeof(T);
        return true;
    }
};

struct Writer {
    uint8_t* out;
    uint32_t length = 0;

    template <class T>
    void Put(T value)
    {
        std::memcpy(out + length, &value, sizeof(T));
        length += sizeof(T);
    }
};

bool WriteHeader(Type type, Kind kind, const char* name, Writer& writer)
{
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    if (nameLength == 0 || nameLength > MaxNameBytes)
        return false;
    std::memcpy(writer.out, Magic, sizeof(Magic));
    writer.length = sizeof(Magic);
    writer.Put(Version);
    writer.Put(static_cast<uint8_t>(type));
    writer.Put(static_cast<uint8_t>(kind));
    writer.Put(static_cast<uint8_t>(nameLength));
    std::memcpy(writer.out + writer.length, name, nameLength);
    writer.length += static_cast<uint32_t>(nameLength);
    return true;
}

bool ParsePayload(Cursor& cursor, Parsed& out)
{
    switch (out.kind) {
    case Kind::Analog: {
        AnalogReport& report = out.analog;
        if (!cursor.Take(report.time) || !cursor.Take(report.channelCount))
            return false;
        // The count comes from the peer: check it against the cap and the bytes that remain.
        if (report.channelCount > MaxAnalogChannels || cursor.left != size_t(report.channelCount) * 8)
            return false;
        for (uint32_t index = 0; index < report.channelCount; ++index)
            cursor.Take(report.values[index]);
        return true;
    }
    case Kind::Button:
        return cursor.Take(out.button.time) && cursor.Take(out.button.button) && cursor.Take(out.button.state);
    case Kind::Tracker: {
        TrackerReport& report = out.tracker;
        if (!cursor.Take(report.time) || !cursor.Take(report.sensor))
            return false;
        for (double& value : report.position)
            if (!cursor.Take(value))
                return false;
        for (double& value : report.rotation)
            if (!cursor.Take(value))
                return false;
        return true;
    }
    }
    return false;
}

}  // namespace

bool Parse(const uint8_t* bytes, size_t size, Parsed& out)
{
    if (bytes == nullptr || size < HeaderBytes || std::memcmp(bytes, Magic, sizeof(Magic)) != 0 ||
        bytes[4] != Version)
        return false;
    const uint8_t type = bytes[5];
    const uint8_t kind = bytes[6];
    const uint32_t nameLength = bytes[7];
    if (type < uint8_t(Type::Subscribe) || type > uint8_t(Type::KeepAlive) || kind > uint8_t(Kind::Tracker))
        return false;
    if (nameLength == 0 || nameLength > MaxNameBytes || size - HeaderBytes < nameLength)
        return false;
    out.type = static_cast<Type>(type);
    out.kind = static_cast<Kind>(kind);
    out.name = reinterpret_cast<const char*>(bytes + HeaderBytes);
    out.nameLength = nameLength;
    Cursor cursor{bytes + HeaderBytes + nameLength, size - HeaderBytes - nameLength};
    if (out.type != Type::Report)
        return cursor.left == 0;
    return ParsePayload(cursor, out) && cursor.left == 0;
}

uint32_t WriteSubscribe(Kind kind, const char* name, uint8_t* out)
{
    Writer writer{out};
    return WriteHeader(Type::Subscribe, kind, name, writer) ? writer.length : 0;
}

uint32_t WriteKeepAlive(Kind kind, const char* name, uint8_t* out)
{
    Writer writer{out};
    return WriteHeader(Type::KeepAlive, kind, name, writer) ? writer.length : 0;
}

uint32_t WriteAnalog(const char* name, const AnalogReport& report, uint8_t* out)
{
    Writer writer{out};
    if (report.channelCount > MaxAnalogChannels || !WriteHeader(Type::Report, Kind::Analog, name, writer))
        return 0;
    writer.Put(report.time);
    writer.Put(report.channelCount);
    for (uint32_t index = 0; index < report.channelCount; ++index)
        writer.Put(report.values[index]);
    return writer.length;
}

uint32_t WriteButton(const char* name, const ButtonReport& report, uint8_t* out)
{
    Writer writer{out};
    if (!WriteHeader(Type::Report, Kind::Button, name, writer))
        return 0;
    writer.Put(report.time);
    writer.Put(report.button);
    writer.Put(report.state);
    return writer.length;
}

uint32_t WriteTracker(const char* name, const TrackerReport& report, uint8_t* out)
{
    Writer writer{out};
    if (!WriteHeader(Type::Report, Kind::Tracker, name, writer))
        return 0;
    writer.Put(report.time);
    writer.Put(report.sensor);
    for (const double value : report.position)
        writer.Put(value);
    for (const double value : report.rotation)
        writer.Put(value);
    return writer.length;
}

}  // namespace PeripheralDatagram
