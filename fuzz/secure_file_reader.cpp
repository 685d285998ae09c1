// The superuser password file on arbitrary bytes: the reader fails in an
// orderly way or gives a password; a password it gives is written to a file
// of the same kind and read back unchanged (up to the first NUL character,
// which the XML text cannot carry).
#include "core/PromptHook.h"
#include "superuser/SecureFile.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        Torvel::SetPromptHandler([](const Torvel::PromptRequest&) { return Torvel::PromptReply{}; });
        return memfd_create("secure_file_reader", 0);
    }();
    static const QString copy = QDir::tempPath() + QStringLiteral("/p9k_fuzz_secure_%1").arg(getpid());
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    for (const std::optional<QString>& fallback :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("d"))}) {
        QString password;
        if (KestSecure::ReadSuperuserPassword(path, fallback, password, false) != 0)
            continue;
        password =
            password.left(password.indexOf(QChar(0)) < 0 ? password.size() : password.indexOf(QChar(0)));
        QFile f(copy);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.close();
        QString again;
        if (KestSecure::WriteSuperuserPassword(copy, password) != 0 ||
            KestSecure::ReadSuperuserPassword(copy, std::nullopt, again, false) != 0 || again != password)
            std::abort();
        QFile::remove(copy);
    }
    return 0;
}
