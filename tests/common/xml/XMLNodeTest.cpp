// Node readers and writers, the formatting pass, and xmllint as an
// independent XPath peer.
#include "core/KelMessageBox.h"
#include "PromptScript.h"
#include "TestFiles.h"
#include "xml/XMLNode.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// A failed parse is only recorded, so the caller still gets a document. Node handles point into
// it, which is why each test keeps the document in a variable while it uses its nodes.
pugi::xml_document Parse(const char* text) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text));
    return doc;
}

// Raw format adds no indentation or line breaks, so whitespace in the result is text held in the
// tree.
std::string Raw(pugi::xml_node n) {
    std::ostringstream s;
    n.print(s, "", pugi::format_raw);
    return s.str();
}

// A doubled backslash in this literal is a single one in the attribute: s1 holds a backslash and
// the letter n, not a line break. The tab in list is a real one.
const char* kSample = "<r i1=\"12abc\" i2=\" -3\" i3=\"abc\" i4=\"\" i5=\"12.5\" "
                      "i6=\"2147483648\" i7=\"-99999999999\" i8=\"123456789012345678901234567890\" "
                      "b1=\"TRUE\" b2=\"True\" b3=\"False\" b4=\"1\" b5=\"yes\" "
                      "d1=\"1.5e3\" d2=\"1,5\" d3=\" 2.25 \" d4=\"-INF\" d5=\".5\" d6=\"5.\" d7=\"1e\" "
                      "s1=\"a\\nb\" s2=\"a\\tb\" s3=\"\\\\n\" list=\"1   2.5\t-3e2\" list2=\"1 x 2\">"
                      "<e>text in element</e><t>plain text</t><n v=\"7\"><m v=\"8\"/></n></r>";

} // namespace

TEST(XMLNode, IntReadingLikeAtol) {
    auto doc = Parse(kSample);
    pugi::xml_node r = doc.document_element();
    // The default 5 comes back for a missing or empty value, while text with no leading digits
    // reads as 0. Digits count up to the first other character, so "12.5" gives 12. The lowest int
    // is spelled as a subtraction because 2147483648 does not fit an int.
    const std::pair<const char*, int> cases[] = {
        {"@missing", 5},
        {"@i4", 5},
        {"@i3", 0},
        {"@i1", 12},
        {"@i2", -3},
        {"@i5", 12},
        // a value beyond int is held at its nearest end, not wrapped
        {"@i6", 2147483647},
        {"@i7", -2147483647 - 1},
        {"@i8", 2147483647},
        {"n/@v", 7},
        {"n/m/@v", 8},
        {"e", 5},
        {"[", 5}, // an element has no value; a bad expression
                  // gives the default
    };
    for (const auto& [xpath, expected] : cases)
        EXPECT_EQ(GetNodeIntValue(r, xpath, 5), expected) << xpath;
}

TEST(XMLNode, BoolReading) {
    auto doc = Parse(kSample);
    pugi::xml_node r = doc.document_element();
    // For the recognised words the default is the opposite of the expected result, so a pass
    // proves the text was read. "1" is tried with both defaults and returns each, which shows it
    // is not taken as true.
    const std::tuple<const char*, bool, bool> cases[] = {
        {"@b1", false, true}, {"@b2", false, true}, {"@b3", true, false},     {"@b4", false, false},
        {"@b4", true, true},  {"@b5", true, true},  {"@missing", true, true},
    };
    for (const auto& [xpath, def, expected] : cases)
        EXPECT_EQ(GetNodeBoolValue(r, xpath, def), expected) << xpath;
}

TEST(XMLNode, DoubleReadingInTheXmlFloatSyntax) {
    auto doc = Parse(kSample);
    pugi::xml_node r = doc.document_element();
    // The whole text must be a number, apart from blanks around it: "1,5" and "1e" give the
    // default -1 rather than 1.
    const std::pair<const char*, double> cases[] = {
        {"@d1", 1500}, {"@d2", -1}, {"@d3", 2.25}, {"@d4", -HUGE_VAL}, {"@d5", 0.5},
        {"@d6", 5},    {"@d7", -1}, {"@i3", -1},   {"@missing", -1},   {"e", -1},
    };
    for (const auto& [xpath, expected] : cases)
        EXPECT_EQ(GetNodeDoubleValue(r, xpath, -1), expected) << xpath;
    // With a decimal comma in force, a reader that follows the C locale would stop at the point
    // and read "2.25" as 2.
    setlocale(LC_NUMERIC, "ru_RU.UTF-8"); // a comma locale must not matter
    EXPECT_EQ(GetNodeDoubleValue(r, "@d3", -1), 2.25);
    EXPECT_EQ(GetNodeDoubleList(r, "@list"), (std::vector<double>{1, 2.5, -300}));
    // The locale belongs to the whole process, so it is put back before later tests run.
    setlocale(LC_NUMERIC, "C");
    // The list ends at the first item that is not a number; the 2 after "x" is not reached.
    EXPECT_EQ(GetNodeDoubleList(r, "@list2"), std::vector<double>{1});
    EXPECT_TRUE(GetNodeDoubleList(r, "@missing").empty());
}

TEST(XMLNode, StringReading) {
    auto doc = Parse(kSample);
    pugi::xml_node r = doc.document_element();
    // Only the pair backslash and n is turned into a line break; backslash and t stays as two
    // characters. In s3, two backslashes and an n, the second backslash pairs with the n and the
    // first remains.
    EXPECT_EQ(GetNodeStringValue(r, "@s1", "d"), "a\nb");
    EXPECT_EQ(GetNodeStringValue(r, "@s2", "d"), "a\\tb");
    EXPECT_EQ(GetNodeStringValue(r, "@s3", "d"), "\\\n");
    EXPECT_EQ(GetNodeStringValue(r, "e", "d"), "d"); // an element, even with text
    EXPECT_EQ(GetNodeStringValue(r, "e/text()", "d"), "text in element");
    EXPECT_EQ(GetNodeStringValue(r, "@missing", nullptr), "");
    EXPECT_EQ(GetNodeWideStringValue(r, L"@s1", QStringLiteral("d")), QStringLiteral("a\nb"));
    EXPECT_EQ(GetNodeWideStringValue(r, QStringLiteral("@missing")), QString());
    // Narrow texts are code page 1251.
    auto cyr = Parse("<r a=\"Привет\"/>");
    // Six letters give six bytes, one each, though the parsed text is UTF-8 with two bytes per
    // letter.
    EXPECT_EQ(GetNodeStringValue(cyr.document_element(), "@a", ""), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(XMLNode, AttributesAndElements) {
    pugi::xml_document doc;
    pugi::xml_node root = AddElement(doc, "root");
    AddAttribute(root, "b", true);
    AddAttribute(root, "n", -42);
    AddAttribute(root, "d", 0.1);
    AddAttribute(root, "big", 1e300);
    AddAttribute(root, "narrow", "\xCF\xF0\xE8");
    AddAttribute(root, "wide", L"w");
    AddAttribute(root, "x", QStringLiteral("first"));
    AddAttribute(root, "x", QStringLiteral("second")); // replaces
    EXPECT_EQ(Raw(root),
              "<root b=\"true\" n=\"-42\" d=\"0.1\" big=\"1e+300\" narrow=\"При\" wide=\"w\" x=\"second\"/>");
    EXPECT_EQ(GetNodeIntValue(root, "@n", 0), -42);
    EXPECT_EQ(GetNodeDoubleValue(root, "@d", 0), 0.1);
    EXPECT_EQ(GetNodeDoubleValue(root, "@big", 0), 1e300);
    // A third has no short decimal form, so it comes back equal only if enough digits are written.
    // NaN differs even from itself and needs its own check.
    for (double v : {1.0 / 3, -2.5e-7, 123456789.125, std::nan("")}) {
        AddAttribute(root, "v", v);
        const double back = GetNodeDoubleValue(root, "@v", 0);
        EXPECT_TRUE(back == v || (std::isnan(v) && std::isnan(back))) << v;
    }

    pugi::xml_node a = AddElement(root, "a", "\xD2\xE5\xEA\xF1\xF2"); // "Текст" in code page 1251
    AddElement(root, "empty", "");
    EXPECT_EQ(Raw(a), "<a>Текст</a>");
    EXPECT_EQ(GetElement(root, "a"), a);
    // The path does find something here, but an attribute is not an element, so the result is
    // null.
    EXPECT_FALSE(GetElement(root, "@b"));
    EXPECT_FALSE(GetElement(root, "missing"));
    EXPECT_EQ(GetElement(a), a);
    EXPECT_FALSE(GetElement(a.first_child()));
    // An existing element is returned as it is; only a missing one is created, as the last child
    // of the given parent.
    EXPECT_EQ(GetElementOrCreate(root, "a"), a);
    pugi::xml_node c = GetElementOrCreate(root, "c");
    EXPECT_EQ(c.parent(), root);
    EXPECT_EQ(root.last_child(), c);
    EXPECT_EQ(GetElementOrCreate(doc, "root"), root);
}

TEST(XMLNode, CopyAndRenameElements) {
    auto doc = Parse("<r><old a=\"1\" b=\"2\"><x>t</x></old><after/></r>");
    pugi::xml_node old = doc.document_element().first_child();
    // The copy takes the attributes and the whole subtree and is placed right after its source,
    // ahead of "after".
    pugi::xml_node copy = copyElementToName(old, "copy");
    EXPECT_EQ(Raw(copy), "<copy a=\"1\" b=\"2\"><x>t</x></copy>");
    pugi::xml_node e = old;
    EXPECT_EQ(renameElementToName(e, "renamed"), 0);
    // The renamed element keeps the old one's position, and the earlier copy is unaffected.
    EXPECT_EQ(
        Raw(doc.document_element()),
        "<r><renamed a=\"1\" b=\"2\"><x>t</x></renamed><copy a=\"1\" b=\"2\"><x>t</x></copy><after/></r>");
    Torvel::PromptScript script;
    // The null node below raises a prompt, so its answer has to be queued before the call.
    script.Reply(IDNO);
    EXPECT_FALSE(copyElementToName(pugi::xml_node(), "x"));
    ASSERT_EQ(script.Count(), 1);
    EXPECT_TRUE(script.Last().text.contains(QStringLiteral("XMLLibrary.")));
}

TEST(XMLNode, FormatNodeIndentsAndIsIdempotent) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Whitespace is added only where it does not touch text. In the "mid" case the line breaks go
    // before the first child and after the last, but not around "mid".
    const Case cases[] = {
        {"<r><a><g/></a><b/></r>", "<r>\n\t<a>\n\t\t<g/>\n\t</a>\n\t<b/>\n</r>"},
        {"<r>only text</r>", "<r>only text</r>"},
        {"<r>before<a/>after</r>", "<r>before<a/>after</r>"},
        {"<r><a/>mid<b/></r>", "<r>\n\t<a/>mid<b/>\n</r>"},
        {"<r><a>line\nbreak</a></r>", "<r>\n\t<a>line\nbreak</a>\n</r>"},
    };
    for (const Case& c : cases) {
        auto doc = Parse(c.in);
        FormatNode(doc.document_element(), QString(), QString());
        EXPECT_EQ(Raw(doc.document_element()), c.out) << c.in;
        // The second pass must replace the whitespace of the first, not add to it. It also shows
        // that an empty last argument means a tab per level.
        FormatNode(doc.document_element(), QString(), QStringLiteral("\t"));
        EXPECT_EQ(Raw(doc.document_element()), c.out) << c.in;
    }
    auto doc = Parse("<r><a/></r>");
    // The first string is the node's own indent and the second is added per level: the child gets
    // 2 + 2 = 4 spaces, the closing tag 2.
    FormatNode(doc.document_element(), QStringLiteral("  "), QStringLiteral("  "));
    EXPECT_EQ(Raw(doc.document_element()), "<r>\n    <a/>\n  </r>");
    EXPECT_FALSE(FormatNode(pugi::xml_node(), QString(), QString()));
}

TEST(XMLNode, XmllintSelectsTheSameValues) {
    if (!p9ktest::HaveProgram("xmllint"))
        GTEST_SKIP() << "xmllint not installed";
    p9ktest::TempFolder dir;
    const std::string file = dir.File("sample.xml");
    const std::string xml = "<?xml version=\"1.0\"?>\n<AddressList><Group name=\"P9K\" auto=\"true\">"
                            "<Address host=\"10.0.0.5\" port=\"5025\">first</Address>"
                            "<Address host=\"example\" port=\"6000\"/></Group></AddressList>";
    p9ktest::WriteFile(file, xml);
    auto doc = Parse(xml.c_str());
    pugi::xml_node root = doc.document_element();
    const char* expressions[] = {"Group/@name",
                                 "Group/Address/@host",
                                 "Group/Address[2]/@port",
                                 "Group/Address/text()",
                                 "Group/Address[@port='6000']/@host",
                                 "//Address[1]/@port",
                                 "Group/@auto"};
    // "Group/@name" becomes string((/AddressList/Group/@name)[1]). The outer [1] takes the first
    // match in the document, and string() prints the bare value instead of name="value".
    for (const char* x : expressions) {
        std::string out;
        // xmllint evaluates from the document; our expressions are relative to the root element.
        const std::string abs =
            "string((" + (x[0] == '/' ? std::string(x) : "/AddressList/" + std::string(x)) + ")[1])";
        ASSERT_EQ(p9ktest::RunCommand("xmllint --xpath " + p9ktest::ShellQuote(abs) + " " +
                                          p9ktest::ShellQuote(file) + " 2>/dev/null",
                                      &out),
                  0)
            << x;
        // The line break that ends the printed output is not part of the value.
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        // The default is a text that no expression yields, so a node we fail to find cannot pass
        // as an empty value.
        EXPECT_EQ(GetNodeStringValue(root, x, "<none>"), out) << x;
    }
}
