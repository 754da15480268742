/*
 * Lists joystick names in two passes: the device folder is scanned for numbered entries, then
 * these are sorted and each is opened just long enough to ask the driver for its name.
 */
#include "runtime/platform_joysticks.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text/path_utilities.h"

namespace {

constexpr const char* DevicePrefix = "js";
constexpr size_t NameCapacity = 128;

// The device number of a name "js<digits>", or -1.
long DeviceNumber(const char* name)
{
    const size_t prefixLength = std::strlen(DevicePrefix);
    if (std::strncmp(name, DevicePrefix, prefixLength) != 0 || name[prefixLength] == '\0')
        return -1;
    char* end = nullptr;
    const long number = std::strtol(name + prefixLength, &end, 10);
    // strtol also takes leading blanks and a sign, so the first character must be a digit: "js12"
    // gives 12, while "js+1" and "js1x" give -1.
    const bool digitsOnly = *end == '\0' && name[prefixLength] >= '0' && name[prefixLength] <= '9';
    return digitsOnly ? number : -1;
}

}  // namespace

void PlatformJoystickNames(CoreStringVector& out)
{
    out.clear();
    DIR* stream = opendir(JoystickDeviceFolder);
    if (stream == nullptr)
        return;
    using Device = std::pair<long, CoreString>;  // device number, file name
    std::vector<Device, StlAllocator<Device, LabelTempArray>> devices;
    while (dirent* child = readdir(stream)) {
        const long number = DeviceNumber(child->d_name);
        if (number >= 0)
            devices.emplace_back(number, CoreString(child->d_name));
    }
    closedir(stream);
    // Sorting by number puts js2 before js10, which text order would reverse.
    std::sort(devices.begin(), devices.end());

    for (const Device& device : devices) {
        const CoreString path = PathJoin(JoystickDeviceFolder, device.second);
        const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        char name[NameCapacity] = {};
        // The driver is offered one byte less than the zero-filled buffer, so the name stays
        // terminated even when it is cut.
        const int length = ioctl(descriptor, JSIOCGNAME(sizeof(name) - 1), name);
        close(descriptor);
        if (length >= 0)
            out.emplace_back(name);
    }
}
