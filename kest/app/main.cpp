#include "app/StartOptions.h"
#include "core/Translate.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Torvel::BindTextDomain("Kest");
    Torvel::BindTextDomain("KelComp");
    Torvel::UseLanguage("ru");
    const SStartOptions opt = ParseStartOptions(app.arguments());
    if (!opt.Error.isEmpty()) {
        std::fprintf(stderr, "Kest: %s\n", qPrintable(opt.Error));
        return 2;
    }
    QMainWindow w;
    auto* status = new QLabel(_("Не подключен"), &w);
    w.setCentralWidget(status);
    w.resize(640, 200);
    w.show();

    QTcpSocket sock;
    if (opt.HasAddress) {
        const int colon = opt.Address.lastIndexOf(':');
        const QString host = colon < 0 ? opt.Address : opt.Address.left(colon);
        const quint16 port = colon < 0 ? 5025 : opt.Address.mid(colon + 1).toUShort();
        QObject::connect(&sock, &QTcpSocket::connected, [&] { sock.write("*IDN?\n"); });
        QObject::connect(&sock, &QTcpSocket::readyRead, [&] {
            if (sock.canReadLine()) {
                const QString idn = QString::fromUtf8(sock.readLine()).trimmed();
                status->setText(idn + "  " + _("Подключен"));
                std::printf("connected: %s\n", qPrintable(idn));
                std::fflush(stdout);
            }
        });
        sock.connectToHost(host, port);
    }
    if (opt.QuitAfterMs >= 0)
        QTimer::singleShot(opt.QuitAfterMs, &app, &QApplication::quit);
    return app.exec();
}
