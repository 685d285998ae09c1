// Control gallery: the package's controls in the dark and the light theme.
//   gallery [--screenshot FILE]
#include "GallerySections.h"

#include "gui/ScreenFit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScrollArea>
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

    // Both columns together are taller and wider than most screens: the
    // window scrolls over them and opens no larger than the screen's room.
    QScrollArea window;
    FillGalleryWindow(window);
    QWidget* columns = window.widget();
    Torvel::KeepWindowsOnScreen();
    window.show();

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(300, &window, [&] {
            // The whole gallery, with the room sections that grew after the
            // first layout take.
            columns->resize(columns->size().expandedTo(columns->minimumSizeHint()));
            const bool ok = columns->grab().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(file));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
