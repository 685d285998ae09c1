/*
 * Keeps the superuser password in an attribute of a small XML file, and compares and wipes
 * password texts. Reading takes the attribute, or the given default when there is none. Writing
 * settles the file's mode and group, builds the document in memory, replaces the file in one step
 * and wipes the copies made on the way. Both directions use PrepareSecureDocument, so a change of
 * compression or signature there affects files already written.
 */
#include "superuser/SecureFile.h"

#include "core/Translate.h"
#include "core/AtomicFile.h"
#include "xml/XMLDocument.h"

#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KestSecure {
namespace {

// A hex digit added right after \x01 would be read as part of the escape and change that byte.
constexpr char kSecureSignature[] = "SEC\x01";

// Has to be called before Open when reading and before Serialize when writing.
void PrepareSecureDocument(VQCore::CXMLDocument& doc) {
    doc.SetCompression(true);
    (void)doc.SetSignature(kSecureSignature); // four bytes: always taken
}

// A file the user may change: writable and not marked read-only (the
// superuser of the machine included).
bool SecureFileWritable(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // The mode bits are tested besides access(), which grants root writing whatever they are: 0444
    // & 0222 is 0, so such a file is refused to root too.
    return ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
           ::access(name.constData(), W_OK) == 0;
}

} // namespace

QString SecureFilePath() {
    return Torvel::ExecutableDir() + QStringLiteral("/secure");
}

std::optional<QString> DefaultSuperuserPassword() {
    return DefaultSuperuserPassword(Torvel::ExecutableDir() + QStringLiteral("/config/kest.ini"));
}

// No file or no key gives nullopt; a key that is present but empty gives an empty string.
std::optional<QString> DefaultSuperuserPassword(const QString& iniPath) {
    if (!QFileInfo(iniPath).isFile())
        return std::nullopt;
    QSettings ini(iniPath, QSettings::IniFormat);
    const QVariant value = ini.value(QStringLiteral("Superuser/DefaultPassword"));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

// Returns 0 with the password set, or -1 with the argument untouched.
int ReadSuperuserPassword(const QString& path, const std::optional<QString>& defaultPassword,
                          QString& password, bool showMessages) {
    if (!QFileInfo(path).isFile())
        return -1;
    VQCore::CXMLDocument doc(showMessages);
    PrepareSecureDocument(doc);
    if (doc.Open(path) != 0)
        return -1;
    // pugixml returns a null node for a missing child, and a child of that is null again, so one
    // test covers both levels.
    const pugi::xml_node secure = doc.Doc()->child("P9K_Client").child("Secure");
    if (!secure)
        return -1;
    // An attribute that is present but empty still counts and gives an empty password; the default
    // is for a missing one.
    const pugi::xml_attribute pass = secure.attribute("Pass");
    if (pass)
        password = QString::fromUtf8(pass.value());
    else if (defaultPassword)
        password = *defaultPassword;
    else
        return -1;
    return 0;
}

std::optional<QString> SecureFileGroup(const QString& iniPath) {
    if (!QFileInfo(iniPath).isFile())
        return std::nullopt;
    QSettings ini(iniPath, QSettings::IniFormat);
    const QString group = ini.value(QStringLiteral("Superuser/SecureFileGroup")).toString().trimmed();
    if (group.isEmpty())
        return std::nullopt;
    return group;
}

int WriteSuperuserPassword(const QString& path, const QString& password,
                           const std::optional<QString>& group) {
    // The file has to exist already: stat() fails on a missing one and nothing is written.
    if (!SecureFileWritable(path))
        return -1;
    Torvel::SFileMode mode{0600, true, -1};
    if (group) {
        // An unknown group leaves the file the owner's alone.
        const QByteArray name = group->toLocal8Bit();
        // sysconf() gives -1 when the system names no limit; 16384 bytes are used then.
        long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
        std::vector<char> buffer(size_t(size > 0 ? size : 16384));
        struct group entry {};
        struct group* found = nullptr;
        // An unknown name also returns 0 but leaves found null, so both are tested. With a group
        // found, 0640 adds reading for its members; otherwise 0600 stays.
        if (::getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            mode.Mode = 0640;
            mode.Group = long(found->gr_gid);
        }
    }
    std::string bytes;
    {
        VQCore::CXMLDocument doc(false);
        if (doc.Open(QString()) != 0)
            return -1;
        PrepareSecureDocument(doc);
        QByteArray utf8 = password.toUtf8();
        pugi::xml_attribute pass =
            doc.Doc()->append_child("P9K_Client").append_child("Secure").append_attribute("Pass");
        // The assignment copies the bytes into the document, so utf8 can be wiped at once.
        pass = utf8.constData();
        explicit_bzero(utf8.data(), size_t(utf8.size()));
        bytes = doc.Serialize();
        // The document's copy of the password, before its memory is freed.
        std::string blank(std::strlen(pass.value()), ' ');
        // A value of the same length in bytes is written over the old one in place. This has to
        // follow Serialize, or blanks would be saved as the password.
        pass.set_value(blank.c_str());
    }
    // An empty serialization fails before the file is touched. The bytes are wiped only after the
    // write, whether it succeeded or not.
    const int result = bytes.empty() || Torvel::WriteFileAtomic(path, bytes, mode) != 0 ? -1 : 0;
    explicit_bzero(bytes.data(), bytes.size());
    return result;
}

bool SamePassword(const QString& a, const QString& b) {
    // Every character of the longer text is looked at, whatever the others hold.
    const qsizetype n = std::max(a.size(), b.size());
    // The lengths count as a difference of their own: sizes 2 and 3 give 1. Without this a text
    // would equal the same text with a null character added, since missing places are read as 0.
    unsigned diff = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned x = i < a.size() ? a[i].unicode() : 0;
        const unsigned y = i < b.size() ? b[i].unicode() : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

// data() first makes a private copy if the buffer is shared, so other holders keep their text. The
// dialogs rely on this for FPassword, which can share the caller's string.
void WipePassword(QString& text) {
    if (!text.isEmpty())
        explicit_bzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// Every string that shares the buffer is zeroed too, so a copy that must survive has to be
// detached first, as TChangePassForm::Execute does.
void WipeSharedPassword(QString& text) {
    // Writing through constData() reaches the shared buffer without the copy
    // data() would make; a literal's read-only data holds no typed password.
    if (text.data_ptr().isMutable() && !text.isEmpty())
        explicit_bzero(const_cast<QChar*>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace KestSecure
