/*
 * Points descriptor 1 at a temporary file and later returns its text. The old descriptor waits in
 * a duplicate, whose value -1 marks a capture already finished.
 */
#pragma once
// Test helper: captures what reaches file descriptor 1 between construction and Finish.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

class StdoutCapture {
public:
    StdoutCapture()
    {
        // Sends text buffered earlier to the old output, so it does not land in the capture.
        std::fflush(stdout);
        char pattern[] = "/tmp/stdout_capture_XXXXXX";
        const int file = mkstemp(pattern);
        path = pattern;
        saved = dup(STDOUT_FILENO);
        dup2(file, STDOUT_FILENO);
        close(file);
    }
    ~StdoutCapture()
    {
        if (saved >= 0)
            Finish();
        std::remove(path.c_str());
    }

    std::string Finish()
    {
        // Buffered text must reach the temporary file before descriptor 1 is switched back.
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        saved = -1;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path;
    int saved = -1;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
