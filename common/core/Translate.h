#pragma once
// Interface texts are Russian source texts looked up in gettext catalogues
// at the point of use. Each deliverable compiles with its own domain in
// P9K_TEXT_DOMAIN; `_()` translates in it, `dgettext_q()` in a named one.
#include <QLocale>
#include <QString>

namespace Torvel {

// Binds the domain to "<executable folder>/locale" with the UTF-8 codeset.
void BindTextDomain(const char* domain);
// Binds the program's domains, selects the language ("ru") for gettext.
void UseLanguage(const char* language);
// Installs Qt's own catalogue ("qtbase") for the language chosen by
// UseLanguage into the application object, so the texts Qt itself draws (the
// file dialogs) speak it too; false when there is no such catalogue.
[[nodiscard]] bool InstallQtTranslation();
// Translation of msgid in domain; the msgid itself when no catalogue has it.
QString Translate(const char* domain, const char* msgid);
// The locale of the language chosen by UseLanguage; the system's before.
QLocale LanguageLocale();
// The folder of the running executable, from /proc/self/exe, ending without '/'.
QString ExecutableDir();

} // namespace Torvel

inline QString dgettext_q(const char* domain, const char* msgid) {
    return Torvel::Translate(domain, msgid);
}

#ifdef P9K_TEXT_DOMAIN
#ifndef _
#define _(msgid) (::Torvel::Translate(P9K_TEXT_DOMAIN, (msgid)))
#endif
#endif
