#pragma once
// TPageButtonColumn: the buttons beside one list of a page, one under the
// other. A column lower than its buttons shows the scroll bands of the side
// containers at its ends and, between them, only the buttons that fit whole;
// a click on a band brings the next ones in. The buttons keep their size.
#include <QWidget>
#include <vector>

class TScrollButton;

class TPageButtonColumn : public QWidget {
    Q_OBJECT
public:
    explicit TPageButtonColumn(QWidget* parent = nullptr);

    // Takes the button (a child of the column) in below those added before.
    void Add(QWidget* button);
    // The least height that still shows a whole button between both bands.
    int LeastHeight() const;
    // The first button shown; those before it are scrolled out above.
    int FirstShown() const { return FFirst; }
    TScrollButton* UpButton() const { return FUpButton; }
    TScrollButton* DownButton() const { return FDownButton; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QWidget*> Placed() const;
    // How many of the placed buttons from `first` on fit whole in `room`.
    static int Fitting(const std::vector<QWidget*>& placed, int first, int room);
    void Arrange();
    void Scroll(bool up);

    std::vector<QWidget*> FButtons;
    TScrollButton* FUpButton;
    TScrollButton* FDownButton;
    int FFirst = 0;
    int FShown = 0;
};
