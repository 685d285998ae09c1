// The matrix editor in a dialog of its own (three titled columns, 100,000
// rows scrolled to the end) or, with --wizard, the step wizard at its
// designed size with its step tree, progress and abort button, in the dark
// theme or with --light the light one. Windows stay up for an outside
// screenshot tool; the editor prints the screen centre of its segment
// button, so real input can open the segment dialog.
//   matrix_shot [--light] [--wizard]
#include "SampleWizard.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "matrixeditor/MatrixGrid.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "wizard/CustomWizard.h"
#include "wizard/StepView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCommandLineParser>
#include <QDialog>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

void ShowWizard(TCustomWizard& w) {
    w.SetFormCaption(QStringLiteral("Мастер калибровки"));
    FillSampleWizard(&w);
    w.VisibleProgress(true);
    w.SetSize(606, 425);
    w.show();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("light"), QStringLiteral("the light theme instead of the dark one")});
    parser.addOption({QStringLiteral("wizard"), QStringLiteral("the step wizard instead of the editor")});
    parser.process(app);
    TKelAppStyler styler;
    SetStyleManager(&styler);
    if (QString why; SetKelTheme(parser.isSet(QStringLiteral("light")) ? ktLight : ktDark, &why) != 0) {
        std::fprintf(stderr, "the theme was not switched: %s\n", qPrintable(why));
        return 1;
    }

    if (parser.isSet(QStringLiteral("wizard"))) {
        TCustomWizard wizard;
        ShowWizard(wizard);
        return app.exec();
    }
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Редактор таблицы"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TFrameEditMatrix(&dialog);
    layout->addWidget(frame);
    frame->SetFlags(emfAllowEdit | emfFrequency | emfShowInfo);
    frame->SetHeaders(QStringLiteral("Частота, МГц\rОслабление, дБ\rФаза, °"));
    const double mult[] = {1e-6, 1, 1}, prec[] = {-3, -2, -1};
    frame->SetMultipliers(mult, 3);
    frame->SetPrecisions(prec, 3);
    const unsigned rows = 100000;
    frame->SetSize(3, rows);
    for (unsigned r = 0; r < rows; ++r) {
        frame->SetValue(0, r, 10e6 + r * 0.2e6);
        frame->SetValue(1, r, 3.0 + 0.001 * (r % 1000));
        frame->SetValue(2, r, -0.5 * (r % 720));
    }
    frame->SetInfo(QStringLiteral("! Калибровка КП\n! Диапазон: 10-20000 МГц\n! Мощность: 3 дБ"));
    // Inside the screen's free area at any scale, with room left for a title bar.
    const QSize room = dialog.screen()->availableSize() * 0.9;
    dialog.resize(std::min(frame->GetOptimumWidth(), room.width()), std::min(520, room.height()));
    dialog.show();
    QTimer::singleShot(200, &dialog, [frame] {
        frame->SelectCell(0, rows - 3);
        frame->StringGrid->scrollToBottom();
        QWidget* button = frame->AdvToolBar1->widgetForAction(frame->ActionAddSegment);
        const QPoint centre = button->mapToGlobal(button->rect().center());
        std::printf("segment button %d %d\n", centre.x(), centre.y());
        std::fflush(stdout);
    });
    return app.exec();
}
