/*
 * Exercises an address book kept as XML: groups of favourites by device type, the connect window's
 * settings, and the caps applied when a file is opened. Most tests parse a text into a pugixml
 * tree, call one read or write function on its root and inspect the same tree, so no file is
 * involved. The peer test goes through a real file instead, which xmllint and a Python script then
 * read independently of the code under test. The last test writes or stretches files on disk and
 * checks what OpenAddressBook accepts, what it refuses and which text it returns.
 */
#include "connect/AddressBook.h"

#include "TestFiles.h"
#include "PromptScript.h"
#include "xml/XMLDocument.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

// In a raw string the \n in the last address is a backslash and an n, not a line feed, and the
// reader has to convert it. The tests also lean on the uneven parts: Note, Extra, Other and
// Comment must survive a save, TRUE checks that letter case is ignored, and P7K comes first so
// that a reader taking the first group would fail.
const char* const kFixture = R"(<?xml version="1.0" encoding="utf-8"?>
<Config Version="3">
	<Other keep="1"><Inner/></Other>
	<AddressList Note="x">
		<Group Type="P7K" AutoConnect="true" LastHost="7.7.7.7">
			<Address Name="Seven" Host="7.7.7.7" Type="P7K" Serial="7"/>
		</Group>
		<Group Type="P9K" AutoConnect="TRUE" LastHost="10.0.0.2" Extra="e">
			<Address Name="Стенд 1" Host="10.0.0.1" Type="P9K-20" Serial="001"/>
			<Address Host="10.0.0.2"/>
			<Address/>
			<Address Name="Без адреса" Type="T"/>
			<Address Name="Две\nстроки" Host="gen.lab" Serial="Ω-5"/>
			<Comment>kept</Comment>
		</Group>
	</AddressList>
</Config>
)";

// Owns the tree, and root() returns only a handle into it, so a Doc must outlive the nodes taken
// from it. The constructor uses EXPECT because the ASSERT macros return from the function, which a
// constructor does not allow.
struct Doc {
    pugi::xml_document doc;
    explicit Doc(const char* text) { EXPECT_TRUE(doc.load_string(text)); }
    pugi::xml_node root() { return doc.document_element(); }
};

// Names come back in document order, so comparing the result with a list checks the order as well
// as the presence of attributes.
std::vector<std::string> Attributes(pugi::xml_node n) {
    std::vector<std::string> out;
    for (pugi::xml_attribute a : n.attributes())
        out.push_back(a.name());
    return out;
}

} // namespace

TEST(AddressBook, ReadsTheGroupOfTheDeviceType) {
    Doc d(kFixture);
    const SAddressGroupConfig g = ReadAddressGroup(d.root(), "P9K");
    ASSERT_TRUE(g.Present);
    EXPECT_TRUE(g.AutoConnect);
    EXPECT_EQ(g.LastHost, "10.0.0.2");
    // The group holds five Address elements; the bare one has neither name nor host and is
    // dropped, which leaves four and moves the later ones up by one index.
    ASSERT_EQ(g.Entries.size(), 4u);
    EXPECT_EQ(g.Entries[0].Name, QString::fromUtf8("Стенд 1"));
    EXPECT_EQ(g.Entries[0].Type, "P9K-20");
    // The serial number is text: read as a number, 001 would lose its zeros.
    EXPECT_EQ(g.Entries[0].Serial, "001");
    // No Name: the host stands for it; neither: skipped; no Host: empty host.
    EXPECT_EQ(g.Entries[1].Name, "10.0.0.2");
    EXPECT_EQ(g.Entries[2].Name, QString::fromUtf8("Без адреса"));
    EXPECT_EQ(g.Entries[2].Host, "");
    // "\n" written as two characters reads as a line feed; characters
    // outside code page 1251 are kept.
    EXPECT_EQ(g.Entries[3].Name, QString::fromUtf8("Две\nстроки"));
    EXPECT_EQ(g.Entries[3].Serial, QString::fromUtf8("Ω-5"));

    EXPECT_FALSE(ReadAddressGroup(d.root(), "P5K").Present);
    // The type is compared exactly and never becomes part of the query.
    EXPECT_FALSE(ReadAddressGroup(d.root(), "p9k").Present);
    // Pasted between quotes in an XPath condition, this text would read as Type='P9K' or '1'='1',
    // which is true for every group, and Present would come back true.
    EXPECT_FALSE(ReadAddressGroup(d.root(), "P9K' or '1'='1").Present);
}

TEST(AddressBook, ConnectManagerDefaults) {
    // The fixture has no ConnectManager element, so Present is false while the other fields still
    // carry usable defaults.
    Doc none(kFixture);
    const SConnectManagerConfig a = ReadConnectManager(none.root());
    EXPECT_FALSE(a.Present);
    EXPECT_TRUE(a.SearchAll);
    EXPECT_EQ(a.SearchHeight, 245);
    EXPECT_TRUE(a.ShowSearch);
    EXPECT_EQ(a.Width, 853);
    EXPECT_EQ(a.Height, 600);
    // Each attribute falls back by itself. The height 12.5 is cut to 12, False is understood in
    // any letter case, and the empty SearchHeight gives the default 245 although the element is
    // present. The root is called C here, so its name plays no part in the lookup.
    Doc some(
        R"(<C><ConnectManager width="900" height="12.5" SearchAll="False" SearchHeight="" ShowSearch="yes"/></C>)");
    const SConnectManagerConfig b = ReadConnectManager(some.root());
    EXPECT_TRUE(b.Present);
    EXPECT_EQ(b.Width, 900);
    EXPECT_EQ(b.Height, 12);
    EXPECT_FALSE(b.SearchAll);
    EXPECT_EQ(b.SearchHeight, 245);
    EXPECT_TRUE(b.ShowSearch);
}

TEST(AddressBook, SaveKeepsForeignGroupsAndUnknownNodesAndWritesAttributesInOrder) {
    Doc d(kFixture);
    // The fifth field of B is its state, which must not reach the file. A has empty type and
    // serial, yet both attributes are expected on its element, so empty values are written rather
    // than left out.
    std::vector<SAddressEntry> entries = {{"B", "10.0.0.9", "P9K", "9", "Занят"}, {"A", "a.lab", "", "", ""}};
    WriteAddressGroup(d.root(), "P9K", false, "a.lab", entries);
    const pugi::xml_node list = d.root().child("AddressList");
    EXPECT_STREQ(list.attribute("Note").value(), "x");
    EXPECT_STREQ(d.root().child("Other").attribute("keep").value(), "1");
    EXPECT_TRUE(d.root().child("Other").child("Inner"));
    const pugi::xml_node p7 = FindAddressGroup(d.root(), "P7K");
    EXPECT_STREQ(p7.child("Address").attribute("Name").value(), "Seven");
    const pugi::xml_node p9 = FindAddressGroup(d.root(), "P9K");
    EXPECT_STREQ(p9.attribute("Extra").value(), "e");
    EXPECT_STREQ(p9.attribute("AutoConnect").value(), "false");
    EXPECT_STREQ(p9.attribute("LastHost").value(), "a.lab");
    // Saving replaces the Address children only: the five old ones give way to B and A, while the
    // Comment beside them stays.
    EXPECT_STREQ(p9.child("Comment").text().get(), "kept");
    std::vector<std::string> names;
    for (pugi::xml_node a : p9.children("Address")) {
        EXPECT_EQ(Attributes(a), (std::vector<std::string>{"Name", "Host", "Type", "Serial"}));
        names.push_back(a.attribute("Name").value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A"}));
    // The state is shown, never saved.
    EXPECT_FALSE(p9.find_child_by_attribute("Address", "State", "Занят"));
}

TEST(AddressBook, CreatedElementsTakeTheirAttributeOrder) {
    // With an empty root, both ConnectManager and AddressList have to be created by the writers
    // themselves.
    Doc d("<Config/>");
    // The two writers share one ConnectManager element. The search settings are written first, so
    // their attributes come before height and width; swapping the calls on an empty document would
    // change the order expected below.
    WriteSearchSettings(d.root(), false, 0, true);
    WriteWindowSize(d.root(), 600, 853);
    EXPECT_EQ(Attributes(d.root().child("ConnectManager")),
              (std::vector<std::string>{"ShowSearch", "SearchHeight", "SearchAll", "height", "width"}));
    // A file without AddressList gets one with the group; nothing else goes.
    WriteAddressGroup(d.root(), "P9K", true, "h", {{"n", "h", "", "", ""}});
    const pugi::xml_node g = FindAddressGroup(d.root(), "P9K");
    ASSERT_TRUE(g);
    EXPECT_EQ(Attributes(g), (std::vector<std::string>{"Type", "AutoConnect", "LastHost"}));
    EXPECT_STREQ(d.root().child("ConnectManager").attribute("ShowSearch").value(), "false");
    // Saving again replaces the attributes in place.
    WriteSearchSettings(d.root(), true, 300, false);
    EXPECT_EQ(Attributes(d.root().child("ConnectManager")),
              (std::vector<std::string>{"ShowSearch", "SearchHeight", "SearchAll", "height", "width"}));
    EXPECT_STREQ(d.root().child("ConnectManager").attribute("SearchHeight").value(), "300");
}

TEST(AddressBook, OutsidePeersReadTheSavedFile) {
    p9ktest::TempFolder dir;
    const std::string path = dir.File("config.xml");
    ASSERT_TRUE(p9ktest::WriteFile(path, kFixture));
    VQCore::CXMLDocument doc(false);
    ASSERT_EQ(doc.Open(QString::fromStdString(path)), 0);
    // The root is a handle into the document's own tree, so the writes below change what Save puts
    // on disk.
    const pugi::xml_node root = doc.Doc()->document_element();
    WriteAddressGroup(
        root, "P9K", true, "gen.lab",
        {{"Стенд \"1\" <a&b>", "10.0.0.1", "P9K", "001", ""}, {"Две\nстроки", "gen.lab", "", "", ""}});
    // P3K is not in the fixture, so this call also covers adding a group to an existing list; it
    // ends up last.
    WriteAddressGroup(root, "P3K", false, "", {{"Three", "3.3.3.3", "", "", ""}});
    ASSERT_EQ(doc.Save(), 0);

    std::string out;
    // With --noout xmllint prints nothing but its complaints, and 2>&1 brings them into out, so a
    // failure shows the reason. The test needs xmllint and /usr/bin/python3 on the machine.
    ASSERT_EQ(p9ktest::RunCommand("xmllint --noout " + p9ktest::ShellQuote(path) + " 2>&1", &out), 0) << out;
    const std::string script = dir.File("peer.py");
    // A missing Address attribute prints as a dash, so the empty fields in the expected text prove
    // that the attribute was written empty. Line feeds are printed as \n to keep one address on
    // one line. A raw line feed inside an attribute would reach the script as a blank, because XML
    // parsers normalise it, and the comparison would fail.
    ASSERT_TRUE(p9ktest::WriteFile(script, R"(import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for g in root.findall("AddressList/Group"):
    print("G|%s|%s|%s" % (g.get("Type"), g.get("AutoConnect"), g.get("LastHost")))
    for a in g.findall("Address"):
        print("A|" + "|".join(a.get(k, "-") for k in ("Name", "Host", "Type", "Serial")).replace("\n", "\\n"))
)"));
    ASSERT_EQ(p9ktest::RunCommand(
                  "/usr/bin/python3 " + p9ktest::ShellQuote(script) + " " + p9ktest::ShellQuote(path), &out),
              0);
    EXPECT_EQ(out, "G|P7K|true|7.7.7.7\n"
                   "A|Seven|7.7.7.7|P7K|7\n"
                   "G|P9K|true|gen.lab\n"
                   "A|Стенд \"1\" <a&b>|10.0.0.1|P9K|001\n"
                   "A|Две\\nстроки|gen.lab||\n"
                   "G|P3K|false|\n"
                   "A|Three|3.3.3.3||\n");
}

namespace {

// An address book whose groups hold these many favourites each; the text is
// padded with blanks after the document element to padTo bytes.
std::string BookText(std::initializer_list<int> groups, size_t padTo = 0) {
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n\t<AddressList>\n";
    int group = 0;
    for (const int count : groups) {
        // The first count goes to P9K and any later one to P7K, so {4000, 6000} gives 4000 entries
        // when P9K is read.
        text += "\t\t<Group Type=\"" + std::string(group++ == 0 ? "P9K" : "P7K") + "\">\n";
        for (int i = 0; i < count; ++i)
            text += "\t\t\t<Address Name=\"a" + std::to_string(i) + "\" Host=\"10.0." +
                    std::to_string(i / 250) + "." + std::to_string(i % 250) +
                    "\" Type=\"P9K\" Serial=\"\"/>\n";
        text += "\t\t</Group>\n";
    }
    text += "\t</AddressList>\n</Config>\n";
    // Padding only ever lengthens the text; one already past padTo is left as it is.
    if (text.size() < padTo)
        text.append(padTo - text.size(), ' ');
    return text;
}

} // namespace

// The address book is held to 4 MiB, told by the file's size before a byte
// of it is read (a sparse terabyte is refused at once), and to 10,000
// favourites, its groups together; a book at both caps is read whole. A
// refused book gets no box of the document's: the caller says the refusal.
TEST(AddressBook, OpenHoldsTheBookToItsSizeAndEntryCaps) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> write;
        const char* refusal; // empty: read; "%0" stands for the file
        size_t entries;      // of the group P9K, when read
    };
    // Truncating an empty file upwards sets its size without writing data, so even the terabyte
    // case takes almost no disk space, provided the file system allows such a size.
    const auto sparse = [](off_t size) {
        return [size](const std::string& path) {
            return p9ktest::WriteFile(path, "") && ::truncate(path.c_str(), size) == 0;
        };
    };
    const auto book = [](std::initializer_list<int> groups, size_t padTo = 0) {
        // The text is built here and captured by value, because the array behind an
        // initializer_list is gone by the time the returned function runs.
        const std::string text = BookText(groups, padTo);
        return [text](const std::string& path) { return p9ktest::WriteFile(path, text); };
    };
    // Both caps are inclusive: 4194304 bytes and 10000 entries pass, one more of either is
    // refused. In the last case neither group exceeds the cap alone, but 5000 + 5001 = 10001 does.
    // The shift needs off_t, since shifting a plain int by 40 is undefined.
    const Case cases[] = {
        {"sparse, a byte over 4 MiB", sparse(4194305), "Файл \"%0\" больше 4194304 байт и не будет прочитан.",
         0},
        {"sparse terabyte", sparse(off_t(1) << 40), "Файл \"%0\" больше 4194304 байт и не будет прочитан.",
         0},
        {"10,000 favourites in a file of 4 MiB", book({10000}, 4194304), "", 10000},
        {"10,000 favourites in two groups", book({4000, 6000}), "", 4000},
        {"10,001 favourites", book({10001}), "Файл \"%0\" содержит больше 10000 адресов и не будет прочитан.",
         0},
        {"10,001 favourites in two groups", book({5000, 5001}),
         "Файл \"%0\" содержит больше 10000 адресов и не будет прочитан.", 0},
    };
    p9ktest::TempFolder dir;
    Torvel::PromptScript prompts;
    const std::string path = dir.File("config.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.write(path));
        VQCore::CXMLDocument doc(true);
        // Starting with a leftover text shows that a successful open clears the refusal instead of
        // leaving it alone.
        QString refusal = QStringLiteral("stale");
        const int result = OpenAddressBook(doc, QString::fromStdString(path), &refusal);
        EXPECT_EQ(prompts.Count(), 0);
        if (*c.refusal == '\0') {
            ASSERT_EQ(result, 0);
            EXPECT_TRUE(refusal.isEmpty());
            ASSERT_TRUE(doc.IsOpen());
            const SAddressGroupConfig group = ReadAddressGroup(doc.Doc()->document_element(), "P9K");
            EXPECT_EQ(group.Entries.size(), c.entries);
        } else {
            // Only a nonzero result is required, so the exact code may change without breaking the
            // test; the refusal text is compared in full.
            EXPECT_NE(result, 0);
            EXPECT_FALSE(doc.IsOpen());
            EXPECT_EQ(refusal, QString::fromUtf8(c.refusal).replace("%0", QString::fromStdString(path)));
        }
        ::unlink(path.c_str());
    }
}
