#pragma once
// A theme layer that records every part drawn and fills known parts with
// one flat colour; it can report the theme off. Installed for its scope.
#include "themed/ThemeServices.h"

#include <QPainter>
#include <vector>

struct FakeThemeLayer : IThemeLayer {
    struct Call {
        QString themeClass;
        int part;
        int state;
        QRect rect;
        ETabSide side;
    };
    std::vector<Call> calls;
    bool active = true;
    QColor fill = QColor(200, 200, 200);

    FakeThemeLayer() { SetThemeLayer(this); }
    ~FakeThemeLayer() override { SetThemeLayer(nullptr); }

    bool IsThemeActive() override { return active; }
    bool DrawPart(QPainter& p, const QString& themeClass, int part, int state, const QRect& rect,
                  const QWidget*, ETabSide side) override {
        const QString c = themeClass.trimmed().toUpper();
        const bool known = (c == "BUTTON" && part == 1) || (c == "SCROLLBAR" && part == 2) ||
                           (c == "TAB" && (part == 1 || part == 9));
        calls.push_back({c, part, known ? state : -1, rect, side});
        if (known)
            p.fillRect(rect, fill);
        return known;
    }
    // The last call of a class, or a call with state -2 when there is none.
    Call Last(const QString& themeClass) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->themeClass == themeClass)
                return *it;
        return {themeClass, 0, -2, {}, tsTop};
    }
    int Count(const QString& themeClass) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.themeClass == themeClass;
        return n;
    }
};
