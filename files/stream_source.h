#pragma once
// StreamSource: bytes that arrive over time from outside the file system (a download), read
// by a module that cannot include the one that fills them. The filler (the web module's
// request) implements it; a reader takes the lock, reads the data pointer and the available
// size together, and unlocks. The total size is what the source announced (0 when unknown);
// complete means no more bytes will arrive. Data and available size are valid only between
// Lock and Unlock, which guard them against the filling thread.

#include <cstdint>

class StreamSource {
public:
    virtual ~StreamSource() = default;
    virtual bool IsComplete() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual uint64_t GetTotalSize() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetAvailableSize() const = 0;
};
