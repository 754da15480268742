#include "scripting/native_stack_trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <new>

#include "core/base/mutex.h"
#include "core/memory/memory_manager.h"
#include "core/services/service_slots.h"
#include "core/text/format_string.h"

namespace {

constexpr int MaxFrames = 128;
constexpr uint32_t WalkerAlignment = 16;
constexpr const char* UnknownModule = "<unknown module>";
// Arguments: the full address, module, symbol.
constexpr const char* FrameLineFormat = "0x%016llx (%s) %s\n";

// Neither is ever destroyed: captures may come from static destructors and late threads.
Mutex& CaptureMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

NativeStackWalkers& ProcessWalkers()
{
    alignas(NativeStackWalkers) static unsigned char storage[sizeof(NativeStackWalkers)];
    static NativeStackWalkers* walkers = new (storage) NativeStackWalkers();
    return *walkers;
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Splits one backtrace_symbols line, "module(symbol+offset) [address]", into its module
// (by base name) and symbol texts. The parenthesised part may be empty or missing, and
// frames of the executable without exported symbols read "module(+offset)".
void SplitSymbolLine(const char* line, CoreString& module, CoreString& symbol)
{
    const char* bracket = std::strrchr(line, '[');
    const char* end = bracket != nullptr ? bracket : line + std::strlen(line);
    while (end > line && end[-1] == ' ')
        --end;
    const size_t length = static_cast<size_t>(end - line);
    // The last parenthesis: module paths may contain some, mangled names never do.
    const char* open = static_cast<const char*>(memrchr(line, '(', length));
    const char* close = open != nullptr ? static_cast<const char*>(std::memchr(open, ')', end - open)) : nullptr;
    const CoreString path(line, open != nullptr ? static_cast<size_t>(open - line) : length);
    module = BaseName(path.c_str());
    symbol.clear();
    if (open == nullptr || close == nullptr)
        return;
    const CoreString inside(open + 1, static_cast<size_t>(close - open - 1));
    const size_t plus = inside.rfind('+');
    const CoreString name = inside.substr(0, plus);
    const CoreString offset = plus != CoreString::npos ? inside.substr(plus) : CoreString();
    if (name.empty()) {
        symbol = offset;
        return;
    }
    int status = 0;
    // The demangler hands back a malloc block, freed with free as its contract asks.
    char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    symbol = status == 0 && demangled != nullptr ? demangled : name.c_str();
    std::free(demangled);
    symbol += offset;
}

}  // namespace

void NativeStackFrameWalker::OnFrame(const NativeStackFrame& frame)
{
    if (skipCount > 0) {
        --skipCount;
        return;
    }
    if (frame.address == 0)
        return;
    const char* module = frame.module != nullptr && frame.module[0] != '\0' ? frame.module : UnknownModule;
    const char* symbol = frame.symbol != nullptr ? frame.symbol : "";
    const CoreString line = FormatString(FrameLineFormat, static_cast<unsigned long long>(frame.address), module, symbol);
    Emit(line.c_str());
}

void NativeStackWalker::OutputLine(const char* line)
{
    if (output != nullptr)
        *output += line;
}

char* NativeStackBufferWalker::OutputLine(const char* line)
{
    if (cursor == nullptr)
        return nullptr;
    while (freeCount > 1 && *line != '\0') {
        *cursor++ = *line++;
        --freeCount;
    }
    *cursor = '\0';
    return cursor;
}

namespace {

template <class Walker>
Walker* MakeWalker()
{
    void* storage = MemAlloc(sizeof(Walker), WalkerAlignment, Label58, 0);
    return storage != nullptr ? new (storage) Walker() : nullptr;
}

void DestroyWalker(NativeStackFrameWalker* walker)
{
    if (walker == nullptr)
        return;
    walker->~NativeStackFrameWalker();
    MemFree(walker, Label58);
}

// Hands every frame of the calling thread from firstFrame on to the walker; the caller holds
// the capture mutex and has set the walker's output.
void WalkFrames(NativeStackFrameWalker& frameWalker, void* const* addresses, int frameCount, int firstFrame)
{
    // backtrace_symbols answers one malloc block that its contract has us free.
    char** symbolLines = backtrace_symbols(addresses, frameCount);
    CoreString module;
    CoreString symbol;
    for (int i = firstFrame; i < frameCount; ++i) {
        if (symbolLines != nullptr) {
            SplitSymbolLine(symbolLines[i], module, symbol);
        } else {
            module.clear();
            symbol.clear();
        }
        const NativeStackFrame frame{reinterpret_cast<uint64_t>(addresses[i]), symbol.c_str(), module.c_str()};
        frameWalker.OnFrame(frame);
    }
    std::free(symbolLines);
}

// The first frame of the text: that of the caller, found by its return address (a
// sanitizer's interceptor may add frames of the walk itself); 0 when it is not among them.
int FirstFrameOf(void* const* addresses, int frameCount, void* callerReturnAddress)
{
    int firstFrame = 0;
    while (firstFrame < frameCount && addresses[firstFrame] != callerReturnAddress)
        ++firstFrame;
    return firstFrame == frameCount ? 0 : firstFrame;
}

}  // namespace

NativeStackWalkers::~NativeStackWalkers()
{
    DestroyWalker(textWalker);
    DestroyWalker(bufferWalker);
}

void NativeStackWalkers::Ensure()
{
    if (bufferWalker == nullptr)
        bufferWalker = MakeWalker<NativeStackBufferWalker>();
    if (textWalker == nullptr)
        textWalker = MakeWalker<NativeStackWalker>();
}

void NativeStackTrace::EnsureWalker()
{
    MutexLock lock(CaptureMutex());
    ProcessWalkers().Ensure();
}

__attribute__((noinline)) CoreString& NativeStackTrace::Capture(CoreString& out, int32_t skipFrames)
{
    MutexLock lock(CaptureMutex());
    out.clear();
    NativeStackWalkers& walkers = ProcessWalkers();
    walkers.Ensure();
    NativeStackWalker* walker = walkers.TextWalker();
    if (walker == nullptr)
        return out;

    void* addresses[MaxFrames];
    const int frameCount = backtrace(addresses, MaxFrames);
    walker->output = &out;
    walker->skipCount = skipFrames > 0 ? skipFrames : 0;
    WalkFrames(*walker, addresses, frameCount, FirstFrameOf(addresses, frameCount, __builtin_return_address(0)));
    walker->output = nullptr;
    return out;
}

__attribute__((noinline)) int32_t NativeStackTrace::CaptureInto(char* buffer, int32_t size, int32_t skipFrames)
{
    if (buffer == nullptr || size < 1)
        return 0;
    MutexLock lock(CaptureMutex());
    buffer[0] = '\0';
    NativeStackWalkers& walkers = ProcessWalkers();
    walkers.Ensure();
    NativeStackBufferWalker* bufferWalker = walkers.BufferWalker();
    if (bufferWalker == nullptr)
        return 0;

    void* addresses[MaxFrames];
    const int frameCount = backtrace(addresses, MaxFrames);
    bufferWalker->cursor = buffer;
    bufferWalker->freeCount = size;
    bufferWalker->skipCount = skipFrames > 0 ? skipFrames : 0;
    WalkFrames(*bufferWalker, addresses, frameCount, FirstFrameOf(addresses, frameCount, __builtin_return_address(0)));
    const int32_t written = static_cast<int32_t>(bufferWalker->cursor - buffer);
    bufferWalker->cursor = nullptr;
    bufferWalker->freeCount = 0;
    return written;
}

namespace {
void CaptureForLog(CoreString& out, int32_t skipFrames) { NativeStackTrace::Capture(out, skipFrames); }
}  // namespace

void NativeStackTrace::Install() { SetNativeStackTraceFunction(&CaptureForLog); }
