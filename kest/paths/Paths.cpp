#include "paths/Paths.h"

#include "connect/AddressBook.h"
#include "connect/StringFunctions.h"
#include "core/KelMessageBox.h"
#include "core/SettingsFile.h"
#include "core/Translate.h"
#include "text/FormatString.h"
#include "text/TextFunctions.h"
#include "core/AtomicFile.h"
#include "xml/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A usable base folder: absolute and not the file system's root.
bool IsUsableBase(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) != QLatin1String("/");
}

// The home folder of the password database (HOME unset or unusable).
QString AccountHome() {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        const QString dir = QString::fromLocal8Bit(pw->pw_dir);
        if (IsUsableBase(dir))
            return QDir::cleanPath(dir);
    }
    return QString();
}

// Lower case one character at a time, so positions match the original.
QString LowerSameLength(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        c = c.toLower();
    return out;
}

} // namespace

QString GetSpecialFolderPath(ESpecialFolder folder) {
    const bool docs = folder == ESpecialFolder::Documents;
    // Without a usable HOME the standard locations name folders at the root;
    // the per-user files go below the account's home folder instead, or
    // nowhere when it has none.
    if (IsUsableBase(QDir::homePath())) {
        const QString path = QStandardPaths::writableLocation(docs ? QStandardPaths::DocumentsLocation
                                                                   : QStandardPaths::GenericConfigLocation);
        if (IsUsableBase(path))
            return QDir::cleanPath(path);
    }
    const QString home = AccountHome();
    if (home.isEmpty())
        return QString();
    return home + (docs ? QStringLiteral("/Documents") : QStringLiteral("/.config"));
}

QString GetVQDir(int kind) {
    auto under = [](ESpecialFolder f, const char* suffix) {
        const QString base = GetSpecialFolderPath(f);
        return base.isEmpty() ? QString() : base + QLatin1String(suffix);
    };
    auto below = [](int parent, const char* suffix) {
        const QString base = GetVQDir(parent);
        return base.isEmpty() ? QString() : base + QLatin1String(suffix);
    };
    switch (kind) {
    case edApplication:
        return Torvel::ExecutableDir();
    case edCompany:
        return under(ESpecialFolder::AppData, "/Torvel");
    case edConfig:
        return under(ESpecialFolder::AppData, "/Torvel/Kest");
    case edHelp:
        return below(edApplication, "/Help");
    case edUser:
        return under(ESpecialFolder::Documents, "/Torvel Kest");
    case edData:
        return under(ESpecialFolder::Documents, "/Torvel Kest/Data");
    case edProfiles:
        return below(edConfig, "/profiles");
    case edDefProfiles:
        return below(edConfig, "/defprofiles");
    default:
        return QString();
    }
}

void ReplaceString(QString& text, const QString& searched, const QString& replacement) {
    if (searched.isEmpty())
        return;
    QString lower = LowerSameLength(text);
    const QString what = LowerSameLength(searched);
    const QString withLower = LowerSameLength(replacement);
    qsizetype pos = 0;
    while ((pos = lower.indexOf(what, pos)) >= 0) {
        text.replace(pos, searched.size(), replacement);
        lower.replace(pos, searched.size(), withLower);
        pos += replacement.size();
    }
}

QString FormatPath(QString text) {
    if (text.isEmpty())
        return text;
    static const std::pair<const char*, int> kPlaces[] = {{"[application]", edApplication},
                                                          {"[config]", edConfig},
                                                          {"[help]", edHelp},
                                                          {"[user]", edUser},
                                                          {"[profiles]", edProfiles},
                                                          {"[defprofiles]", edDefProfiles}};
    for (const auto& [placeholder, kind] : kPlaces)
        ReplaceString(text, QLatin1String(placeholder), GetVQDir(kind));
    return text;
}

QString UnformatPath(QString text) {
    if (text.isEmpty())
        return text;
    static const std::pair<int, const char*> kPlaces[] = {{edDefProfiles, "[defprofiles]"},
                                                          {edProfiles, "[profiles]"},
                                                          {edUser, "[user]"},
                                                          {edHelp, "[help]"},
                                                          {edConfig, "[config]"},
                                                          {edApplication, "[application]"}};
    for (const auto& [kind, placeholder] : kPlaces)
        ReplaceString(text, GetVQDir(kind), QLatin1String(placeholder));
    return text;
}

QString GetConfigFileName() {
    const QString dir = GetVQDir(edConfig);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/config.xml");
}

QString GetDefaultConfigFileName() {
    return GetVQDir(edApplication) + QStringLiteral("/config/config.xml");
}

int CreateDirIfMissing(const QString& folder) {
    if (folder.isEmpty())
        return 1;
    const QFileInfo info(folder);
    if (info.isDir())
        return 0;
    // A fresh account may lack ~/.config or ~/Documents, which the program's
    // own folders live in; those are made as well.
    const QString parent = info.absolutePath();
    for (ESpecialFolder f : {ESpecialFolder::AppData, ESpecialFolder::Documents}) {
        const QString special = GetSpecialFolderPath(f);
        if (!special.isEmpty() && parent == special)
            QDir().mkpath(special);
    }
    return QDir().mkdir(folder) || QFileInfo(folder).isDir() ? 0 : 1;
}

namespace {
int CopyOver(const QString& from, const QString& to) {
    std::string data;
    // The default files are the program's XML documents: none larger is one.
    if (Torvel::ReadWholeFile(from, data, VQCore::CXMLDocument::kMaxFileSize) != 0)
        return 1;
    return Torvel::WriteFileAtomic(to, data) == 0 ? 0 : 1;
}
} // namespace

QString FreeAsideName(const QString& path) {
    const QFileInfo info(path);
    const QString base = info.dir().filePath(info.completeBaseName() + QStringLiteral(".bad"));
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
        // A name is taken by any entry, also a link to nothing or to itself
        // (a list kept aside before may be one): a rename never replaces it.
        struct stat st {};
        if (::lstat(QFile::encodeName(candidate).constData(), &st) != 0 && errno == ENOENT)
            return candidate;
    }
    return QString();
}

int RestoreUserFile(const QString& target, const QString& defaultFile) {
    const QFileInfo info(target);
    if (!info.exists())
        return CopyOver(defaultFile, target);
    if (!target.endsWith(QLatin1String(".xml")))
        return 0;
    VQCore::CXMLDocument doc(false);
    QString refusal;
    // A file that is no regular one (a FIFO, a device, a folder) or that
    // cannot be opened is no damaged book either: it is refused with the
    // reason, as one over the caps is, and kept aside the same way.
    if (const int fd = Torvel::OpenRegularFile(target); fd >= 0) {
        ::close(fd);
        if (OpenAddressBook(doc, target, &refusal) == 0) {
            doc.Close();
            return 0;
        }
    } else if (const int err = errno; err == EINVAL) {
        refusal = FormatString(_("Файл \"%0\" не является обычным файлом и не будет прочитан."), target);
    } else {
        refusal = Torvel::FileFailureText(err, target);
    }
    if (!refusal.isEmpty()) {
        // A book over its caps is no damaged file: the operator's favourites
        // may all be in it. It is kept whole under a name of its own that no
        // earlier file holds, and the program goes on with the default.
        const QString aside = FreeAsideName(target);
        if (aside.isEmpty() || !QFile::rename(target, aside)) {
            KelMessageBox(
                nullptr,
                refusal + QLatin1Char('\n') +
                    FormatString(_("Не удалось переименовать файл \"%0\" в \"%1\"."), target, aside),
                _("Ошибка"), MB_OK | MB_ICONERROR);
            return 1;
        }
        KelMessageBox(
            nullptr,
            refusal + QLatin1Char('\n') +
                FormatString(_("Файл сохранен как \"%0\".\nВместо него используется файл по умолчанию."),
                             aside),
            _("Внимание"), MB_OK | MB_ICONERROR);
        return CopyOver(defaultFile, target);
    }
    // A damaged file is kept whole, as one over the caps is, under a name no
    // earlier file holds: a damaged book kept before is never replaced by a
    // later one. One that cannot be moved aside stays as it is, and the
    // operator is told.
    const QString why = doc.LastRefusalReason();
    const QString bad = FreeAsideName(target);
    if (bad.isEmpty() || !QFile::rename(target, bad)) {
        // The document's refusal names the file, and a cap where one refused
        // it; where the markup breaks it leaves to its caller.
        KelMessageBox(nullptr,
                      doc.LastRefusalWithReason() + QLatin1Char('\n') +
                          FormatString(_("Не удалось переименовать файл \"%0\" в \"%1\"."), target, bad),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return 1;
    }
    KelMessageBox(
        nullptr,
        FormatString(_("Файл \"%0\" поврежден.\nИсходный файл восстановлен из резервной копии."), target) +
            (why.isEmpty() ? QString() : QLatin1Char('\n') + why) + QLatin1Char('\n') +
            FormatString(_("Поврежденный файл сохранен как \"%0\"."), bad),
        _("Внимание"), MB_OK | MB_ICONERROR);
    return CopyOver(defaultFile, target);
}

bool AllocateUserProfiles() {
    if (CreateDirIfMissing(GetVQDir(edCompany)) != 0 || CreateDirIfMissing(GetVQDir(edConfig)) != 0)
        return true;
    const QString config = GetConfigFileName();
    if (RestoreUserFile(config, GetDefaultConfigFileName()) != 0)
        return true;
    if (CreateDirIfMissing(GetVQDir(edDefProfiles)) != 0 || CreateDirIfMissing(GetVQDir(edProfiles)) != 0)
        return true;
    return CreateDirIfMissing(GetVQDir(edUser)) != 0;
}

void AvoidIrregularSettingsFile() {
    // Where the settings object of the organisation "Torvel" and the
    // application "Kest" reads: the application's file, then the
    // organisation's.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const QString& path :
         {base + QStringLiteral("/Torvel/Kest.ini"), base + QStringLiteral("/Torvel.ini")}) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        // The settings object reads its file whole: one far larger than any
        // settings file (a sparse terabyte, say) would cost memory and time
        // without end, so it is refused by its size before a byte is read.
        QString why;
        if (!info.isFile())
            why = _("Файл \"%0\" не является обычным файлом и не будет прочитан.");
        else if (info.size() > qint64(Torvel::kSettingsFileMaxBytes))
            why = _("Файл \"%0\" больше %1 байт и не будет прочитан.");
        else
            continue;
        static const QTemporaryDir aside;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, aside.path());
        KelMessageBox(nullptr,
                      FormatString(why + QLatin1Char('\n') +
                                       _("Программа работает с настройками по умолчанию, изменения настроек "
                                         "не сохранятся."),
                                   path, QString::number(Torvel::kSettingsFileMaxBytes)),
                      _("Внимание"), MB_OK | MB_ICONWARNING);
        return;
    }
}

QString GetDefaultAddressName() {
    return _("Адрес по умолчанию");
}

QString GetDefaultAddress() {
    return QString::fromLatin1(kDefaultInstrumentAddress);
}

QString ExExtractFileName(const std::string& path) {
    return AtoU(NarrowFileTitle(path));
}

QString ExExtractFileExt(const std::string& path) {
    return AtoU(NarrowFileExt(path));
}

QString ExExtractFullFileName(const std::string& path) {
    return AtoU(NarrowFileTitle(path) + "." + NarrowFileExt(path));
}

std::wstring FormatNumbered(const wchar_t* format, const wchar_t* a0, const wchar_t* a1, const wchar_t* a2,
                            const wchar_t* a3, const wchar_t* a4) {
    return FormatString(format, a0, a1, a2, a3, a4);
}
