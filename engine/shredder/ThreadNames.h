#pragma once

// Small thread utilities.

#include <pthread.h>
#include <string>
#include <string_view>

// Longest thread name the kernel keeps, in bytes (without the terminating zero).
inline constexpr std::size_t kMaxThreadNameBytes = 15;

// NAME cut to kMaxThreadNameBytes, never in the middle of a UTF-8 sequence.
std::string ShortThreadName(std::string_view name);
// Names THREAD for debuggers and process listings; the name is shortened to what the kernel
// accepts. Failures are ignored: the name is a convenience.
void NameThread(pthread_t thread, std::string_view name);
