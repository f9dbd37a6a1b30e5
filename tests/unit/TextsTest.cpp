/*
 * Pins the fixed Windows-1251 texts by byte count and UTF-8 form, and checks that the converters
 * throw on malformed input.
 */
#include <gtest/gtest.h>

#include <string>

#include "Exceptions.h"
#include "Text.h"
#include "../../resources/Texts.h"

TEST(Texts, TitleIsSixteenWindows1251Characters) {
  const std::string title = kApplicationTitle;
  EXPECT_EQ(title.size(), 16u);
  EXPECT_EQ(AnsiToUtf8(title), "Сведения о Marvo");
}

TEST(Texts, LoadFailureMessageIsThirtyTwoBytesWithABareCarriageReturn) {
  const std::string message = kLoadFailureMessage;
  // Fatal, since message[17] and substr(18) below need that length: 17 letters and spaces, the
  // return, then 14 more.
  ASSERT_EQ(message.size(), 32u);
  EXPECT_EQ(message[17], '\r');
  EXPECT_EQ(message.find('\n'), std::string::npos);
  EXPECT_EQ(message.substr(18), "   marvo.htm !");
  EXPECT_EQ(AnsiToUtf8(message), "Не могу загрузить\r   marvo.htm !");
}

TEST(Texts, ConversionsRejectBrokenInput) {
  EXPECT_THROW(AnsiToUtf8("\xFF", "UTF-8"), Exception);
  // A high surrogate with no low one after it encodes no character.
  EXPECT_THROW(WideToUtf8(std::u16string(1, u'\xD800')), Exception);
  EXPECT_EQ(AnsiToWide("\xB8", "WINDOWS-1251"), u"ё");
}
