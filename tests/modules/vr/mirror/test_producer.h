#pragma once
// Test helper: the producer side of the screen and input mirror. It creates the numbered block
// (mode 0600) and, when asked, its lock, maps the block and writes and reads its header and
// frame as a launcher would; it unlinks both names when it goes. The block numbers are made
// from the process id so that test processes running side by side never share one.

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "modules/vr/mirror/mirror_block.h"
#include "modules/vr/mirror/screen_input_mirror.h"

class TestProducer {
public:
    static int32_t UniqueNumber(int32_t serial) { return int32_t(getpid() % 100000) * 100 + serial; }

    TestProducer(int32_t number, bool withLock, mode_t mode = S_IRUSR | S_IWUSR)
        : name(std::string(ScreenInputMirror::NamePrefix) + std::to_string(number))
    {
        shm_unlink(("/" + name).c_str());
        fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        fchmod(fd, mode);  // past the process's mask
        ftruncate(fd, MirrorBlock::TotalBytes);
        view = static_cast<uint8_t*>(mmap(nullptr, MirrorBlock::TotalBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (withLock) {
            sem_unlink(LockPath().c_str());
            lock = sem_open(LockPath().c_str(), O_CREAT | O_EXCL, S_IRUSR | S_IWUSR, 1);
        }
    }
    ~TestProducer()
    {
        munmap(view, MirrorBlock::TotalBytes);
        close(fd);
        shm_unlink(("/" + name).c_str());
        if (lock != nullptr) {
            sem_close(lock);
            sem_unlink(LockPath().c_str());
        }
    }
    TestProducer(const TestProducer&) = delete;
    TestProducer& operator=(const TestProducer&) = delete;

    int32_t Read(uint32_t offset) const
    {
        int32_t value = 0;
        std::memcpy(&value, view + offset, 4);
        return value;
    }
    void Write(uint32_t offset, int32_t value) { std::memcpy(view + offset, &value, 4); }
    uint8_t* Frame() { return view + MirrorBlock::HeaderBytes; }
    void SetSize(int32_t width, int32_t height)
    {
        Write(MirrorBlock::WidthOffset, width);
        Write(MirrorBlock::HeightOffset, height);
    }
    void SetKey(uint32_t index, int32_t code, int32_t action)
    {
        Write(MirrorBlock::KeyCodesOffset + index * 4, code);
        Write(MirrorBlock::KeyActionsOffset + index * 4, action);
    }
    sem_t* Lock() const { return lock; }

private:
    std::string LockPath() const { return "/" + name + MirrorBlock::LockSuffix; }

    std::string name;
    int fd = -1;
    uint8_t* view = nullptr;
    sem_t* lock = nullptr;
};
