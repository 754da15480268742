#pragma once
// The loopback server of the web benchmarks: one 200 MB body served with a length and
// chunked, made once per process.

#include <memory>
#include <string>

#include "tests/modules/web/http_test_server.h"

constexpr size_t WebBenchBodyBytes = size_t(200) * 1000 * 1000;

inline HttpTest::Server& WebBenchServer()
{
    static HttpTest::Server* server = [] {
        HttpTest::ClearProxyVariables();
        auto* made = new HttpTest::Server();
        auto body = std::make_shared<const std::string>(WebBenchBodyBytes, 'w');
        HttpTest::Route withLength;
        withLength.body = body;
        made->SetRoute("/length", withLength);
        HttpTest::Route chunked;
        chunked.body = body;
        chunked.framing = HttpTest::Framing::Chunked;
        chunked.pieceSize = 1 << 16;
        made->SetRoute("/chunked", chunked);
        return made;
    }();
    return *server;
}
