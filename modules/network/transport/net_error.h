#pragma once
// The one-byte answers of every network transport call. The error values also travel as the
// reason byte of a disconnect packet, so their numbers belong to the wire format.

#include <cstdint>

enum class NetError : uint8_t {
    Ok = 0,
    WrongHost = 1,
    WrongConnection = 2,
    WrongChannel = 3,
    NoResources = 4,
    BadMessage = 5,
    Timeout = 6,
    MessageTooLong = 7,
    WrongOperation = 8,
    VersionMismatch = 9,
    ConfigurationMismatch = 10,
};

enum class NetEventKind : uint8_t {
    Data = 0,
    Connect = 1,
    Disconnect = 2,
    Nothing = 3,
    Discovery = 4,
};
