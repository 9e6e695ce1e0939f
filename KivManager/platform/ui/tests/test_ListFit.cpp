// A fitted list is given the least width its items need, the width the list
// asks for when its size follows its items, for every kind of list and style;
// its popup is built only when the user opens it, by mouse or by keys.
#include "ListFit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QPointer>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A list item with an icon needs more width than its words alone. The pixmap is filled because a
// new QPixmap holds undefined pixels.
QIcon swatch()
{
    QPixmap p(16, 16);
    p.fill(Qt::darkCyan);
    return QIcon(p);
}

// The search goes through all levels below the list, so it finds the view inside the popup's
// container. Asking the list for its view() would build the popup and spoil the count.
int popupsOf(const QComboBox& list)
{
    return int(list.findChildren<QAbstractItemView*>().size());
}

} // namespace

// Two lists get the same fill: one is fitted, the other reports the width Qt works out under
// AdjustToContents, and the two widths must agree.
TEST(ListFit, AListTakesTheWidthItsItemsAskForWithoutItsPopup)
{
    const std::vector<std::pair<const char*, std::function<void(QComboBox&)>>> lists = {
        {"empty", [](QComboBox&) {}},
        {"plain", [](QComboBox& l) { l.addItems({"50 Hz", "60 Hz", "400 Hz"}); }},
        {"long", [](QComboBox& l) { l.addItems({"a", "All Supported Forms (*.fm1; *.fm2; *.fm3; *.fmx)", "b"}); }},
        {"icons", [](QComboBox& l) {
             l.addItem("plain");
             l.addItem(swatch(), "with a picture");
         }},
        {"placeholder alone", [](QComboBox& l) { l.setPlaceholderText("Choose a rather long form here"); }},
        {"placeholder", [](QComboBox& l) {
             l.addItems({"x", "y"});
             l.setPlaceholderText("Choose a form");
             // The first item added to an empty list becomes current. Index -1 undoes that, as a
             // placeholder shows only while no item is chosen.
             l.setCurrentIndex(-1);
         }},
        {"editable", [](QComboBox& l) {
             l.setEditable(true);
             l.addItems({"Phase A", "Phase A and B together"});
         }},
        {"larger font", [](QComboBox& l) {
             QFont f = l.font();
             f.setPointSizeF(f.pointSizeF() * 2.5);
             l.setFont(f);
             l.addItems({"Voltage", "Current"});
         }},
        {"least length", [](QComboBox& l) {
             // Room for 30 characters is more than "short" needs, so here the least length sets
             // the width, not the item.
             l.setMinimumContentsLength(30);
             l.addItem(swatch(), "short");
         }},
        {"refilled", [](QComboBox& l) {
             l.addItems({"a rather long first item", "b"});
             // This first fit leaves a least width made for the long item. The fit in the loop
             // below has to bring it down to what "c" and "d" need.
             fitListToItems(&l);
             l.clear();
             l.addItems({"c", "d"});
         }},
    };
    // Each style in turn is the program's own, so that no list is given a
    // style of its own (which builds its popup at once).
    const QString programStyle = qApp->style()->name();
    // The style belongs to the whole process, so the destructor puts it back even when an ASSERT
    // leaves the test early.
    struct StyleBack {
        QString name;
        ~StyleBack() { QApplication::setStyle(name); }
    } back{programStyle};
    QStringList styles{programStyle};
    // Case is ignored because a style's name and its factory key can differ in it: "fusion" and
    // "Fusion" are one style and must run once.
    for (const QString& key : QStyleFactory::keys())
        if (key.compare(programStyle, Qt::CaseInsensitive) != 0)
            styles << key;
    ASSERT_GE(styles.size(), 2);

    for (const QString& styleName : styles) {
        QApplication::setStyle(styleName);
        ASSERT_EQ(qApp->style()->name().compare(styleName, Qt::CaseInsensitive), 0);
        for (const auto& [name, fill] : lists) {
            SCOPED_TRACE(std::string(name) + " in " + styleName.toStdString());
            QWidget window;
            auto* column = new QVBoxLayout(&window);
            auto* fitted = new QComboBox;
            auto* measure = new QComboBox;
            for (QComboBox* l : {fitted, measure}) {
                column->addWidget(l);
                fill(*l);
            }
            // Counted after the fill, so the comparison shows only what this fit adds.
            const int popups = popupsOf(*fitted);
            fitListToItems(fitted);
            EXPECT_EQ(popupsOf(*fitted), popups);

            // The size hint does not depend on a minimum width, so the fit inside the "refilled"
            // case leaves this measurement alone.
            measure->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            EXPECT_EQ(fitted->minimumWidth(), measure->sizeHint().width());
            EXPECT_GT(fitted->minimumWidth(), 0);
        }
    }
}

TEST(ListFit, AFittedListOpensByMouseAndByKeys)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* list = new QComboBox;
    column->addWidget(list);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QStringList items{"Sine", "Square", "A clipped sine of a long name"};
    list->addItems(items);
    fitListToItems(list);
    EXPECT_EQ(popupsOf(*list), 0);
    // The list was laid out while empty; the new least width takes effect only once the layout has
    // run again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->width() >= list->minimumWidth(); }, 5000));

    QTest::mouseClick(list, Qt::LeftButton);
    QPointer<QAbstractItemView> shown = list->findChild<QAbstractItemView*>();
    ASSERT_FALSE(shown.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }, 5000));
    QStringList rows;
    for (int r = 0; r < shown->model()->rowCount(); ++r)
        rows << shown->model()->index(r, 0).data().toString();
    EXPECT_EQ(rows, items);
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->isVisible(); }, 5000));

    // Reopening uses the same view, so the pointer taken after the mouse click still serves. End
    // goes to row 2 and Return picks it, moving the list off "Sine".
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible(); }, 5000));
    QTest::keyClick(shown, Qt::Key_End);
    QTest::keyClick(shown, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->isVisible(); }, 5000));
    EXPECT_EQ(list->currentText(), items.last());
}
