#include "superuser/SecureFile.h"

#include "core/Translate.h"
#include "xml/XMLDocument.h"

#include <QFileInfo>
#include <QSettings>
#include <sys/stat.h>
#include <unistd.h>

namespace KestSecure {
namespace {

constexpr char kSecureSignature[] = "SEC\x01";

void PrepareSecureDocument(VQCore::CXMLDocument& doc) {
    doc.SetCompression(true);
    doc.SetSignature(kSecureSignature);
}

// A file the user may change: writable and not marked read-only (the
// superuser of the machine included).
bool SecureFileWritable(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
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

std::optional<QString> DefaultSuperuserPassword(const QString& iniPath) {
    if (!QFileInfo(iniPath).isFile())
        return std::nullopt;
    QSettings ini(iniPath, QSettings::IniFormat);
    const QVariant value = ini.value(QStringLiteral("Superuser/DefaultPassword"));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

int ReadSuperuserPassword(const QString& path, const std::optional<QString>& defaultPassword,
                          QString& password, bool showMessages) {
    if (!QFileInfo(path).isFile())
        return -1;
    VQCore::CXMLDocument doc(showMessages);
    PrepareSecureDocument(doc);
    if (doc.Open(path) != 0)
        return -1;
    const pugi::xml_node secure = doc.Doc()->child("P9K_Client").child("Secure");
    if (!secure)
        return -1;
    const pugi::xml_attribute pass = secure.attribute("Pass");
    if (pass)
        password = QString::fromUtf8(pass.value());
    else if (defaultPassword)
        password = *defaultPassword;
    else
        return -1;
    return 0;
}

int WriteSuperuserPassword(const QString& path, const QString& password) {
    if (!SecureFileWritable(path))
        return -1;
    VQCore::CXMLDocument doc(false);
    if (doc.Open(QString()) != 0)
        return -1;
    PrepareSecureDocument(doc);
    doc.Doc()->append_child("P9K_Client").append_child("Secure").append_attribute("Pass") =
        password.toUtf8().constData();
    return doc.Save(path) == 0 ? 0 : -1;
}

} // namespace KestSecure
