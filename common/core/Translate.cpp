/*
 * Looks up interface texts through gettext and makes Qt's own texts follow the same language.
 * UseLanguage sets the language for gettext and keeps a copy in g_language, from which
 * InstallQtTranslation and LanguageLocale work; the copy is "ru" until then. Translate binds its
 * domain on first use. g_domainsLock guards both the language and the set of bound domains.
 */
#include "core/Translate.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <libintl.h>
#include <clocale>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace Torvel {
namespace {
std::mutex g_domainsLock;
std::set<std::string> g_bound;
std::string g_language = "ru";

std::string ExeDirUtf8() {
    char buf[4096];
    // readlink adds no terminator, so the length comes from n. "/opt/app/prog" gives "/opt/app"; a
    // program in the root folder gives an empty string, to which BindTextDomain still adds its
    // "/".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string p(buf, static_cast<size_t>(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}
// The words of the file dialogs' type column, which Qt's catalogue leaves
// untranslated ("Folder" beside Russian headers).
class CFileTypeTranslator final : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No catalogue is loaded into this object, so the base class would call it empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // A null string tells Qt that this translator has no answer, and it asks the next one.
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return QString();
        if (qstrcmp(source, "Folder") == 0 || qstrcmp(source, "File Folder") == 0)
            return _("Папка");
        if (qstrcmp(source, "Drive") == 0)
            return _("Диск");
        if (qstrcmp(source, "Shortcut") == 0)
            return _("Ярлык");
        return QString();
    }
};
} // namespace

QString ExecutableDir() {
    return QString::fromStdString(ExeDirUtf8());
}

void BindTextDomain(const char* domain) {
    // Held through the binding, so that a second thread cannot find the domain in g_bound and look
    // a text up before its folder is set.
    std::lock_guard<std::mutex> g(g_domainsLock);
    if (!g_bound.insert(domain).second)
        return;
    const std::string dir = ExeDirUtf8() + "/" P9K_LOCALE_DIR_NAME;
    bindtextdomain(domain, dir.c_str());
    bind_textdomain_codeset(domain, "UTF-8");
}

// Changes the environment and locale of the whole process, so it belongs at start-up, before other
// threads read them.
void UseLanguage(const char* language) {
    {
        std::lock_guard<std::mutex> g(g_domainsLock);
        g_language = language;
    }
    // gettext consults LANGUAGE first; it needs a non-"C" LC_MESSAGES locale
    // to honour it, so C.UTF-8 is selected for messages only (numbers stay "C").
    setenv("LANGUAGE", language, 1);
    if (!setlocale(LC_MESSAGES, "C.UTF-8"))
        setlocale(LC_MESSAGES, "");
}

bool InstallQtTranslation() {
    // Owned by the application object: gone with it.
    static QPointer<QTranslator> installed;
    QCoreApplication* app = QCoreApplication::instance();
    // Once installed, a catalogue stays even if UseLanguage changes the language later. The
    // pointer turns null with the application object, so a new one gets its own.
    if (installed || !app)
        return installed != nullptr;
    std::string language;
    {
        std::lock_guard<std::mutex> g(g_domainsLock);
        language = g_language;
    }
    auto* translator = new QTranslator(app);
    if (language.empty() ||
        !translator->load(QLocale(QString::fromStdString(language)), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    // Qt asks the translator installed last first, so these words win over the catalogue. As a
    // child of translator it is deleted with it.
    QCoreApplication::installTranslator(new CFileTypeTranslator(translator));
    installed = translator;
    return true;
}

QLocale LanguageLocale() {
    std::lock_guard<std::mutex> g(g_domainsLock);
    return g_language.empty() ? QLocale::system() : QLocale(QString::fromStdString(g_language));
}

QString Translate(const char* domain, const char* msgid) {
    // gettext answers an empty msgid with the header of the catalogue, not with an empty text.
    if (!msgid || !*msgid)
        return QString();
    BindTextDomain(domain);
    return QString::fromUtf8(dgettext(domain, msgid));
}

} // namespace Torvel
