#include "modules/vr/mirror/mirror_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "core/log/report.h"

static_assert(std::endian::native == std::endian::little, "the block is little-endian, as the machine");

namespace {

// Group and other bits: a block that grants any of them could be read or written by others.
constexpr mode_t ForeignAccess = S_IRWXG | S_IRWXO;

bool OwnedAndPrivate(const struct stat& status) { return status.st_uid == geteuid() && (status.st_mode & ForeignAccess) == 0; }

}  // namespace

MirrorBlock::MirrorBlock(uint32_t frameBytes, bool ownsMutex, const std::string& name)
    : totalSize(frameBytes + HeaderBytes), name(name), ownsMutex(ownsMutex ? 1 : 0)
{
}

MirrorBlock::~MirrorBlock() { Close(); }

bool MirrorBlock::Open()
{
    const std::string path = "/" + name;
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        LogInfo("The mirror block %s could not be opened (handle %d): %s", path.c_str(), fd, std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !OwnedAndPrivate(status)) {
        LogInfo("The mirror block %s is refused: it belongs to another user or grants others access", path.c_str());
        close(fd);
        return false;
    }
    if (uint64_t(status.st_size) < totalSize && ftruncate(fd, off_t(totalSize)) != 0) {
        LogInfo("The mirror block %s could not be sized (handle %d): %s", path.c_str(), fd, std::strerror(errno));
        close(fd);
        return false;
    }
    void* mapped = mmap(nullptr, totalSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        LogInfo("The mirror block %s could not be mapped (handle %d): %s", path.c_str(), fd, std::strerror(errno));
        close(fd);
        return false;
    }
    mappingHandle = fd;
    view = static_cast<uint8_t*>(mapped);
    frameArea = view + HeaderBytes;
    OpenLock();
    return true;
}

void MirrorBlock::OpenLock()
{
    const std::string lockName = name + LockSuffix;
    // Named semaphores live in /dev/shm as sem.NAME: the same owner and mode check applies.
    struct stat status {};
    if (stat(("/dev/shm/sem." + lockName).c_str(), &status) != 0)
        return;  // no lock: the step runs unguarded
    if (!OwnedAndPrivate(status)) {
        LogInfo("The mirror lock %s is refused: it belongs to another user or grants others access",
                lockName.c_str());
        return;
    }
    sem_t* opened = sem_open(("/" + lockName).c_str(), 0);
    lock = opened != SEM_FAILED ? opened : nullptr;
}

void MirrorBlock::Close()
{
    if (view != nullptr) {
        munmap(view, totalSize);
        close(mappingHandle);
    }
    if (lock != nullptr)
        sem_close(lock);
    // The producer owns the name: it is not unlinked.
    lock = nullptr;
    view = nullptr;
    frameArea = nullptr;
    mappingHandle = -1;
    name.clear();
}

bool MirrorBlock::Lock()
{
    if (lock == nullptr)
        return false;
    while (sem_wait(lock) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void MirrorBlock::Unlock()
{
    if (lock != nullptr)
        sem_post(lock);
}

int32_t MirrorBlock::Read(uint32_t offset) const
{
    int32_t value = 0;
    std::memcpy(&value, view + offset, sizeof(value));
    return value;
}

void MirrorBlock::Write(uint32_t offset, int32_t value) { std::memcpy(view + offset, &value, sizeof(value)); }
