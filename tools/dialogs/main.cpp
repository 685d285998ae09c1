// Dialog gallery: the connection dialog's address book, progress and status
// pages and a search that found three instruments (one connected, one busy)
// side by side in the dark and the light theme, and the help window on the
// main window's page.
//   dialog_gallery [--screenshot FILE]
#include "FakeFindList.h"
#include "connect/FormConnect.h"
#include "connect/FrameAddress.h"
#include "PromptScript.h"
#include "help/HelpManager.h"
#include "help/HelpWindow.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>

namespace {

const char* const kBook = R"(<?xml version="1.0" encoding="utf-8"?>
<Config>
	<ConnectManager ShowSearch="true" SearchHeight="200" SearchAll="true" height="600" width="853"/>
	<AddressList>
		<Group Type="P9K" AutoConnect="true" LastHost="10.0.0.2">
			<Address Name="Стенд 1" Host="10.0.0.1" Type="P9K-20" Serial="001"/>
			<Address Name="Стенд 2" Host="10.0.0.2" Type="P9K-40" Serial="002"/>
			<Address Name="Склад" Host="gen.lab" Type="" Serial=""/>
		</Group>
	</AddressList>
</Config>
)";

// One dialog on one page, drawn into a picture in the given theme.
QPixmap Page(const QString& config, EKelTheme theme, int page) {
    // The theme is current before the dialog is made; the dialog takes it
    // when it is made, as every window of the program does, and nothing
    // restyles it afterwards: the picture shows what the operator sees.
    // A picture in the wrong theme is still drawn, and the failure said.
    if (QString why; SetKelTheme(theme, &why) != 0)
        std::fprintf(stderr, "the theme was not switched: %s\n", qPrintable(why));
    TFormConnect dialog(nullptr, config, QString::fromUtf8("Подключение к прибору П9К"), "P9K");
    dialog.resize(853, 600);
    if (page == 1) {
        dialog.Connect("10.0.0.2");
        dialog.Connected();
    } else if (page == 2) {
        dialog.Connect("10.0.0.2");
        dialog.Error(
            QString::fromUtf8("Ошибка при подключении к прибору.\nПрибор не отвечает. Необходимо проверить "
                              "правильность заданного адреса и состояние прибора."));
    }
    dialog.show();
    QApplication::processEvents();
    if (page == 3) {
        // Connected to the first; the search lists all three.
        dialog.SetInterface(QStringLiteral("TCP"));
        dialog.AddressFrame->SetConnectedHost(QStringLiteral("10.0.0.1:5025"));
        dialog.AddressFrame->ActionUpdateExecute();
        QElapsedTimer clock;
        clock.start();
        while (dialog.AddressFrame->FindList->ItemCount() < 3 && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
    }
    for (int i = 0; page == 1 && i < 300; ++i)
        dialog.ProgressFrame->Timer1Timer();
    QPixmap shot = dialog.grab();
    dialog.hide();
    return shot;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shot("screenshot", "Write a PNG of the gallery to FILE and quit.", "FILE");
    parser.addOption(shot);
    parser.process(app);

    Torvel::PromptScript quiet; // no box waits for an answer here
    QTemporaryDir dir;
    const QString config = dir.filePath("config.xml");
    std::ofstream(config.toStdString()) << kBook;

    // The find list the VISA library would give: three instruments on the
    // network, the second in use by another computer.
    FakeFindList found;
    found.Descriptors = {
        FakeFindList::Descriptor("TCPIP0::10.0.0.1::5025::SOCKET", "\tfree\tP9K 001\t10.0.0.1\t"),
        FakeFindList::Descriptor("TCPIP0::10.0.0.7::5025::SOCKET", "\tlab-pc\tP9K 007\t10.0.0.7\t"),
        FakeFindList::Descriptor("TCPIP0::10.0.0.9::5025::SOCKET", "\tfree\tP9K 009\t10.0.0.9\t"),
    };

    TKelAppStyler styler;
    SetStyleManager(&styler);
    QWidget window;
    window.setWindowTitle("Dialog gallery");
    auto* grid = new QGridLayout(&window);
    int column = 0;
    for (EKelTheme theme : {ktDark, ktLight}) {
        for (int page = 0; page < 4; ++page) {
            auto* label = new QLabel(&window);
            // Thumbnails of one size on the screen at every scale factor:
            // the width counts the picture's device pixels.
            const QPixmap full = Page(config, theme, page);
            QPixmap tile =
                full.scaledToWidth(qRound(560 * full.devicePixelRatio()), Qt::SmoothTransformation);
            tile.setDevicePixelRatio(full.devicePixelRatio());
            label->setPixmap(tile);
            grid->addWidget(label, column, page);
        }
        ++column;
    }
    // The help window on the main window's page (context 1000).
    CHelpManager help;
    if (help.SetHtmlHelpFile(QCoreApplication::applicationDirPath() + QStringLiteral("/Help/Kest.chm")) ==
            0 &&
        help.ShowContext(1000) == 0) {
        if (THelpWindow* viewer = THelpWindow::Instance(false)) {
            viewer->resize(700, 420);
            QApplication::processEvents();
            auto* label = new QLabel(&window);
            label->setPixmap(viewer->grab());
            grid->addWidget(label, column, 0, 1, 2);
            viewer->hide();
        }
    }
    window.show();

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(300, &window, [&] {
            const bool ok = window.grab().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "dialog_gallery: cannot write %s\n", qPrintable(file));
            app.exit(ok ? 0 : 1);
        });
    }
    const int rc = app.exec();
    ResetStyleManager();
    return rc;
}
