// The listing order must not change with the move off Qt: our case-folding
// table gives every code point the same simple lower case as Qt's. Linux
// only, since it needs Qt; the rest of the text rules are in text_test.
#include "platform/utf8.h"

#include <QChar>
#include <gtest/gtest.h>

TEST(CaseFolding, MatchesQtForEveryCodePoint) {
    int differences = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (SimpleLower(cp) != QChar::toLower(cp) && ++differences < 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(cp);
    }
    EXPECT_EQ(differences, 0);
}
