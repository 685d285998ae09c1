// The start-up benchmark's peer: a bare Qt main window with a menu, a
// toolbar, a status bar and a central widget, shown and run as Kest.dat's
// is; the benchmark times it to the window's first drawing on the screen
// and then ends it.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    window.addToolBar(QStringLiteral("Tools"))->addAction(QStringLiteral("Connect"));
    window.setCentralWidget(new QLabel(QStringLiteral("Bare window")));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(1021, 760);
    window.show();
    return app.exec();
}
