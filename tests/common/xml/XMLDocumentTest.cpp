// The XML document: plain and compressed forms, signatures, failures that
// must leave the target file alone, and two independent peers (Python's zlib
// module and xmllint).
#include "core/KelMessageBox.h"
#include "PeakMemory.h"
#include "PromptScript.h"
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "xml/XMLDocument.h"
#include "xml/XMLNode.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// The using-directive stays inside this file when test sources are compiled in batches.
namespace xml_document_test {
using namespace VQCore;
using p9ktest::ReadFile;
using p9ktest::TempFolder;
using p9ktest::WriteFile;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A small profile list: root with attributes, a nested element and text.
void Fill(CXMLDocument& doc) {
    ASSERT_EQ(doc.Open(QString()), 0);
    pugi::xml_node root = AddElement(*doc.Doc(), "profilelist");
    AddAttribute(root, "securemode", false);
    pugi::xml_node p = AddElement(root, "profile");
    AddAttribute(p, "name", QStringLiteral("Профиль 1"));
    AddAttribute(p, "freq", 1.5e9);
    AddElement(p, "comment", QStringLiteral("текст"));
    AddElement(root, "profile");
}

std::string Compress(const std::string& s) {
    std::string out;
    EXPECT_EQ(DeflateBytes(s, out), 0);
    return out;
}

std::string Python() {
    return p9ktest::FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Bytes 4.. of file as Python's zlib inflates them: an independent inflater.
std::string PythonInflated(const std::string& file) {
    std::string py;
    EXPECT_EQ(p9ktest::RunCommand(Python() +
                                      " -c 'import sys,zlib; d=open(sys.argv[1],\"rb\").read(); "
                                      "sys.stdout.buffer.write(zlib.decompress(d[4:]))' " +
                                      p9ktest::ShellQuote(file),
                                  &py),
              0);
    return py;
}

} // namespace

TEST(XMLDocument, EmptyDocumentHoldsOnlyTheDeclaration) {
    CXMLDocument doc;
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_EQ(doc.Doc(), nullptr);
    EXPECT_EQ(doc.Open(QString()), 0);
    ASSERT_TRUE(doc.IsOpen());
    EXPECT_TRUE(doc.GetFileName().isEmpty());
    pugi::xml_node first = doc.Doc()->first_child();
    EXPECT_EQ(first.type(), pugi::node_declaration);
    EXPECT_STREQ(first.attribute("version").value(), "1.0");
    EXPECT_STREQ(first.attribute("encoding").value(), "utf-8");
    EXPECT_FALSE(first.next_sibling());
    EXPECT_EQ(doc.Close(), 0);
    EXPECT_EQ(doc.Close(), 2);
    EXPECT_FALSE(doc.IsOpen());
}

TEST(XMLDocument, PlainSaveIsIndentedWithTabsAndStable) {
    TempFolder dir;
    const std::string file = dir.File("config.xml");
    CXMLDocument doc;
    Fill(doc);
    ASSERT_EQ(doc.Save(QString::fromStdString(file)), 0);
    EXPECT_EQ(doc.GetFileName(), QString::fromStdString(file));
    const std::string expected = kDecl + "<profilelist securemode=\"false\">\n"
                                         "\t<profile name=\"Профиль 1\" freq=\"1.5e+09\">\n"
                                         "\t\t<comment>текст</comment>\n"
                                         "\t</profile>\n"
                                         "\t<profile/>\n"
                                         "</profilelist>\n";
    EXPECT_EQ(ReadFile(file), expected);
    // Saving again, and saving after a reload, writes the same bytes.
    ASSERT_EQ(doc.Save(), 0);
    EXPECT_EQ(ReadFile(file), expected);
    CXMLDocument again(false);
    ASSERT_EQ(again.Open(QString::fromStdString(file)), 0);
    ASSERT_EQ(again.Save(), 0);
    EXPECT_EQ(ReadFile(file), expected);
    EXPECT_EQ(GetNodeDoubleValue(again.Doc()->document_element(), "profile/@freq", 0), 1.5e9);
    if (p9ktest::HaveProgram("xmllint")) {
        EXPECT_EQ(p9ktest::RunCommand("xmllint --noout " + p9ktest::ShellQuote(file) + " 2>&1"), 0);
    }
}

TEST(XMLDocument, CompressedRoundTripAndPythonZlibPeer) {
    TempFolder dir;
    const std::string file = dir.File("default.p9p");
    CXMLDocument doc;
    doc.SetCompression(true);
    Fill(doc);
    ASSERT_EQ(doc.Save(QString::fromStdString(file)), 0);
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("VQZ\x01", 4));
    const std::string serialised =
        kDecl + "<profilelist securemode=\"false\"><profile name=\"Профиль 1\" "
                "freq=\"1.5e+09\"><comment>текст</comment></profile><profile/></profilelist>\n";
    std::string inflated;
    ASSERT_EQ(InflateBytes(bytes.data() + 4, bytes.size() - 4, inflated, 1 << 20), 0);
    EXPECT_EQ(inflated, serialised);
    // An independent inflater reads bytes 4.. into exactly the document.
    EXPECT_EQ(PythonInflated(file), serialised);

    CXMLDocument back;
    back.SetCompression(true);
    ASSERT_EQ(back.Open(QString::fromStdString(file)), 0);
    EXPECT_EQ(GetNodeWideStringValue(back.Doc()->document_element(), "profile/comment/text()"),
              QStringLiteral("текст"));
    EXPECT_EQ(back.GetFileName(), QString::fromStdString(file));
}

// The compressed form at each packing level is one zlib stream whose header
// tells the level as RFC 1950 does (0 fastest, 2 default, 3 maximum), which
// the document and Python's zlib read back to the same text.
TEST(XMLDocument, EveryPackLevelWritesAStreamEveryReaderTakes) {
    const struct {
        int level;
        int flevel;
    } cases[] = {{-1, 2}, {1, 0}, {9, 3}};
    TempFolder dir;
    const std::string file = dir.File("levels.p9p");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        CXMLDocument doc;
        doc.SetCompression(true);
        doc.SetPackLevel(c.level);
        Fill(doc);
        for (int i = 0; i < 2000; ++i)
            AddElement(doc.Doc()->document_element(), "element", QString::number(i * 7919 % 1000003));
        ASSERT_EQ(doc.Save(QString::fromStdString(file)), 0);
        const std::string bytes = ReadFile(file);
        ASSERT_GT(bytes.size(), 6u);
        EXPECT_EQ(bytes.substr(0, 4), std::string("VQZ\x01", 4));
        EXPECT_EQ((static_cast<unsigned char>(bytes[4]) << 8 | static_cast<unsigned char>(bytes[5])) % 31, 0);
        EXPECT_EQ(static_cast<unsigned char>(bytes[5]) >> 6, c.flevel);
        std::string inflated;
        ASSERT_EQ(InflateBytes(bytes.data() + 4, bytes.size() - 4, inflated, 1 << 20), 0);
        EXPECT_EQ(PythonInflated(file), inflated);
        CXMLDocument back;
        back.SetCompression(true);
        ASSERT_EQ(back.Open(QString::fromStdString(file)), 0);
        EXPECT_EQ(GetNodeWideStringValue(back.Doc()->document_element(), "element[2000]/text()"),
                  QString::number(1999 * 7919 % 1000003));
    }
}

TEST(XMLDocument, SignaturesWrittenAndRecognised) {
    TempFolder dir;
    CXMLDocument doc;
    EXPECT_EQ(doc.SetSignature(nullptr), -1);
    EXPECT_EQ(doc.SetSignature("SECRE"), -1);
    EXPECT_EQ(doc.SetSignature("AB"), 0);
    doc.SetCompression(true);
    Fill(doc);
    ASSERT_EQ(doc.Save(QString::fromStdString(dir.File("two"))), 0);
    EXPECT_EQ(ReadFile(dir.File("two")).substr(0, 4), std::string("AB\0\0", 4));
    EXPECT_EQ(doc.SetSignature("SEC\x01"), 0);
    EXPECT_EQ(doc.SetSignature("TOOLONG"), -1); // keeps "SEC\1"
    ASSERT_EQ(doc.Save(QString::fromStdString(dir.File("secure"))), 0);
    EXPECT_EQ(ReadFile(dir.File("secure")).substr(0, 4), std::string("SEC\x01", 4));

    // A document with its own signature opens its own files and default-signed ones.
    WriteFile(dir.File("vqz"), std::string("VQZ\x01", 4) + Compress(kDecl + "<a/>"));
    WriteFile(dir.File("other"), std::string("XYZ\x01", 4) + Compress(kDecl + "<a/>"));
    CXMLDocument reader(false);
    reader.SetCompression(true);
    ASSERT_EQ(reader.SetSignature("SEC\x01"), 0);
    EXPECT_EQ(reader.Open(QString::fromStdString(dir.File("secure"))), 0);
    EXPECT_EQ(reader.Open(QString::fromStdString(dir.File("vqz"))), 0);
    EXPECT_EQ(reader.Open(QString::fromStdString(dir.File("other"))), 1); // not ours: loaded as plain, fails
}

TEST(XMLDocument, OpenResultsAndMessages) {
    TempFolder dir;
    WriteFile(dir.File("plain.xml"), kDecl + "<root a=\"1\"/>");
    WriteFile(dir.File("short"), "<a");
    WriteFile(dir.File("packed"), std::string("VQZ\x01", 4) + Compress(kDecl + "<root/>"));
    WriteFile(dir.File("trailing"), std::string("VQZ\x01", 4) + Compress(kDecl + "<root/>") + "garbage");
    WriteFile(dir.File("badxml"), std::string("VQZ\x01", 4) + Compress("<root>"));
    struct Case {
        const char* file;
        bool compression;
        int expected;
        const char* message; // box text start, or null for none
    };
    const Case cases[] = {
        {"plain.xml", true, 0, nullptr}, // not signed: loaded as plain
        {"plain.xml", false, 0, nullptr},
        {"short", true, 1, "Ошибка при открытии файла"}, // fewer than 4 bytes: plain load
        {"packed", false, 1, "Ошибка при открытии файла"},
        {"packed", true, 0, nullptr},
        {"trailing", true, 0, nullptr}, // bytes after the stream are ignored
        {"badxml", true, 1, "Невозможно открыть файл \""},
        {"missing", true, -1, nullptr},
        {"missing", false, 1, "Ошибка при открытии файла"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Torvel::PromptScript script;
        CXMLDocument doc(true);
        doc.SetCompression(c.compression);
        const QString path = QString::fromStdString(dir.File(c.file));
        EXPECT_EQ(doc.Open(path), c.expected);
        EXPECT_EQ(doc.IsOpen(), c.expected == 0);
        EXPECT_EQ(doc.GetFileName(), c.expected == 0 ? path : QString());
        if (c.message) {
            ASSERT_EQ(script.Count(), 1);
            EXPECT_TRUE(script.Last().text.startsWith(QString::fromUtf8(c.message)))
                << script.Last().text.toStdString();
            EXPECT_TRUE(script.Last().text.contains(path));
            EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
            EXPECT_EQ(script.Last().icon, Torvel::PromptIcon::Error);
        } else {
            EXPECT_EQ(script.Count(), 0);
        }
        // With messages off, the same result and no box.
        Torvel::PromptScript quiet;
        doc.SetShowMessages(false);
        EXPECT_EQ(doc.Open(path), c.expected);
        EXPECT_EQ(quiet.Count(), 0);
    }
}

// A FIFO, or a link to a device, in place of a document is refused without
// waiting on it, and the box says why under the form's message.
TEST(XMLDocument, AFileThatIsNoRegularFileIsRefusedWithTheReason) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero").c_str()), 0);
    for (const char* name : {"fifo", "zero"}) {
        for (const bool compression : {true, false}) {
            SCOPED_TRACE(std::string(name) + (compression ? ", compressed" : ", plain"));
            const QString path = QString::fromStdString(dir.File(name));
            Torvel::PromptScript script;
            CXMLDocument doc(true);
            doc.SetCompression(compression);
            EXPECT_EQ(doc.Open(path), compression ? -1 : 1);
            EXPECT_FALSE(doc.IsOpen());
            ASSERT_EQ(script.Count(), 1);
            EXPECT_EQ(script.Last().text,
                      (compression
                           ? QStringLiteral("Невозможно открыть файл \"") + path + QStringLiteral("\".")
                           : QStringLiteral("Ошибка при открытии файла \"") + path + QLatin1Char('"')) +
                          QStringLiteral("\nЭто не обычный файл"));
        }
    }
}

// A file larger than any document Open takes is refused by its size with the
// form's own message naming the file, before a byte of it is read; so is a
// text of more markup or attributes than the caller allows, before it is
// parsed. The cap passed is said under the message.
TEST(XMLDocument, FilesOverTheCapsAreRefusedUnread) {
    TempFolder dir;
    const std::string packed = std::string("VQZ\x01", 4) + Compress(kDecl + "<root><a/><a/><a/></root>");
    const std::string attributes = kDecl + "<root a=\"1\" b=\"2\" c=\"3\"/>";
    struct Case {
        const char* name;
        std::string bytes;
        long long sparse; // stretched to this many bytes (0: as written)
        bool compression;
        size_t markup;     // SetMaxMarkup (0: none)
        size_t attributes; // SetMaxAttributes (0: none)
        int expected;
        const char* message;
        const char* why; // under the message; "size": the file's size over 64 MiB
    };
    const Case cases[] = {
        {"plain, 3 GB sparse", kDecl + "<root/>", 3LL << 30, false, 0, 0, 1, "Ошибка при открытии файла",
         "size"},
        {"compressed, a sparse terabyte", std::string("VQZ\x01", 4), 1LL << 40, true, 0, 0, -4,
         "Невозможно открыть файл \"", "size"},
        {"plain, one byte over 64 MiB", kDecl, (64LL << 20) + 1, false, 0, 0, 1, "Ошибка при открытии файла",
         "size"},
        {"compressed, markup over the cap", packed, 0, true, 5, 0, 1, "Невозможно открыть файл \"",
         "В файле больше 5 элементов разметки."},
        {"compressed, markup at the cap", packed, 0, true, 6, 0, 0, nullptr,
         nullptr}, // declaration, root and its end, three a
        {"plain, attributes over the cap", attributes, 0, false, 0, 3, 1, "Ошибка при открытии файла",
         "В файле больше 3 атрибутов."},
    };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("big.xml");
        WriteFile(file, c.bytes);
        if (c.sparse) {
            ASSERT_EQ(::truncate(file.c_str(), c.sparse), 0);
        }
        Torvel::PromptScript script;
        CXMLDocument doc(true);
        doc.SetCompression(c.compression);
        doc.SetMaxMarkup(c.markup);
        doc.SetMaxAttributes(c.attributes);
        const QString path = QString::fromStdString(file);
        EXPECT_EQ(doc.Open(path), c.expected);
        EXPECT_EQ(doc.IsOpen(), c.expected == 0);
        if (!c.message) {
            EXPECT_EQ(script.Count(), 0);
            continue;
        }
        ASSERT_EQ(script.Count(), 1);
        EXPECT_TRUE(script.Last().text.startsWith(QString::fromUtf8(c.message)))
            << script.Last().text.toStdString();
        EXPECT_TRUE(script.Last().text.contains(path));
        const QString why =
            std::string(c.why) == "size"
                ? QStringLiteral("Файл \"%1\" больше 67108864 байт и не будет прочитан.").arg(path)
                : QString::fromUtf8(c.why);
        EXPECT_TRUE(script.Last().text.endsWith(QLatin1Char('\n') + why)) << script.Last().text.toStdString();
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024) << "KiB";
}

TEST(XMLDocument, DamagedStreamGivesZlibCodeAndClosesTheDocument) {
    TempFolder dir;
    const std::string packed = Compress(kDecl + "<root>" + std::string(5000, 'x') + "</root>");
    std::string corrupt = packed;
    corrupt[10] = static_cast<char>(corrupt[10] ^ 0x55);
    corrupt[11] = static_cast<char>(corrupt[11] ^ 0x55);
    // A stream inflating to more than the limit: 65 MiB of zeros.
    std::string bomb;
    ASSERT_EQ(DeflateBytes(std::string(CXMLDocument::kMaxInflatedSize + (1u << 20), '\0'), bomb, 1), 0);
    // A stream damaged or cut short is said to be so.
    const char* const damaged = "\nСжатые данные файла повреждены или обрезаны.";
    const struct {
        std::string body;
        int code;
        const char* why; // the cap passed, or the damage, under the message
    } cases[] = {
        {packed.substr(0, packed.size() / 2), Z_DATA_ERROR, damaged}, // truncated
        {packed.substr(0, 2), Z_DATA_ERROR, damaged},
        {std::string(), Z_DATA_ERROR, damaged},
        {corrupt, Z_DATA_ERROR, damaged},
        {bomb, Z_MEM_ERROR, "\nФайл после распаковки больше 67108864 байт."},
    };
    for (const auto& [body, code, why] : cases) {
        WriteFile(dir.File("p"), std::string("VQZ\x01", 4) + body);
        Torvel::PromptScript script;
        CXMLDocument doc(true);
        doc.SetCompression(true);
        ASSERT_EQ(doc.Open(QString()), 0);
        const QString path = QString::fromStdString(dir.File("p"));
        EXPECT_EQ(doc.Open(path), code);
        EXPECT_FALSE(doc.IsOpen());
        EXPECT_TRUE(doc.GetFileName().isEmpty());
        // A damaged file is an input error: the document's own message, no
        // assertion report.
        ASSERT_EQ(script.Count(), 1);
        EXPECT_EQ(script.Last().kind, Torvel::PromptKind::Message);
        EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(script.Last().text, QStringLiteral("Невозможно открыть файл \"") + path +
                                          QStringLiteral("\".") + QString::fromUtf8(why));
        // Not shown, the same message is there for a caller that tells it.
        doc.SetShowMessages(false);
        EXPECT_EQ(doc.Open(path), code);
        EXPECT_EQ(script.Count(), 1);
        EXPECT_EQ(doc.LastRefusal(), script.Last().text);
        EXPECT_EQ(doc.Open(QString()), 0);
        EXPECT_TRUE(doc.LastRefusal().isEmpty());
    }
}

// A small packed file inflating past the cap into one attribute value, read
// in pieces: refused with the cap said, and none of its text held on the way
// (the walk keeps the token under way, which here was the whole text).
TEST(XMLDocument, AWalkedPackedFileOverTheCapIsRefusedWithoutHoldingIt) {
    TempFolder dir;
    std::string bomb;
    ASSERT_EQ(DeflateBytes(kDecl + "<root a=\"" +
                               std::string(CXMLDocument::kMaxInflatedSize + (1u << 20), 'A') + "\"/>",
                           bomb, 1),
              0);
    WriteFile(dir.File("p"), std::string("VQZ\x01", 4) + bomb);
    bomb.clear();
    bomb.shrink_to_fit();
    const QString path = QString::fromStdString(dir.File("p"));
    Torvel::PromptScript script;
    CXMLDocument doc(true);
    doc.SetCompression(true);
    ASSERT_TRUE(p9ktest::ResetPeak());
    const long before = p9ktest::StatusKiB("VmRSS");
    EXPECT_EQ(doc.OpenWalked(path, [](const CXmlTagWalker::STag&) {}), Z_MEM_ERROR);
    const long grown = p9ktest::StatusKiB("VmHWM") - before;
    EXPECT_FALSE(doc.IsOpen());
    ASSERT_EQ(script.Count(), 1);
    EXPECT_EQ(script.Last().text, QStringLiteral("Невозможно открыть файл \"") + path +
                                      QStringLiteral("\".\nФайл после распаковки больше 67108864 байт."));
    EXPECT_LT(grown, 8L * 1024) << "KiB";
}

// A kind of document whose largest text is larger than 64 MiB sets its own
// cap: a text of exactly that size opens in either form, a byte more is
// refused, inflated or by the file's size, the cap said.
TEST(XMLDocument, AKindSetsItsOwnTextCap) {
    TempFolder dir;
    const std::string head = kDecl + "<root>";
    const std::string tail = "</root>\n";
    const size_t cap = (64u << 20) + 4096;
    const std::string atCap = head + std::string(cap - head.size() - tail.size(), 'x') + tail;
    const std::string overCap = head + std::string(cap + 1 - head.size() - tail.size(), 'x') + tail;
    const struct {
        const char* name;
        std::string bytes;
        bool compression;
        int expected;
        const char* why; // under the message
    } cases[] = {
        {"compressed at the cap", std::string("VQZ\x01", 4) + Compress(atCap), true, 0, nullptr},
        {"plain at the cap", atCap, false, 0, nullptr},
        {"compressed a byte over", std::string("VQZ\x01", 4) + Compress(overCap), true, -4,
         "Файл после распаковки больше 67112960 байт."},
        {"plain a byte over", overCap, false, 1, "больше 67112960 байт и не будет прочитан."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("k.xml"), c.bytes);
        Torvel::PromptScript script;
        CXMLDocument doc(true);
        doc.SetCompression(c.compression);
        doc.SetMaxTextSize(cap);
        EXPECT_EQ(doc.Open(QString::fromStdString(dir.File("k.xml"))), c.expected);
        if (!c.why) {
            EXPECT_EQ(script.Count(), 0);
            ASSERT_TRUE(doc.IsOpen());
            EXPECT_EQ(std::string(doc.Doc()->child("root").text().get()).size(),
                      cap - head.size() - tail.size());
            continue;
        }
        EXPECT_FALSE(doc.IsOpen());
        ASSERT_EQ(script.Count(), 1);
        EXPECT_TRUE(script.Last().text.endsWith(QString::fromUtf8(c.why)))
            << script.Last().text.toStdString();
    }
}

// Written back indented, nesting costs memory by the square of its depth: a
// document nested past the limit is refused when it is read, in either form.
TEST(XMLDocument, NestingPastTheLimitIsRefusedOnOpen) {
    TempFolder dir;
    const auto nested = [](size_t depth, const char* inner) {
        std::string s = kDecl;
        for (size_t i = 0; i < depth; ++i)
            s += "<a>";
        s += inner;
        for (size_t i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    };
    const size_t limit = CXMLDocument::kMaxDepth;
    const struct {
        const char* name;
        std::string text;
        bool compressed, opens;
    } cases[] = {
        {"at the limit", nested(limit, ""), false, true},
        {"at the limit, text inside", nested(limit, "text"), true, true},
        {"at the limit, an empty element innermost", nested(limit - 1, "<b/>"), false, true},
        {"one past the limit", nested(limit + 1, ""), false, false},
        {"far past, compressed", nested(100000, ""), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir.File("deep.xml"));
        WriteFile(dir.File("deep.xml"), c.compressed ? std::string("VQZ\x01", 4) + Compress(c.text) : c.text);
        Torvel::PromptScript script;
        CXMLDocument doc(true);
        doc.SetCompression(c.compressed);
        EXPECT_EQ(doc.Open(path), c.opens ? 0 : 1);
        EXPECT_EQ(doc.IsOpen(), c.opens);
        if (c.opens) {
            EXPECT_EQ(script.Count(), 0);
            doc.SetCompression(false);
            int result = -1;
            EXPECT_LT(doc.Serialize(&result).size(), limit * limit * 2);
            EXPECT_EQ(result, 0);
            continue;
        }
        ASSERT_EQ(script.Count(), 1);
        EXPECT_EQ(script.Last().caption, QStringLiteral("Ошибка"));
        // The form's message naming the file, then the depth it passes.
        EXPECT_EQ(script.Last().text,
                  (c.compressed ? QStringLiteral("Невозможно открыть файл \"") + path + QStringLiteral("\".")
                                : QStringLiteral("Ошибка при открытии файла \"") + path + QLatin1Char('"')) +
                      QStringLiteral("\nВложенность элементов в файле больше 256."));
    }
}

TEST(XMLDocument, SaveTargetsAndFileName) {
    TempFolder dir;
    WriteFile(dir.File("a.xml"), kDecl + "<a/>");
    CXMLDocument doc;
    ASSERT_EQ(doc.Open(QString::fromStdString(dir.File("a.xml"))), 0);
    AddElement(doc.Doc()->document_element(), "b");
    ASSERT_EQ(doc.Save(QString()), 0);
    EXPECT_EQ(ReadFile(dir.File("a.xml")), kDecl + "<a>\n\t<b/>\n</a>\n");
    ASSERT_EQ(doc.Save(QString::fromStdString(dir.File("b.xml"))), 0);
    EXPECT_EQ(doc.GetFileName(), QString::fromStdString(dir.File("b.xml")));
    EXPECT_EQ(ReadFile(dir.File("b.xml")), ReadFile(dir.File("a.xml")));
    // Nothing open, or no file name: nothing to write.
    CXMLDocument closed;
    EXPECT_EQ(closed.Save(QString::fromStdString(dir.File("c.xml"))), -1);
    EXPECT_FALSE(p9ktest::FileExists(dir.File("c.xml")));
    CXMLDocument unnamed;
    ASSERT_EQ(unnamed.Open(QString()), 0);
    AddElement(*unnamed.Doc(), "r");
    EXPECT_EQ(unnamed.Save(), -1);
}

TEST(XMLDocument, DocumentWithoutRootIsReportedAndWritten) {
    TempFolder dir;
    Torvel::PromptScript script;
    script.Reply(IDNO);
    CXMLDocument doc;
    ASSERT_EQ(doc.Open(QString()), 0);
    EXPECT_EQ(doc.Save(QString::fromStdString(dir.File("e.xml"))), 1);
    EXPECT_EQ(script.Count(), 1);
    EXPECT_EQ(ReadFile(dir.File("e.xml")), kDecl);
}

TEST(XMLDocument, FailedWriteLeavesTheOldFileIntact) {
    TempFolder dir;
    const std::string target = dir.File("profile.p9p");
    const std::string old = "old contents";
    WriteFile(target, old);
    CXMLDocument doc;
    Fill(doc);
    pugi::xml_node root = doc.Doc()->document_element();
    for (int i = 0; i < 200; ++i)
        AddAttribute(AddElement(root, "item"), "n", i);

    // A file-size limit makes the write fail part way, as a full disk would.
    int plain = 0, packed = 0;
    {
        const p9ktest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Set());
        plain = doc.Save(QString::fromStdString(target));
        doc.SetCompression(true);
        packed = doc.Save(QString::fromStdString(target));
    }
    EXPECT_EQ(plain, -1);
    EXPECT_EQ(packed, -1);
    EXPECT_EQ(ReadFile(target), old);
    std::string listing;
    p9ktest::RunCommand("ls -A " + p9ktest::ShellQuote(dir.Path()), &listing);
    EXPECT_EQ(listing, "profile.p9p\n"); // no temporary file left behind

    // A folder that cannot be written (only meaningful when not root).
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
        doc.SetCompression(false);
        EXPECT_EQ(doc.Save(QString::fromStdString(target)), -1);
        chmod(dir.Path().c_str(), 0755);
        EXPECT_EQ(ReadFile(target), old);
    }
    // A target that is a folder cannot be replaced.
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    EXPECT_EQ(doc.Save(QString::fromStdString(dir.File("folder"))), -1);
}

TEST(XMLDocument, SaveKeepsTheTargetsPermissions) {
    TempFolder dir;
    const std::string target = dir.File("secure");
    WriteFile(target, "x");
    chmod(target.c_str(), 0600);
    CXMLDocument doc;
    Fill(doc);
    ASSERT_EQ(doc.Save(QString::fromStdString(target)), 0);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
} // namespace xml_document_test

namespace xml_document_test {
namespace {

// The children of the root a document opened whole holds, each as pugixml
// writes it.
std::vector<std::string> WholeChildren(const CXMLDocument& doc) {
    std::vector<std::string> out;
    for (pugi::xml_node c = doc.Doc()->document_element().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            std::ostringstream s;
            c.print(s, "", pugi::format_raw);
            out.push_back(s.str());
        }
    return out;
}

QStringList Texts(const Torvel::PromptScript& script) {
    QStringList out;
    for (const Torvel::PromptRequest& r : script.Requests())
        out << r.text;
    return out;
}

} // namespace

// A document read a child of its root at a time opens, fails and is refused
// exactly as the same document opened whole: the same result, the same box
// (a text that does not load, a damaged stream, every cap), the root with
// the same attributes, and the same children in the same order, markup
// that holds '>' or looks like a tag (quoted values, comments, CDATA, a
// document type, processing instructions) included.
TEST(XMLDocument, AWalkedDocumentOpensAndFailsAsAWholeOne) {
    TempFolder dir;
    const std::string body = "<!DOCTYPE root [<!ELEMENT root ANY>]>\n<!-- <a> not a tag -->\n"
                             "<root x=\"1 &gt; 0\" y='a\"b'>text<a q=\"x>y\" r='</a>'/><?pi <b>?>"
                             "<b><![CDATA[</b><c>]]><c>in</c><!-- </b> --></b>tail<d/>"
                             "<e>&lt;&#x41;&amp;</e></root>\n";
    const std::string packedBody = std::string("VQZ\x01", 4) + Compress(kDecl + body);
    struct Case {
        const char* name;
        std::string bytes;
        bool compression;
        size_t markup, attributes;
    };
    std::string deep = kDecl;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    const Case cases[] = {
        {"plain", kDecl + body, false, 0, 0},
        {"packed", packedBody, true, 0, 0},
        {"packed, read plain", packedBody, false, 0, 0},
        {"plain with the switch on", kDecl + body, true, 0, 0},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + kDecl + body, false, 0, 0},
        {"UTF-16, opened whole", std::string("\xFF\xFE<\0r\0/\0>\0", 10), false, 0, 0},
        {"Latin-1 declared, opened whole",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\"><b/></r>", false, 0, 0},
        {"trailing bytes after the stream", packedBody + "garbage", true, 0, 0},
        {"an unclosed element", kDecl + "<root><a></root>", true, 0, 0},
        {"an end tag of no element", kDecl + "<root></a></root>", false, 0, 0},
        {"cut off in a tag", kDecl + "<root><a b=\"1", false, 0, 0},
        {"no root", kDecl + "<!-- nothing -->", false, 0, 0},
        {"a bad attribute in a child", std::string("VQZ\x01", 4) + Compress(kDecl + "<root><a b=1/></root>"),
         true, 0, 0},
        {"damaged stream", std::string("VQZ\x01", 4) + Compress(kDecl + body).substr(0, 20), true, 0, 0},
        {"markup over the cap", packedBody, true, 5, 0},
        {"attributes over the cap", kDecl + body, false, 0, 3},
        {"nested past the limit", std::string("VQZ\x01", 4) + Compress(deep), true, 0, 0},
        {"missing", "", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir.File("doc.xml"));
        QFile::remove(path);
        if (std::string(c.name) != "missing")
            WriteFile(dir.File("doc.xml"), c.bytes);
        const auto prepare = [&c](CXMLDocument& doc) {
            doc.SetCompression(c.compression);
            doc.SetMaxMarkup(c.markup);
            doc.SetMaxAttributes(c.attributes);
        };
        Torvel::PromptScript wholeBoxes;
        CXMLDocument whole(true);
        prepare(whole);
        const int wholeResult = whole.Open(path);
        const QStringList wholeTexts = Texts(wholeBoxes);
        Torvel::PromptScript walkedBoxes;
        CXMLDocument walked(true);
        prepare(walked);
        std::vector<std::string> seen;
        const int walkedResult = walked.OpenWalked(path, [&seen](const CXmlTagWalker::STag& tag) {
            if (tag.Start)
                seen.push_back(std::to_string(tag.Depth) + std::string(tag.Name) + "<" +
                               std::string(tag.Parent));
        });
        std::vector<std::string> children;
        const auto collect = [&children](pugi::xml_node n) {
            std::ostringstream s;
            n.print(s, "", pugi::format_raw);
            children.push_back(s.str());
            return true;
        };
        const int childrenResult = walkedResult == 0 ? walked.ForEachChild(collect) : 0;
        const bool childLoads = std::string(c.name) != "a bad attribute in a child";
        if (childLoads) {
            EXPECT_EQ(walkedResult, wholeResult);
            EXPECT_EQ(Texts(walkedBoxes), wholeTexts);
        } else {
            // Found only when the child is parsed, with the same box.
            EXPECT_EQ(wholeResult, 1);
            EXPECT_EQ(walkedResult, 0);
            EXPECT_EQ(childrenResult, 1);
            EXPECT_EQ(Texts(walkedBoxes), wholeTexts);
            EXPECT_TRUE(children.empty());
            continue;
        }
        if (wholeResult != 0)
            continue;
        EXPECT_EQ(childrenResult, 0);
        const pugi::xml_node a = whole.Doc()->document_element(), b = walked.Doc()->document_element();
        EXPECT_STREQ(b.name(), a.name());
        std::vector<std::string> wholeAttrs, walkedAttrs;
        for (pugi::xml_attribute x = a.first_attribute(); x; x = x.next_attribute())
            wholeAttrs.push_back(std::string(x.name()) + "=" + x.value());
        for (pugi::xml_attribute x = b.first_attribute(); x; x = x.next_attribute())
            walkedAttrs.push_back(std::string(x.name()) + "=" + x.value());
        EXPECT_EQ(walkedAttrs, wholeAttrs);
        EXPECT_EQ(children, WholeChildren(whole));
        EXPECT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), std::string("1") + a.name() + "<");
    }
}

// The tags of a text given a byte at a time are the tags of the text given
// whole, '>' and '<' in quoted values, comments, CDATA and a document type
// told apart from markup wherever a piece ends.
TEST(XmlTagWalker, PiecesOfAnySizeGiveTheSameTags) {
    const std::string text = kDecl + "<!DOCTYPE r [<!ENTITY e \"<x>\">]><!-- <y> --><r a=\"<z>\" b='>'>"
                                     "<![CDATA[<w>]]><s/><t u=\"1\"><v></v></t><?p <q>?></r>";
    const auto walk = [&text](size_t piece) {
        CXmlTagWalker w(8);
        std::vector<std::string> tags;
        for (size_t at = 0; at < text.size(); at += piece) {
            const auto r = w.Feed(std::string_view(text).substr(at, piece), false, [&](const auto& tag) {
                tags.push_back(std::string(tag.Start ? "+" : "-") + (tag.Empty ? "e" : "") +
                               std::to_string(tag.Depth) + std::string(tag.Name) + "/" +
                               std::string(tag.Parent) + ":" +
                               std::string(w.Text().substr(tag.Begin, tag.End - tag.Begin)));
            });
            EXPECT_EQ(r, CXmlTagWalker::EResult::Ok);
            w.DropBefore(SIZE_MAX);
        }
        EXPECT_EQ(w.Feed({}, true, [](const auto&) {}), CXmlTagWalker::EResult::Ok);
        return tags;
    };
    const std::vector<std::string> expected = {"+1r/:<r a=\"<z>\" b='>'>",
                                               "+e2s/r:<s/>",
                                               "+2t/r:<t u=\"1\">",
                                               "+3v/t:<v>",
                                               "-3v/t:</v>",
                                               "-2t/r:</t>",
                                               "-1r/:</r>"};
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), text.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(walk(piece), expected);
    }
}

} // namespace xml_document_test
