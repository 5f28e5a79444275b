// The packet codec: first match, case-sensitive names, verbatim values.

#include "common/packet.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The constructor writes the GBN field from the packet kind, and each Add appends its field in
// call order just before the closing marker.
TEST(Packet, CreateAndAddBuildTheCanonicalText)
{
    Packet login(PKT_LOGIN);
    login.AddTagInt("P-ID", 0);
    login.AddTagInt("P-CP", 5);
    login.AddTagInt("P-REF", 0);
    login.AddTag("P-VER", "2.0");
    EXPECT_EQ(login.GetText(), "<PKT><GBN>1</GBN><P-ID>0</P-ID><P-CP>5</P-CP><P-REF>0</P-REF><P-VER>2.0</P-VER></PKT>");

    struct Case {
        const char* before;
        const char* after;
    } adds[] = {
        {"", ""},                                       // no "</PKT>": unchanged
        {"free text", "free text"},
        {"<PKT></PKT>x</PKT>", "<PKT><A>1</A></PKT>x</PKT>"},   // before the first marker
    };
    // AddTag inserts just before the first "</PKT>" in the text, even when later text follows it.
    // Text without that marker is left unchanged.
    for (const Case& c : adds) {
        Packet p{std::string(c.before)};
        p.AddTag("A", "1");
        EXPECT_EQ(p.GetText(), c.after) << c.before;
    }
}

// GetTag takes the text between the first "<name>" and the first "</name>", both searched from the
// start of the packet. That explains the nested case "<A><A>x</A></A>" giving "<A>x" and the
// misplaced close marker giving an empty value.
TEST(Packet, GetTagTakesTheFirstMatchAndSearchesTheCloseMarkerFromTheStart)
{
    struct Case {
        const char* text;
        const char* name;
        const char* expected;
    } cases[] = {
        {"<PKT><GBN>1</GBN><P-ID>7</P-ID></PKT>", "ID", "dflt"},   // "<ID>" is not inside "<P-ID>"
        {"<PKT><gbn>3</gbn></PKT>", "GBN", "dflt"},                 // case-sensitive
        {"<PKT><A>1</A><A>2</A></PKT>", "A", "1"},
        {"<A><A>x</A></A>", "A", "<A>x"},
        {"</A><A>x</A>", "A", ""},                                 // close marker before the value
        {"<PKT><GBN>2</GBN><B>1</B></PKT>", "PKT", "<GBN>2</GBN><B>1</B>"},
        {"<PKT><M><img src=x.gif>한글</M></PKT>", "M", "<img src=x.gif>한글"},
        {"<PKT><A>open only</PKT>", "A", "dflt"},
        {"<PKT><E></E></PKT>", "E", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Packet(std::string(c.text)).GetTag(c.name, "dflt"), c.expected) << c.text;
    // Without an explicit default, a missing field reads as the empty string.
    EXPECT_EQ(Packet(PKT_MSG).GetTag("X"), "");
}

// The digits are read after optional leading white space and one sign, up to the first non-digit,
// and the result is clamped to the int range. A missing field gives the default, while an empty or
// non-numeric value gives 0.
TEST(Packet, GetTagIntReadsLikeWcstolWith32BitLimits)
{
    struct Case {
        const char* value;   // nullptr: field missing
        int expected;
    } cases[] = {
        {nullptr, -9}, {"", 0},           {"42", 42},   {"12ab", 12},
        {"ab", 0},     {"-17", -17},      {"  +8", 8},  {"\t 3 4", 3},
        {"2147483647", INT_MAX}, {"4294967295", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN}, {"- 5", 0},
    };
    for (const Case& c : cases) {
        Packet p(PKT_VER);
        if (c.value)
            p.AddTag("N", c.value);
        EXPECT_EQ(p.GetTagInt("N", -9), c.expected) << (c.value ? c.value : "(missing)");
    }
}

TEST(Packet, RemoveAndSetTag)
{
    Packet p(std::string("<PKT><GBN>2</GBN><B>1</B><C>2</C></PKT>"));
    // SetTagInt removes the old field and appends the new one at the end, so B moves after C.
    p.SetTagInt("B", 9);
    EXPECT_EQ(p.GetText(), "<PKT><GBN>2</GBN><C>2</C><B>9</B></PKT>");

    // Identical copies of the first value go; another value of the same name stays.
    Packet q(std::string("<PKT><A>1</A><A>2</A><A>1</A></PKT>"));
    // The first value, "1", is matched against every element of that name; both "<A>1</A>" copies
    // go, and "<A>2</A>" stays.
    q.RemoveTag("A");
    EXPECT_EQ(q.GetText(), "<PKT><A>2</A></PKT>");

    // A missing field removes only literally empty elements.
    Packet r(std::string("<PKT><Z></Z><Y>1</Y><Z></Z></PKT>"));
    r.RemoveTag("Z");
    EXPECT_EQ(r.GetText(), "<PKT><Y>1</Y></PKT>");

    Packet s(std::string("<PKT><T>x</T></PKT>"));
    s.SetTag("T", "<b>y</b>");
    EXPECT_EQ(s.GetTag("T"), "<b>y</b>");
}

TEST(Packet, FromUtf8DecodesExactlyTheGivenBytes)
{
    const std::string wire = "<PKT><T>\xED\x95\x9C</T></PKT>\r\n";
    Packet p(std::string("old"));
    // FromUtf8 replaces the old text completely, and the length excludes the trailing CR LF, so
    // the text ends at "</PKT>".
    p.FromUtf8(wire.data(), wire.size() - 2);
    EXPECT_EQ(p.GetTag("T"), "한");
    EXPECT_EQ(p.GetText().size(), wire.size() - 2);

    p.FromUtf8(wire.data(), 0);
    EXPECT_EQ(p.GetText(), "");

    // A sequence cut short or invalid bytes become U+FFFD; nothing past `length` is read.
    const char broken[] = {'<', 'T', '>', '\xED', '\x95', '<', '\xFF', 'Z'};
    // Here the cut pair ED 95 yields two U+FFFD and the lone FF one. The 'Z' at index 7 lies
    // outside `length` and is never read.
    p.FromUtf8(broken, 7);
    EXPECT_EQ(p.GetText(), "<T>\xEF\xBF\xBD\xEF\xBF\xBD<\xEF\xBF\xBD");
}

} // namespace
