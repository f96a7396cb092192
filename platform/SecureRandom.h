#pragma once

// Random bytes from the kernel's generator, for anything an attacker must not predict.

#include <cstddef>

namespace platform {

// Fills SIZE bytes at BUFFER. False when the kernel refuses (the buffer is then unusable).
[[nodiscard]] bool FillSecureRandom(void* buffer, std::size_t size);

} // namespace platform
