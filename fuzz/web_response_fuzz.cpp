// Fuzz target of the web request's response readers: header lines, body pieces and progress
// figures fed to a request that is built for tests and never started, with the recording
// archive stream in place of the real one.
//
// Input: records, one a line. "H" + the rest of the line with its line feed (the last record
// may lack it) is a header line; "B" + the rest without the line feed is a body piece (NUL
// bytes included); "P" + four decimals (they may be negative or huge) are the progress
// totals and counts. Other records are skipped.
//
// Each input runs twice: without a response limit, and with one of ResponseLimit bytes, where a
// header line announcing more is refused with the limit's error and no piece may pass it.
//
// Must hold: the buffer holds exactly the accepted bytes in order and never more than the
// limit, its capacity never exceeds the reservation cap plus the input's size, the archive
// stream saw a prefix of the accepted bytes, and every line of the header text ends in one
// "\r\n".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_log_capture.h"
#include "modules/web/web_request.h"
#include "tests/modules/web/recording_archive_stream.h"

namespace {

constexpr uint64_t ResponseLimit = uint64_t(1) << 16;

bool RefusedForTheLimit(WebRequest* request)
{
    return request->GetError().find("larger than its limit") != CoreString::npos;
}

int64_t Decimal(std::string_view& text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        value = value * 10 + uint64_t(text.front() - '0');
        text.remove_prefix(1);
    }
    const auto magnitude = static_cast<int64_t>(value & 0x7fffffffffffffffull);
    return negative ? -magnitude : magnitude;
}

void Replay(const uint8_t* data, size_t size, uint64_t limit)
{
    RecordingArchiveStream::Record().Reset();
    WebRequest* request = WebRequest::CreateUnstarted("http://127.0.0.1/fuzz", true, Hash128{}, 0, limit);
    std::string accepted;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const size_t lineEnd = input.find('\n');
        const std::string_view record = input.substr(0, lineEnd == std::string_view::npos ? input.size() : lineEnd + 1);
        input.remove_prefix(record.size());
        std::string_view rest = record.substr(1);
        if (record.front() == 'H') {
            std::string line(rest);
            const size_t taken = WebRequest::OnHeader(line.data(), 1, line.size(), request);
            const bool refused = limit != WebRequest::NoResponseLimit && taken == 0 && RefusedForTheLimit(request);
            if (taken != line.size() && !refused)
                std::abort();
        } else if (record.front() == 'B') {
            if (!rest.empty() && rest.back() == '\n')
                rest.remove_suffix(1);
            std::string piece(rest);
            const size_t written = WebRequest::OnWrite(piece.data(), 1, piece.size(), request);
            if (written == piece.size())
                accepted += piece;
            else if (written != 0)
                std::abort();
        } else if (record.front() == 'P') {
            const int64_t downloadTotal = Decimal(rest);
            const int64_t downloadNow = Decimal(rest);
            const int64_t uploadTotal = Decimal(rest);
            const int64_t uploadNow = Decimal(rest);
            if (WebRequest::OnProgress(request, downloadTotal, downloadNow, uploadTotal, uploadNow) != 0)
                std::abort();
        }
    }

    const bool overLimit = limit != WebRequest::NoResponseLimit && request->Size() > limit;
    if (request->Size() != accepted.size() || overLimit || request->Capacity() > WebRequest::ReservationCap + size ||
        (request->Size() != 0 && std::memcmp(request->Data(), accepted.data(), accepted.size()) != 0))
        std::abort();
    const std::string& streamed = RecordingArchiveStream::Record().bytes;
    if (accepted.compare(0, streamed.size(), streamed) != 0)
        std::abort();
    const CoreString headers = request->ResponseHeaders();
    for (size_t at = 0; at < headers.size(); ++at) {
        const bool lineFeed = headers[at] == '\n';
        const bool carriageReturn = headers[at] == '\r';
        if ((lineFeed && (at == 0 || headers[at - 1] != '\r')) ||
            (carriageReturn && (at + 1 == headers.size() || headers[at + 1] != '\n')))
            std::abort();
    }
    request->GetError();
    request->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = [] {
        FuzzLog::Capture();
        WebRequest::SetArchiveStreamFactory(&RecordingArchiveStream::Make);
        return true;
    }();
    (void)prepared;
    Replay(data, size, WebRequest::NoResponseLimit);
    Replay(data, size, ResponseLimit);
    return 0;
}
