#include "core/services/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CoreString OperatingSystem()
{
    utsname names{};
    if (uname(&names) != 0)
        return CoreString();
    CoreString text(names.sysname);
    text += ' ';
    text += names.release;
    return text;
}

CoreString MachineType()
{
    utsname names{};
    if (uname(&names) != 0)
        return CoreString();
    return CoreString(names.machine);
}

// The value of the first "/proc/cpuinfo" line whose key is `key`, without its padding.
CoreString CpuInfoValue(const char* key)
{
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (file == nullptr)
        return CoreString();
    CoreString value;
    char line[512];
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, keyLength) != 0)
            continue;
        const char* colon = std::strchr(line + keyLength, ':');
        if (colon == nullptr)
            continue;
        const char* begin = colon + 1;
        while (*begin == ' ' || *begin == '\t')
            ++begin;
        size_t length = std::strlen(begin);
        while (length > 0 && (begin[length - 1] == '\n' || begin[length - 1] == ' '))
            --length;
        value.assign(begin, length);
        break;
    }
    std::fclose(file);
    return value;
}

CoreString ProcessorName() { return CpuInfoValue("model name"); }

// The kernel's host identity is private to the machine's owner; the reports carry only the
// hardware type and the processor, which identify a kind of machine, not one machine.
CoreString DeviceText()
{
    CoreString text = MachineType();
    text += ' ';
    text += ProcessorName();
    return text;
}

int32_t ProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int32_t>(count) : 0;
}

int32_t MemoryMegabytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    const uint64_t megabytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / (1024u * 1024u);
    return megabytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(megabytes);
}

int32_t ProcessorMegahertz()
{
    const CoreString text = CpuInfoValue("cpu MHz");
    return text.empty() ? 0 : static_cast<int32_t>(std::strtod(text.c_str(), nullptr));
}

// Index 1 of the reports' kinds is the desktop machine.
int32_t MachineKindIndex() { return 1; }

}  // namespace

SystemInfoSlots LinuxSystemInfoSlots()
{
    SystemInfoSlots slots;
    slots.operatingSystem = &OperatingSystem;
    slots.processorName = &ProcessorName;
    slots.deviceText = &DeviceText;
    slots.machineType = &MachineType;
    slots.processorCount = &ProcessorCount;
    slots.memoryMegabytes = &MemoryMegabytes;
    slots.processorMegahertz = &ProcessorMegahertz;
    slots.machineKindIndex = &MachineKindIndex;
    return slots;
}

SystemInfoSlots& GetSystemInfoSlots()
{
    static SystemInfoSlots slots = LinuxSystemInfoSlots();
    return slots;
}
