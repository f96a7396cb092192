/*
 * Tests DetectCompressedContainer and UnwrapCompressedStream. Valid gzip, zlib and raw deflate
 * streams must be recognised and inflated back to the sample text. Broken streams must fail with a
 * non-empty failure text, which must match exactly where the case gives one. A size cap must stop
 * inflation whatever the stream claims. The cases pair Deflate's second argument 15 + 16 with
 * gzip, 10 to 15 with zlib, and -15 with raw deflate.
 */
#include "engine/templates/DatabaseDecompression.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using templates_test::Deflate;
using templates_test::Gzip;

// The text is 2000 lines of 18 fixed bytes plus the number's digits: 36000 + 6890 = 42890 bytes.
// Cutting its streams in half or dropping their last 40 bytes therefore removes compressed data,
// not only a trailer.
std::string SampleText()
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "<template id=\"" + std::to_string(i) + "\"/>\n";
    return text;
}

struct ValidCase {
    const char* name;
    std::string stream;
    TCompressedContainer container;
};

// gz_header keeps raw pointers, so the extra, name and comment arrays are static: they must
// outlive this function because Deflate reads the header after it returns. Setting hcrc to 1 asks
// for the two-byte header CRC as well.
gz_header HeaderWithEveryField()
{
    static unsigned char extra[] = {'A', 'B', 3, 0, 'x', 'y', 'z'};
    static char name[] = "carnwold.xml";
    static char comment[] = "built by a test";
    gz_header header{};
    header.extra = extra;
    header.extra_len = sizeof extra;
    header.name = reinterpret_cast<Bytef*>(name);
    header.comment = reinterpret_cast<Bytef*>(comment);
    header.hcrc = 1;
    header.os = 3;
    return header;
}

TEST(UnwrapCompressedStreamTest, InflatesEveryContainerAndHeaderForm)
{
    const std::string text = SampleText();
    gz_header header = HeaderWithEveryField();
    const ValidCase cases[] = {
        {"gzip plain", Gzip(text), TCompressedContainer::ccGzip},
        {"gzip with extra, name, comment and header CRC", Deflate(text, 15 + 16, 9, &header),
         TCompressedContainer::ccGzip},
        {"zlib 78 9C", Deflate(text, 15, 6), TCompressedContainer::ccZlib},
        {"zlib 78 DA", Deflate(text, 15, 9), TCompressedContainer::ccZlib},
        {"zlib 78 01", Deflate(text, 15, 1), TCompressedContainer::ccZlib},
        {"zlib small window", Deflate(text, 10, 9), TCompressedContainer::ccZlib},
        {"raw deflate", Deflate(text, -15), TCompressedContainer::ccRawDeflate},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DetectCompressedContainer(c.stream), c.container);
        std::string out;
        std::string failure;
        EXPECT_TRUE(UnwrapCompressedStream(c.stream, out, failure)) << failure;
        EXPECT_EQ(out, text);
    }
}

TEST(UnwrapCompressedStreamTest, GzipHeaderBytesAreRecognised)
{
    const std::string gzip = Gzip("x");
    EXPECT_EQ(static_cast<unsigned char>(gzip[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(gzip[1]), 0x8B);
    const std::string zlibDefault = Deflate("x", 15, 6);
    EXPECT_EQ(static_cast<unsigned char>(zlibDefault[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(zlibDefault[1]), 0x9C);
    const std::string zlibBest = Deflate("x", 15, 9);
    EXPECT_EQ(static_cast<unsigned char>(zlibBest[1]), 0xDA);
}

struct BrokenCase {
    const char* name;
    std::string stream;
    const char* failure;
};

// Flips the low bit of the byte FROMEND places before the end. A gzip stream ends in a CRC-32 and
// then a length, four bytes each, so 8 hits the CRC and 4 hits the length. A zlib stream ends in
// its Adler-32, so 1 hits that value's last byte.
std::string WithByteChanged(std::string stream, std::size_t fromEnd)
{
    stream[stream.size() - fromEnd] = static_cast<char>(stream[stream.size() - fromEnd] ^ 0x01);
    return stream;
}

// Builds a 10-byte gzip header with method 8 and the given flag byte, followed by FIELDS and eight
// zero bytes for the trailer, with no compressed data. The expected failures show that the final
// eight bytes are never used as header room; otherwise the header CRC or the name's terminator
// would be found among those zeros.
std::string GzipHeaderOnly(unsigned char flags, std::string_view fields)
{
    std::string stream = {'\x1F', '\x8B', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
    stream += fields;
    stream += std::string(8, '\0'); // trailer
    return stream;
}

TEST(UnwrapCompressedStreamTest, RejectsBrokenStreams)
{
    const std::string text = SampleText();
    const std::string gzip = Gzip(text);
    const std::string zlib = Deflate(text, 15, 9);
    const std::string raw = Deflate(text, -15);
    std::string gzipMethod9 = gzip;
    gzipMethod9[2] = 9;
    // A valid zlib header with the preset-dictionary flag: 78 BB (0x78BB % 31 == 0).
    std::string zlibDictionary = zlib;
    // 0xBB has the flag byte's 0x20 dictionary bit set.
    zlibDictionary[1] = static_cast<char>(0xBB);

    const BrokenCase cases[] = {
        {"gzip CRC changed", WithByteChanged(gzip, 8), "gzip CRC-32 mismatch"},
        {"gzip length changed", WithByteChanged(gzip, 4), "gzip length mismatch"},
        {"zlib Adler-32 changed", WithByteChanged(zlib, 1), "zlib Adler-32 mismatch"},
        {"gzip cut in the data", gzip.substr(0, gzip.size() / 2), nullptr},
        {"raw deflate cut short", raw.substr(0, raw.size() / 2), "compressed data truncated"},
        {"zlib cut short", zlib.substr(0, zlib.size() - 40), nullptr},
        {"gzip method 9", gzipMethod9, "unsupported gzip compression method"},
        {"gzip extra field longer than the stream", GzipHeaderOnly(0x04, std::string("\xFF\x7F", 2)),
         "gzip header runs past the end of the stream"},
        {"gzip name without its terminator", GzipHeaderOnly(0x08, "name"), "gzip header runs past the end of the stream"},
        {"gzip header CRC missing", GzipHeaderOnly(0x02, ""), "gzip header runs past the end of the stream"},
        {"zlib preset dictionary", zlibDictionary, "zlib streams with a preset dictionary are not supported"},
        {"shorter than four bytes", std::string("\x1F\x8B\x08", 3), "compressed stream too short"},
        {"plain text taken as raw deflate", std::string("<ferrox><templates/></ferrox>"), nullptr},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        std::string failure;
        EXPECT_FALSE(UnwrapCompressedStream(c.stream, out, failure));
        EXPECT_FALSE(failure.empty());
        // A null failure leaves the text unchecked: for streams cut in the data or plain text, the
        // test does not fix which check fails first.
        if (c.failure != nullptr) {
            EXPECT_EQ(failure, c.failure);
        }
    }
}

TEST(UnwrapCompressedStreamTest, OutputIsBoundedWhateverTheTrailerClaims)
{
    // A megabyte of zeros compresses to about a kilobyte; its trailer length is honest but too large.
    const std::string zeros(1 << 20, '\0');
    std::string out;
    std::string failure;
    EXPECT_FALSE(UnwrapCompressedStream(Gzip(zeros), out, failure, 64 * 1024));
    EXPECT_EQ(failure, "uncompressed data larger than 65536 bytes");
    EXPECT_LE(out.size(), 64u * 1024u);

    // The cap is inclusive: 1 << 20 = 1048576 bytes passes with a cap of exactly that size. out
    // still held up to 65536 bytes from the failed call, so the exact size also shows that the
    // call replaces out rather than appending to it.
    EXPECT_TRUE(UnwrapCompressedStream(Gzip(zeros), out, failure, zeros.size())) << failure;
    EXPECT_EQ(out.size(), zeros.size());
}

} // namespace
