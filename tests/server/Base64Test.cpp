#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ServerKeys.h"

namespace {

using Wispmarsh::Server::Base64Decode;
using Wispmarsh::Server::Base64Encode;

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Base64, EncodingsOfEveryTailLengthDecodeToTheirBytes) {
    const std::vector<std::string> plains = {
        "", "A", "AB", "ABC", "ABCD", "hello world", std::string("\0\xff\x80", 3)};
    for (const std::string& plain : plains) {
        const auto text = Base64Encode(Bytes(plain));
        EXPECT_EQ(Base64Decode(text), Bytes(plain)) << text;
    }
    EXPECT_EQ(Base64Decode("QUI="), Bytes("AB"));
    EXPECT_EQ(Base64Decode("+/+/"), (std::vector<uint8_t>{0xfb, 0xff, 0xbf}));
}

// Each was taken before, some with bytes that do not match the text.
TEST(Base64, TextsThatAreNoCanonicalEncodingAreRefused) {
    for (const char* text : {
             "9=9z",      // padding in the middle
             "QQ==    ",  // blanks after the text (were read as three bytes)
             "    QQ==",  // blanks before it
             "QQ=A",      // a symbol after the padding
             "====",      // padding only
             "A===",      // three padding symbols
             "QR==",      // spare bits set: "QQ==" is the encoding of 'A'
             "QUJ=",      // the same with one padding symbol
             "QUJD\n",    // not whole groups
             "QU-D",      // outside the standard alphabet
             "QU_D",
         }) {
        EXPECT_FALSE(Base64Decode(text)) << '"' << text << '"';
    }
}

}  // namespace
