#include "engine/shredder/ThreadNames.h"

std::string ShortThreadName(std::string_view name)
{
    if (name.size() <= kMaxThreadNameBytes)
        return std::string(name);
    std::size_t length = kMaxThreadNameBytes;
    // Back off continuation bytes so a multi-byte character is never split.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return std::string(name.substr(0, length));
}

void NameThread(pthread_t thread, std::string_view name)
{
    pthread_setname_np(thread, ShortThreadName(name).c_str());
}
