#pragma once
// TFormAdditionSegment: the modal dialog in which the operator of the matrix
// editor describes a segment of evenly spaced values (start, stop, step); it
// shows how many points that gives and changes no table itself.
#include <QDialog>

class TKelButton;
class TKelNumEdit;
class TKelShader;
class TKelFormStyler;

// Points of the segment start, start + step, ... that do not pass stop: 1 for
// a step of 0, NaN when the step leads away from stop or the count does not
// fit an int. A quotient a rounding error short of a whole number counts as
// that number (0 to 0.6 in steps of 0.2 is 4 points).
double SegmentPointCount(double start, double stop, double step);

class TFormAdditionSegment : public QDialog {
    Q_OBJECT
public:
    explicit TFormAdditionSegment(QWidget* owner);
    ~TFormAdditionSegment() override;

    void RecalcPoints(QObject* sender);
    void KelButtonOKClick();
    void KelButtonCancelClick();
    // Shows the dialog modally through the prompt hook; its modal result.
    int ShowModal();

    TKelShader* KelShader1 = nullptr;
    TKelNumEdit* KelNumEditStart = nullptr;
    TKelNumEdit* KelNumEditStop = nullptr;
    TKelNumEdit* KelNumEditPitch = nullptr;
    TKelNumEdit* KelNumEditPoints = nullptr;
    TKelButton* KelButtonOK = nullptr;
    TKelButton* KelButtonCancel = nullptr;
    TKelFormStyler* AdvFormStyler1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
