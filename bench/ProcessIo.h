#pragma once

// Prints this process's device-write accounting from /proc/self/io: the bytes it sent to storage
// and the bytes it wrote but took back (truncated or deleted before they reached the device).

#include <cstdio>
#include <fstream>
#include <string>

inline void PrintProcessIo()
{
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value) {
        if (key == "write_bytes:" || key == "cancelled_write_bytes:")
            std::printf("%s %lld\n", key.c_str(), value);
    }
}
