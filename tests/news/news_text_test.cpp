#include "news/news_text.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/news/gbk_rule.h"

namespace {

struct FindCase {
    const char* name;
    std::string text;
    std::string marker;
    int expected;
};

TEST(NewsTextFind, StepsOverDoubleByteCharacters) {
    const FindCase cases[] = {
        {"plain", "xx id=1", "id=", 3},
        {"first of two", "id=1 id=2", "id=", 0},
        {"absent", "identity", "id=", -1},
        {"empty text", "", "id=", -1},
        // 0xB0 0x69 is one GBK character whose second byte is 'i': "id=" must not start there.
        {"second byte is a marker letter", "\xB0" "id=7", "id=", -1},
        {"real marker after such a character", "\xB0" "id=7 id=8", "id=", 6},
        {"second byte of title=", "\xC4" "title=x title=y", "title=", 9},
        {"single-byte text before", "ab\xB0\xA1" "href=", "href=", 4},
        // A lead byte at the very end has no second byte and counts as one.
        {"trailing lead byte", "href=\xB0", "href=", 0},
    };
    for (const FindCase& c : cases) {
        EXPECT_EQ(CNewsText(c.text, IsGbkLeadByte).Find(c.marker), c.expected) << c.name;
    }
}

TEST(NewsTextFind, WithoutLeadBytesEveryPositionIsTried) {
    EXPECT_EQ(CNewsText("\xB0" "id=7", NoLeadByte).Find("id="), 1);
}

TEST(NewsTextMid, ClampsStartAndCount) {
    const CNewsText text("abcdef", NoLeadByte);
    struct MidCase {
        int start;
        int count;
        const char* expected;
    };
    const MidCase cases[] = {
        {0, 6, "abcdef"}, {2, 3, "cde"},  {-4, 2, "ab"},  {2, -1, ""},     {4, 10, "ef"},
        {6, 1, ""},       {9, 2, ""},     {-1, -1, ""},   {0, 2147483647, "abcdef"},
    };
    for (const MidCase& c : cases) {
        EXPECT_EQ(text.Mid(c.start, c.count), c.expected) << c.start << "," << c.count;
    }
}

TEST(NewsTextMid, OneArgumentTakesTheRestBeforeClamping) {
    const CNewsText text("abcdef", NoLeadByte);
    EXPECT_EQ(text.Mid(4), "ef");
    // mid(-2) asks for length + 2 bytes from -2: clamped to the whole text.
    EXPECT_EQ(text.Mid(-2), "abcdef");
    EXPECT_EQ(text.Mid(7), "");
    // length - start does not fit an int here; the count still clamps to the text.
    EXPECT_EQ(text.Mid(INT_MIN + 1), "abcdef");
}

TEST(NewsTextTrim, RemovesTheSixBlanksAtBothEndsOnly) {
    EXPECT_EQ(TrimNews(" \t\r\n\v\fa b\r\nc \t\r\n\v\f"), "a b\r\nc");
    EXPECT_EQ(TrimNews(" \r\n "), "");
    EXPECT_EQ(TrimNews(""), "");
}

struct NoticeCase {
    const char* name;
    std::string text;
    NewsNotice expected;
};

TEST(CutNewsNotice, FieldsOfATable) {
    const NoticeCase cases[] = {
        {"four CR LF lines with blanks",
         "id= 20261222 \r\ntitle=  新版本发布 \r\ndescription=\t修复了若干问题。 \r\nhref= http://example.test/a \r\n",
         {"20261222", "新版本发布", "修复了若干问题。", "http://example.test/a"}},
        {"description over several lines keeps its inner breaks",
         "id=7\r\ntitle=T\r\ndescription=line one\r\nline two\r\n\r\nline four\r\nhref=http://x.test/\r\n",
         {"7", "T", "line one\r\nline two\r\n\r\nline four", "http://x.test/"}},
        {"one line, no blanks", "id=1title=Tdescription=Dhref=L", {"1", "T", "D", "L"}},
        {"empty values", "id=9\ntitle=\ndescription=\nhref=\n", {"9", "", "", ""}},
        {"empty text", "", {"", "", "", ""}},
        {"no markers at all", "<html>404 Not Found</html>", {"", "", "", ""}},
        {"no id= although title= is there", "<a title=\"x\" href=\"y\">", {"", "", "", ""}},
        // Without description= the title is empty and the description runs from byte 11 to href=.
        {"description= missing", "id=1\ntitle=T\nhref=L", {"1", "", "T", "L"}},
        // Without href= the description is empty and the link is the text from byte 4 on.
        {"href= missing", "id=1\ntitle=T\ndescription=D",
         {"1", "T", "", "title=T\ndescription=D"}},
        {"title= missing: no id can be cut", "id=1\ndescription=D\nhref=L", {"", "", "D", "L"}},
        {"href= before description=", "id=1\ntitle=T\nhref=L\ndescription=D",
         {"1", "T\nhref=L", "", "L\ndescription=D"}},
        // GBK bytes whose second halves are 'h', 'i', 't' must not end the fields early.
        {"GBK text with marker letters as second bytes",
         "id=\xB0" "id=\r\ntitle=\xC4" "title=\r\ndescription=\xB5" "href=\r\nhref=http://g.test/\r\n",
         {"\xB0" "id=", "\xC4" "title=", "\xB5" "href=", "http://g.test/"}},
    };
    for (const NoticeCase& c : cases) {
        const NewsNotice notice = CutNewsNotice(c.text, IsGbkLeadByte);
        EXPECT_EQ(notice.id, c.expected.id) << c.name;
        EXPECT_EQ(notice.title, c.expected.title) << c.name;
        EXPECT_EQ(notice.description, c.expected.description) << c.name;
        EXPECT_EQ(notice.link, c.expected.link) << c.name;
    }
}

}  // namespace
