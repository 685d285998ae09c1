#pragma once
// The superuser password file "secure" beside the program: "SEC" and the
// byte 1, then one zlib stream of the XML text
// <P9K_Client><Secure Pass="..."/></P9K_Client> (UTF-8). The program reads
// and rewrites it but never creates it. The password never goes into a log,
// an exception or a message.
#include <QString>
#include <optional>

namespace KestSecure {

// "secure" in the program's folder.
QString SecureFilePath();
// The password a file without "Pass" stands for: the setting
// Superuser/DefaultPassword of config/kest.ini beside the program; none when
// the file or the setting is absent.
std::optional<QString> DefaultSuperuserPassword();
std::optional<QString> DefaultSuperuserPassword(const QString& iniPath);

// Reads the password: 0 read, -1 when the file is missing, does not open as
// a document of this kind (the document's own box first when messages are
// on), lacks P9K_Client or its Secure element, or lacks Pass while there is
// no default.
int ReadSuperuserPassword(const QString& path, const std::optional<QString>& defaultPassword,
                          QString& password, bool showMessages = true);
// The group the secure file is shared with: the setting
// Superuser/SecureFileGroup of config/kest.ini beside the program; none when
// absent or empty.
std::optional<QString> SecureFileGroup(const QString& iniPath);

// Rewrites an existing, writable file with the new password (as given, not
// trimmed) through a temporary file: 0 written, -1 nothing written. The file
// is the owner's alone (0600), or also readable by the group when one is
// named and known (0640).
int WriteSuperuserPassword(const QString& path, const QString& password,
                           const std::optional<QString>& group = std::nullopt);

// Whether two passwords are equal, in a time that tells nothing of where they differ.
bool SamePassword(const QString& a, const QString& b);
// Overwrites the text's characters before emptying it, so a password does not
// stay behind in freed memory.
void WipePassword(QString& text);
// Overwrites the characters where they are, in the buffer the text shares
// with every copy of it (a line edit's own text among them), then empties it.
void WipeSharedPassword(QString& text);

} // namespace KestSecure
