// The hash that names the record's journals: the standard's vectors, and
// the lengths where the padding takes one block or two.
#include "shuffle/sha256.h"

#include <gtest/gtest.h>

#include <string>

TEST(Sha256, KnownVectors) {
    struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
}

TEST(Sha256, PaddingAtBlockEdges) {
    struct {
        std::size_t length;
        const char* digest;
    } cases[] = {
        {55, "576a1bf8d4478657e6dc4af9398544765c2a92cde28478b019235cfed315fc09"},
        {56, "9b20501dfd1d99161c257950f3444f3e49230c351c5c8e0943ef369f85f5205d"},
        {63, "30b345906b493f06f69444b6521113511c242f30e29840462950035043682f1e"},
        {64, "d8bc63b4fc1156e5e7d95a418b9bf54cd3174bedbc2db40f74895349b229b3c0"},
        {119, "7a6589821178918ca8d9edaba5abfc1e9b2669564f4469b66885379c1530b2c8"},
        {120, "655250427d56b1b0eeb8497d21428704273458a01772d6881b65c0abac0f8a98"},
    };
    for (const auto& c : cases) {
        std::string input;
        for (std::size_t i = 0; i < c.length; ++i)
            input.push_back(static_cast<char>((i * 7) & 255));
        EXPECT_EQ(Sha256Hex(input), c.digest) << c.length << " bytes";
    }
}

TEST(Sha256, JournalNamesStayAsTheyWere) {
    // A folder's journal is named by the first 32 digits; earlier versions
    // named this folder's journal so.
    EXPECT_EQ(Sha256Hex("/home/user/Music/Stage").substr(0, 32),
              "f1283ad2965ad5155a369e6e57233c80");
}
