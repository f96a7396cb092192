#pragma once

// Helpers shared by the template tests: a debug-log listener and compressed streams made with zlib.

#include "foundation/DebugLog.Consts.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace templates_test {

// Collects the error and message lines written to the debug log while it lives.
class TDebugLogCapture {
public:
    TDebugLogCapture()
        : registration_(TDebugLogHandlerRegistration::Structured(
              [this](TDebugDirection direction, TDebugType, const TraceSender*, const std::string& text,
                     const DebugArgs&) {
                  std::lock_guard lock(lock_);
                  if (direction == TDebugDirection::dError)
                      errors_.push_back(text);
                  else if (direction == TDebugDirection::dMessage)
                      messages_.push_back(text);
              }))
    {
    }

    std::vector<std::string> Errors() const
    {
        std::lock_guard lock(lock_);
        return errors_;
    }
    std::vector<std::string> Messages() const
    {
        std::lock_guard lock(lock_);
        return messages_;
    }
    bool HasError(std::string_view text) const
    {
        const auto errors = Errors();
        return std::find(errors.begin(), errors.end(), text) != errors.end();
    }
    bool HasErrorContaining(std::string_view text) const
    {
        const auto errors = Errors();
        return std::any_of(errors.begin(), errors.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> errors_;
    std::vector<std::string> messages_;
    TDebugLogHandlerRegistration registration_; // last: removed before the lists go
};

// Deflates DATA with zlib's own framing: WINDOWBITS 8..15 zlib, 16+ gzip, negative raw. HEADER, when
// given, sets the optional gzip header fields.
inline std::string Deflate(std::string_view data, int windowBits, int level = 9, gz_header* header = nullptr)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    if (header != nullptr)
        deflateSetHeader(&stream, header);
    std::string out(deflateBound(&stream, data.size()) + 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

inline std::string Gzip(std::string_view data)
{
    return Deflate(data, 15 + 16);
}

} // namespace templates_test
