#pragma once
// MirrorBlock: the shared memory block of the screen and input mirror, opened by name. The
// producer process (the launcher that started the engine) owns the block and its lock; the
// engine maps the block, never unlinks it and never creates the lock.
//
// Safety: the block is opened with mode 0600 and refused (one report, the mirror inert) when
// it belongs to another user or grants group or other access, so no other local user can read
// the frames or inject input. The lock is the named POSIX semaphore prefix + number + LockSuffix
// agreed with the producer, never a handle read from the block; without it the mirror runs
// unguarded.
//
// Layout (little-endian; offsets from the block's start):
//   0 width, 4 height (the frame size the producer wants), 8 reserved, 12 reset request,
//   16 mouse x, 20 mouse y, 24 mouse button, 28 mouse action (0 press, 1 release, else none),
//   32 key event count, 36 key codes [32], 164 key actions [32] (4 down, 5 up),
//   292 a producer's word the engine leaves alone, 296 reserved, 304 the frame: width x height
//   pixels of R, G, B, A.
//
// Main thread.

#include <semaphore.h>

#include <cstdint>
#include <string>

class MirrorBlock {
public:
    static constexpr uint32_t HeaderBytes = 304;
    static constexpr uint32_t FrameBytes = 1280 * 720 * 4;
    static constexpr uint32_t TotalBytes = FrameBytes + HeaderBytes;
    static constexpr uint32_t MaxKeyEvents = 32;
    static constexpr const char* LockSuffix = "-lock";

    // Field offsets.
    static constexpr uint32_t WidthOffset = 0;
    static constexpr uint32_t HeightOffset = 4;
    static constexpr uint32_t ResetOffset = 12;
    static constexpr uint32_t MouseXOffset = 16;
    static constexpr uint32_t MouseYOffset = 20;
    static constexpr uint32_t MouseButtonOffset = 24;
    static constexpr uint32_t MouseActionOffset = 28;
    static constexpr uint32_t KeyCountOffset = 32;
    static constexpr uint32_t KeyCodesOffset = 36;
    static constexpr uint32_t KeyActionsOffset = 164;

    MirrorBlock(uint32_t frameBytes, bool ownsMutex, const std::string& name);
    ~MirrorBlock();
    MirrorBlock(const MirrorBlock&) = delete;
    MirrorBlock& operator=(const MirrorBlock&) = delete;

    // Maps the block (creating it, mode 0600, when the producer has not yet); true when the view
    // is mapped. Every failure is one informational line; the block then stays closed.
    bool Open();
    void Close();

    // The lock, when the producer made it: Lock answers whether it was taken.
    bool Lock();
    void Unlock();

    bool IsMapped() const { return view != nullptr; }
    uint8_t* View() const { return view; }
    uint8_t* FrameArea() const { return frameArea; }
    const std::string& Name() const { return name; }
    bool HasLock() const { return lock != nullptr; }

    int32_t Read(uint32_t offset) const;
    void Write(uint32_t offset, int32_t value);

private:
    void OpenLock();

    // The mapping's file descriptor; -1 while none is open.
    int32_t mappingHandle = -1;
    uint32_t totalSize;
    std::string name;
    // The mirror never sets it: the producer makes the lock.
    uint8_t ownsMutex;
    uint8_t* view = nullptr;
    uint8_t* frameArea = nullptr;
    sem_t* lock = nullptr;
};
