// Control gallery: the package's controls in the dark and the light theme.
//   gallery [--screenshot FILE]
#include "GallerySections.h"

#include "theme/KelStyleManager.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shot("screenshot", "Write a PNG of the gallery to FILE and quit.", "FILE");
    parser.addOption(shot);
    parser.process(app);

    QWidget window;
    window.setWindowTitle("Controls gallery");
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GalleryColumn(&window, ktDark, QStringLiteral("Тёмная тема")));
    layout->addWidget(GalleryColumn(&window, ktLight, QStringLiteral("Светлая тема")));
    window.resize(1100, 460);
    window.show();

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(300, &window, [&] {
            // Sections that grew after the first layout get their room.
            window.resize(window.size().expandedTo(window.minimumSizeHint()));
            QApplication::processEvents();
            const bool ok = window.grab().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(file));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
