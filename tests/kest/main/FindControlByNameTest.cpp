// The search for the reconnect overlay's host: the first widget of the name
// in depth-first order, a child's own descendants before its later siblings.
#include "main/ReconnectNotifier.h"

#include <QLabel>
#include <QObject>
#include <QWidget>
#include <gtest/gtest.h>

namespace findcontrolbyname {

QWidget* Named(QWidget* parent, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// root
//   a            (no name)
//     a1 "Panel" <- first in depth-first order
//   b "Panel"    <- what a breadth-first search (findChild) takes
//     b1 "Inner"
//   c "Inner"
//   helper       a plain object named "Panel" (not a widget)
TEST(FindControlByName, TheFirstInDepthFirstOrderWhereANameRepeats) {
    QWidget root;
    QWidget* a = Named(&root, "");
    QWidget* a1 = Named(a, "Panel");
    QWidget* b = Named(&root, "Panel");
    QWidget* b1 = Named(b, "Inner");
    QWidget* c = Named(&root, "Inner");
    auto* helper = new QObject(&root);
    helper->setObjectName(QStringLiteral("Plain"));
    const struct {
        const char* name;
        QWidget* parent;
        QWidget* found;
    } cases[] = {
        {"Panel", &root, a1},      {"Inner", &root, b1},  {"Inner", b, b1},
        {"Panel", a, a1},          {"Panel", b, nullptr}, {"Plain", &root, nullptr},
        {"panel", &root, nullptr}, {"", &root, a},        {"Panel", nullptr, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " below " +
                     (k.parent ? k.parent->objectName().toStdString() : std::string("null")));
        EXPECT_EQ(FindControlByName(k.parent, QString::fromLatin1(k.name)), k.found);
    }
    // The parent itself is never the answer.
    EXPECT_EQ(FindControlByName(b1, QStringLiteral("Inner")), nullptr);
    (void)c;
}

} // namespace findcontrolbyname
