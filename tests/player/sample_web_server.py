#!/usr/bin/env python3
"""The loopback server of the player's web and analytics cases.

    sample_web_server.py ARCHIVE_FILE REQUEST_LOG PORT_FILE

Listens on 127.0.0.1 at a free port, which it writes to PORT_FILE once it accepts requests,
and appends "METHOD PATH" for every request to REQUEST_LOG. It answers GET /greeting.txt with
a fixed text, POST /echo with the request's body, and GET /sample.archive with ARCHIVE_FILE.
For the analytics sample it answers a GET under /config/ with a configuration that turns
analytics on, and a POST to /events with an empty 200, appending the posted body as one line
to REQUEST_LOG.events. Anything else gets 404. It runs until it is terminated.
"""
import http.server
import os
import sys

GREETING = b"hello from the sample server"
ANALYTICS_CONFIG = b'{"analytics":{"enabled":true}}'


def main():
    archive_file, request_log, port_file = sys.argv[1:4]

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, format, *args):
            pass

        def record(self):
            with open(request_log, "a") as log:
                log.write(f"{self.command} {self.path}\n")

        def answer(self, status, body, content_type="application/octet-stream"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            self.record()
            if self.path == "/greeting.txt":
                self.answer(200, GREETING, "text/plain")
            elif self.path.startswith("/config/"):
                self.answer(200, ANALYTICS_CONFIG, "application/json")
            elif self.path == "/sample.archive":
                with open(archive_file, "rb") as archive:
                    self.answer(200, archive.read())
            else:
                self.answer(404, b"not found", "text/plain")

        def do_POST(self):
            self.record()
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            if self.path == "/echo":
                self.answer(200, body)
            elif self.path == "/events":
                with open(request_log + ".events", "ab") as events:
                    events.write(body.replace(b"\n", b" ") + b"\n")
                self.answer(200, b"", "text/plain")
            else:
                self.answer(404, b"not found", "text/plain")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    temporary = port_file + ".partial"
    with open(temporary, "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(temporary, port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
