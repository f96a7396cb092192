/*
 * Unpacks a compressed byte stream held in memory. DetectCompressedContainer picks gzip, zlib or
 * raw deflate from the first bytes, and a container parser strips the header and reads the checks
 * the trailer promises. Inflate runs zlib in raw-deflate mode over what remains, under an output
 * limit. UnwrapCompressedStream then compares the output with the promised CRC-32, length or
 * Adler-32.
 */
#include "engine/templates/DatabaseDecompression.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <zlib.h>

namespace {

// Bits of the gzip flag byte (byte 3); each set bit adds a header field that GzipPayload must step
// over.
constexpr unsigned char kGzipFlagHeaderCrc = 0x02;
constexpr unsigned char kGzipFlagExtra = 0x04;
constexpr unsigned char kGzipFlagName = 0x08;
constexpr unsigned char kGzipFlagComment = 0x10;
// The fixed gzip header is magic (2), method, flags, time (4), extra flags and OS, 10 bytes; the
// trailer is CRC-32 and length, 4 bytes each.
constexpr std::size_t kGzipHeaderSize = 10;
constexpr std::size_t kGzipTrailerSize = 8;
constexpr std::size_t kZlibTrailerSize = 4;
constexpr unsigned char kZlibFlagDictionary = 0x20;

// The cast keeps bytes of 0x80 and above from sign-extending when they are shifted into a 32-bit
// value.
unsigned char ByteAt(std::string_view data, std::size_t index)
{
    return static_cast<unsigned char>(data[index]);
}

std::uint32_t ReadLittleEndian32(std::string_view data, std::size_t at)
{
    return static_cast<std::uint32_t>(ByteAt(data, at)) | static_cast<std::uint32_t>(ByteAt(data, at + 1)) << 8 |
           static_cast<std::uint32_t>(ByteAt(data, at + 2)) << 16 |
           static_cast<std::uint32_t>(ByteAt(data, at + 3)) << 24;
}

std::uint32_t ReadBigEndian32(std::string_view data, std::size_t at)
{
    return static_cast<std::uint32_t>(ByteAt(data, at)) << 24 | static_cast<std::uint32_t>(ByteAt(data, at + 1)) << 16 |
           static_cast<std::uint32_t>(ByteAt(data, at + 2)) << 8 | static_cast<std::uint32_t>(ByteAt(data, at + 3));
}

// RFC 1950: method 8, window at most 2^15, header checksum; the dictionary flag is judged separately.
bool IsZlibHeader(unsigned char cmf, unsigned char flg)
{
    // Example: 78 9C passes, with method 8, window code 7, and 0x789C = 30876 = 31 × 996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((static_cast<unsigned>(cmf) << 8) | flg) % 31 == 0;
}

// The deflate data inside the container and what its trailer promises.
struct TDeflatePayload {
    // An empty optional means the container promises nothing of that kind, so that check is
    // skipped; raw deflate carries none.
    std::string_view Data;
    std::optional<std::uint32_t> Crc32;
    std::optional<std::uint32_t> Length;
    std::optional<std::uint32_t> Adler32;
};

std::optional<TDeflatePayload> GzipPayload(std::string_view source, std::string& failure)
{
    if (source.size() < kGzipHeaderSize + kGzipTrailerSize) {
        failure = "gzip stream too short";
        return std::nullopt;
    }
    if (ByteAt(source, 2) != Z_DEFLATED) {
        failure = "unsupported gzip compression method";
        return std::nullopt;
    }
    const unsigned char flags = ByteAt(source, 3);
    // The last eight bytes are always taken as the trailer, so header fields may only run up to
    // dataEnd.
    const std::size_t dataEnd = source.size() - kGzipTrailerSize;
    std::size_t position = kGzipHeaderSize;
    const auto skip = [&](std::size_t count) {
        // Comparing with the space left, instead of adding to position, cannot overflow, because
        // position never passes dataEnd.
        if (count > dataEnd - position)
            return false;
        position += count;
        return true;
    };
    const auto skipZeroTerminated = [&]() {
        // The search stops at dataEnd, so a name or comment whose zero byte lies only in the
        // trailer is rejected.
        const auto zero = source.substr(0, dataEnd).find('\0', position);
        if (zero == std::string_view::npos)
            return false;
        position = zero + 1;
        return true;
    };
    bool headerFits = true;
    if (flags & kGzipFlagExtra) {
        headerFits = skip(2);
        if (headerFits) {
            // The two bytes just skipped are the little-endian length of the extra field; for
            // example, 05 01 gives 261.
            const std::size_t extraLength = ByteAt(source, position - 2) | ByteAt(source, position - 1) << 8;
            headerFits = skip(extraLength);
        }
    }
    if (headerFits && (flags & kGzipFlagName))
        headerFits = skipZeroTerminated();
    if (headerFits && (flags & kGzipFlagComment))
        headerFits = skipZeroTerminated();
    if (headerFits && (flags & kGzipFlagHeaderCrc))
        headerFits = skip(2);
    if (!headerFits) {
        failure = "gzip header runs past the end of the stream";
        return std::nullopt;
    }
    return TDeflatePayload{source.substr(position, dataEnd - position), ReadLittleEndian32(source, dataEnd),
                           ReadLittleEndian32(source, dataEnd + 4), std::nullopt};
}

std::optional<TDeflatePayload> ZlibPayload(std::string_view source, std::string& failure)
{
    // Byte 1 can be read because the caller requires at least four bytes.
    if (ByteAt(source, 1) & kZlibFlagDictionary) {
        failure = "zlib streams with a preset dictionary are not supported";
        return std::nullopt;
    }
    if (source.size() < 2 + kZlibTrailerSize) {
        failure = "zlib stream too short";
        return std::nullopt;
    }
    const std::size_t dataEnd = source.size() - kZlibTrailerSize;
    return TDeflatePayload{source.substr(2, dataEnd - 2), std::nullopt, std::nullopt,
                           ReadBigEndian32(source, dataEnd)};
}

class TInflater {
public:
    // Negative window bits put zlib in raw mode: it expects no header and checks no trailer, since
    // the payload parsers handle both. inflateEnd runs only when this set-up succeeded.
    TInflater() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~TInflater()
    {
        if (ready_)
            inflateEnd(&stream_);
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    bool Ready() const { return ready_; }
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
    bool ready_ = false;
};

bool Inflate(std::string_view data, std::string& dest, std::size_t limit, std::string& failure)
{
    TInflater inflater;
    if (!inflater.Ready()) {
        failure = "the decompressor cannot be set up";
        return false;
    }
    z_stream& stream = inflater.Stream();
    // avail_in is a uInt, so input is handed over in pieces of at most 1 GiB, and output is
    // drained through a 64 KiB stack buffer.
    constexpr std::size_t kInputChunk = std::size_t{1} << 30;
    constexpr std::size_t kOutputChunk = 64 * 1024;
    std::size_t consumed = 0;
    unsigned char buffer[kOutputChunk];
    for (;;) {
        if (stream.avail_in == 0 && consumed < data.size()) {
            const std::size_t chunk = std::min(kInputChunk, data.size() - consumed);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + consumed));
            stream.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        stream.next_out = buffer;
        stream.avail_out = kOutputChunk;
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = kOutputChunk - stream.avail_out;
        // dest never exceeds limit, so this cannot wrap. With limit 1000, 900 bytes held and 150
        // produced, 150 > 100 fails before anything is appended.
        if (produced > limit - dest.size()) {
            failure = "uncompressed data larger than " + std::to_string(limit) + " bytes";
            return false;
        }
        dest.append(reinterpret_cast<const char*>(buffer), produced);
        if (result == Z_STREAM_END)
            return true;
        // Z_BUF_ERROR means no progress was possible; once all input has been given and taken, the
        // stream ended before its end marker. With input still to give, the loop refills instead.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && consumed == data.size()) {
            failure = "compressed data truncated";
            return false;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            failure = std::string("compressed data corrupt: ") + (stream.msg != nullptr ? stream.msg : zError(result));
            return false;
        }
    }
}

} // namespace

// Only bit 3 of the method byte is tested here, which method 8 sets; GzipPayload then requires
// exactly 8.
TCompressedContainer DetectCompressedContainer(std::string_view source)
{
    if (source.size() >= 3 && ByteAt(source, 0) == 0x1F && ByteAt(source, 1) == 0x8B && (ByteAt(source, 2) & 0x08))
        return TCompressedContainer::ccGzip;
    // Anything else is taken as headerless deflate, whose only check is that it inflates to its
    // end.
    if (source.size() >= 2 && IsZlibHeader(ByteAt(source, 0), ByteAt(source, 1)))
        return TCompressedContainer::ccZlib;
    return TCompressedContainer::ccRawDeflate;
}

bool UnwrapCompressedStream(std::string_view source, std::string& dest, std::string& failure, std::size_t limit)
{
    dest.clear();
    failure.clear();
    // Four bytes cover the zlib header that ZlibPayload reads before its own length check.
    if (source.size() < 4) {
        failure = "compressed stream too short";
        return false;
    }
    std::optional<TDeflatePayload> payload;
    switch (DetectCompressedContainer(source)) {
    case TCompressedContainer::ccGzip: payload = GzipPayload(source, failure); break;
    case TCompressedContainer::ccZlib: payload = ZlibPayload(source, failure); break;
    case TCompressedContainer::ccRawDeflate: payload = TDeflatePayload{source, {}, {}, {}}; break;
    }
    if (!payload)
        return false;
    // The promised length may be hostile, so the reservation is capped by the limit.
    if (payload->Length)
        dest.reserve(std::min<std::size_t>(*payload->Length, limit));
    if (!Inflate(payload->Data, dest, limit, failure))
        return false;

    const auto* bytes = reinterpret_cast<const Bytef*>(dest.data());
    if (payload->Crc32 && crc32_z(crc32_z(0, Z_NULL, 0), bytes, dest.size()) != *payload->Crc32) {
        failure = "gzip CRC-32 mismatch";
        return false;
    }
    // The trailer stores the length modulo 2^32, so the inflated size is compared the same way.
    if (payload->Length && static_cast<std::uint32_t>(dest.size()) != *payload->Length) {
        failure = "gzip length mismatch";
        return false;
    }
    if (payload->Adler32 && adler32_z(adler32_z(0, Z_NULL, 0), bytes, dest.size()) != *payload->Adler32) {
        failure = "zlib Adler-32 mismatch";
        return false;
    }
    return true;
}
