// Gallery section of the matrix editor and the wizard: the editor frame with
// titled columns, info text, file-name strip and an open cell editor; the
// segment dialog; the step wizard with its tree, picture, progress and check
// box; the instruction dialog. The dialogs are drawn as parts of the column.
#include "GallerySections.h"
#include "SampleWizard.h"

#include "entry/KelNumEdit.h"
#include "matrixeditor/FormAdditionSegment.h"
#include "matrixeditor/MatrixEditorFrame.h"
#include "matrixeditor/MatrixGrid.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"
#include "wizard/CustomWizard.h"
#include "wizard/FormSimpleInstruction.h"
#include "wizard/StepView.h"
#include "wizard/WizardPictures.h"

#include <QBoxLayout>
#include <QDir>
#include <QPainter>
#include <QTimer>

namespace {

// Builds a table of three columns and six rows. Titles, multipliers and precisions are given in
// the same column order, and the size is set before the values so that the cells exist when they
// are filled.
TFrameEditMatrix* GalleryMatrixFrame(QWidget* parent) {
    auto* frame = new TFrameEditMatrix(parent);
    frame->SetFlags(emfAllowEdit | emfFrequency | emfShowInfo);
    // A carriage return separates the column titles.
    frame->SetHeaders(QStringLiteral("Частота, МГц\rОслабление, дБ\rФаза, °"));
    // Frequencies are stored in Hz under a title in MHz: 10e6 times 1e-6 gives 10.
    const double mult[] = {1e-6, 1, 1}, prec[] = {-3, -2, -1};
    frame->SetMultipliers(mult, 3);
    frame->SetPrecisions(prec, 3);
    frame->SetSize(3, 6);
    // SetValue takes the column first, then the row. The last row, r = 5, gets 20009e6, 3.685 and
    // -62.5.
    for (unsigned r = 0; r < 6; ++r) {
        frame->SetValue(0, r, 10e6 + r * 3999.8e6);
        frame->SetValue(1, r, 3.0 + 0.137 * r);
        frame->SetValue(2, r, -12.5 * r);
    }
    frame->SetInfo(QStringLiteral("! Калибровка КП\n! \n! Диапазон: 10-20000 МГц\n! Мощность: 3 дБ"));
    frame->SetFileName(QStringLiteral("/home/operator/Torvel Kest/Data/cal_kp.txt"));
    // The width is asked for after the titles and values are in. The height also becomes the
    // height of the whole row in AddMatrixAndWizardSection.
    frame->setFixedSize(frame->GetOptimumWidth() + 60, 440);
    return frame;
}

// A dialog shown as a part of the column instead of as a window.
template <class T> T* Embedded(T* dialog) {
    dialog->setWindowFlags(Qt::Widget);
    return dialog;
}

// Paints the connection picture and hands it over as a file path, since both the wizard and the
// instruction dialog receive a file name. The name is constant, so the second column overwrites
// the file with the same picture.
QString GalleryWizardPicture() {
    const QString file = QDir::temp().filePath(QStringLiteral("gallery_wizard_picture.png"));
    QPixmap pm(150, 150);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2B, 0x57, 0x97), 3));
    p.setBrush(QColor(0xDD, 0xE8, 0xF6));
    p.drawRoundedRect(QRectF(15, 45, 120, 60), 6, 6); // an instrument
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(40, 75), 12, 12);
    p.drawEllipse(QPointF(110, 75), 12, 12);
    p.setPen(QPen(QColor(0xC8, 0x30, 0x30), 4));
    // The connectors are circles of radius 12 around y = 75, so their lower edge is at 87. The
    // cable starts there, drops to 130, crosses to x = 110 and climbs back to 87.
    p.drawLine(QPointF(40, 87), QPointF(40, 130)); // the cable
    p.drawLine(QPointF(40, 130), QPointF(110, 130));
    p.drawLine(QPointF(110, 130), QPointF(110, 87));
    p.end();
    pm.save(file);
    return file;
}

TCustomWizard* GalleryWizard(QWidget* parent, const QString& picture) {
    auto* w = Embedded(new TCustomWizard(parent));
    // Sets parent and plain widget type together, whatever the constructor made of its argument.
    w->setParent(parent, Qt::Widget);
    // The helper swaps in a clock of its own, moving from 1000 to 30000 ms for a progress of 0.42,
    // and removes it before returning. The progress shown therefore does not depend on real time.
    FillSampleWizard(w);
    w->SetPictureFile(picture);
    w->VisibleCheckBox(true, QString(), QString());
    w->setFixedSize(606, 425);
    return w;
}

} // namespace

// Lays out two rows, the matrix frame with the segment dialog and the wizard with the instruction
// dialog. Theming and the open cell editor wait for a delayed call. The column must already have a
// box layout.
void AddMatrixAndWizardSection(QWidget* column) {
    auto* layout = static_cast<QBoxLayout*>(column->layout());
    auto* row = new QWidget(column);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    TFrameEditMatrix* frame = GalleryMatrixFrame(row);
    h->addWidget(frame, 0, Qt::AlignTop);
    auto* segment = Embedded(new TFormAdditionSegment(row));
    segment->setParent(row, Qt::Widget);
    // All three editors are filled before the points are recalculated. From 4010 to 8010 in steps
    // of 500 there are 8 steps, so 9 points with both ends.
    segment->KelNumEditStart->BlockedSetValue(4010, true);
    segment->KelNumEditStop->BlockedSetValue(8010, true);
    segment->KelNumEditPitch->BlockedSetValue(500, true);
    segment->RecalcPoints(nullptr);
    h->addWidget(segment, 0, Qt::AlignTop);
    h->addStretch();
    row->setFixedHeight(frame->height());
    layout->addWidget(row);

    auto* row2 = new QWidget(column);
    auto* h2 = new QHBoxLayout(row2);
    h2->setContentsMargins(0, 0, 0, 0);
    const QString picture = GalleryWizardPicture();
    TCustomWizard* wizard = GalleryWizard(row2, picture);
    h2->addWidget(wizard, 0, Qt::AlignTop);
    auto* instruction = Embedded(new TFormInstruction(row2));
    instruction->setParent(row2, Qt::Widget);
    instruction->SetImage(picture);
    instruction->SetText(
        QStringLiteral("Соедините кабелем выход генератора и вход измерителя мощности, затем "
                       "нажмите «Продолжить»."));
    h2->addWidget(instruction, 0, Qt::AlignTop);
    h2->addStretch();
    row2->setFixedHeight(wizard->height());
    layout->addWidget(row2);

    // The theme reaches the column's stylers once they exist; the cell editor
    // opens once the frame is shown.
    QTimer::singleShot(0, column, [column, frame, segment, wizard, instruction] {
        // The sections run before GalleryColumn creates the app styler, so it is looked up here
        // and not while building.
        auto* app = column->findChild<TKelAppStyler*>();
        if (!app)
            return;
        const SThemeColorSet set = ThemeColorSetForStyle(app->Style(), SThemeColorSet{});
        wizard->SetColorSet(set);
        wizard->StepTree()->SetColorSet(set);
        for (QWidget* w : std::initializer_list<QWidget*>{frame, segment, instruction})
            for (auto* styler : w->findChildren<TKelFormStyler*>()) {
                // These parts bring form stylers of their own. They are pointed at the column's
                // app styler first, then applied, so they follow this column's theme. The wizard
                // and its tree get the colour set directly instead.
                styler->SetAppStyle(app);
                styler->ApplyStyle();
            }
        TMatrixGrid* grid = frame->StringGrid;
        // The model takes the row first, then the column, the reverse of SetValue above.
        const QModelIndex cell = grid->model()->index(2, 1);
        grid->setCurrentIndex(cell);
        // The open editor takes the keyboard focus. FillGalleryWindow queues its own call after
        // this one and moves the focus back to the first control.
        grid->edit(cell);
    });
}
