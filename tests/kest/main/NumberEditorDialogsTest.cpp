// Every dialog that holds number editors, of the component package and of
// the program: Enter in an editor takes the typed value there and never
// closes the dialog (no default button takes it first).
#include "main/ListEditorForm.h"
#include "matrix/FormAdditionSegment.h"
#include "packet/Packetparams.h"

#include "entry/KelNumEdit.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(NumberEditorDialogs, EnterInAnyEditorKeepsTheDialogOpen) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Case cases[] = {
        {"segment dialog of the matrix editor",
         [] { return std::make_unique<TFormAdditionSegment>(nullptr); }},
        {"list segment dialog", [] { return std::make_unique<TListEditorForm>(nullptr); }},
        {"packet editor", [] { return std::make_unique<TPacketParamsForm>(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog = c.make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        int tried = 0;
        for (TKelNumEdit* e : dialog->findChildren<TKelNumEdit*>()) {
            if (!e->isVisible() || !e->isEnabled() || e->ReadOnly())
                continue;
            SCOPED_TRACE(e->GetCaption().toStdString());
            ++tried;
            int validates = 0;
            const auto saved = e->OnValidate;
            e->OnValidate = [&](QObject* sender) {
                ++validates;
                if (saved)
                    saved(sender);
            };
            e->Edit()->setFocus();
            e->Edit()->selectAll();
            QTest::keyClick(e->Edit(), Qt::Key_1);
            QTest::keyClick(e->Edit(), Qt::Key_Return);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(validates, 1);
            e->OnValidate = saved;
            if (!dialog->isVisible())
                dialog->show();
        }
        EXPECT_GT(tried, 0);
    }
}

} // namespace
