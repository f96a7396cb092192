#pragma once

// Unpacking a compressed database stream: gzip, zlib or raw deflate, told apart by their headers.

#include <cstddef>
#include <string>
#include <string_view>

enum class TCompressedContainer { ccGzip, ccZlib, ccRawDeflate };

// Which container a stream is: gzip (1F 8B, method bit set), any valid zlib header, otherwise raw.
TCompressedContainer DetectCompressedContainer(std::string_view source);

// Output is bounded so a small hostile file cannot claim gigabytes of memory.
inline constexpr std::size_t kUnwrapOutputLimit = 64u * 1024u * 1024u;

// Inflates SOURCE into DEST. True only when the whole stream inflated to its end within LIMIT bytes
// and the container's check (gzip CRC-32 and length, zlib Adler-32) matched. On false, FAILURE tells
// why and DEST holds whatever was produced.
bool UnwrapCompressedStream(std::string_view source, std::string& dest, std::string& failure,
                            std::size_t limit = kUnwrapOutputLimit);
