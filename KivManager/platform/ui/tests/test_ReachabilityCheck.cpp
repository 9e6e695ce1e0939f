// The window check every window test uses finds what a user cannot reach.
#include "Reachability.h"

#include <QAction>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QKeyEvent>
#include <QRadioButton>
#include <QCheckBox>
#include <QTableWidget>
#include <QHeaderView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QPushButton>
#include <QTest>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <span>

TEST(ReachabilityCheck, FindsCoveredCutOffAndUntabbableControls)
{
    QWidget window;
    window.resize(300, 200);
    auto* l = new QVBoxLayout(&window);
    auto* ok = new QPushButton("OK", &window);
    auto* edit = new QLineEdit(&window);
    l->addWidget(ok);
    l->addWidget(edit);
    l->addStretch(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(Reachability::problems(&window).isEmpty()) << Reachability::problems(&window).join('\n').toStdString();

    struct Case {
        const char* what;
        std::function<QWidget*(QWidget&)> make;  // returns the faulty control
        const char* expected;
    };
    const Case cases[] = {
        {"covered",
         [](QWidget& w) {
             auto* b = new QPushButton("Covered", &w);
             b->setGeometry(10, 150, 80, 30);
             auto* over = new QFrame(&w);
             over->setGeometry(0, 140, 150, 50);
             b->show();
             over->show();
             return b;
         },
         "is covered by"},
        {"overlapping, centre free",
         [](QWidget& w) {
             auto* group = new QFrame(&w);
             group->setGeometry(10, 100, 200, 90);
             auto* under = new QPushButton("Under", group);
             under->setGeometry(0, 50, 80, 30);
             auto* over = new QPushButton("Over", group);
             over->setGeometry(76, 50, 80, 30);
             group->show();
             return under;
         },
         "overlaps"},
        {"outside",
         [](QWidget& w) {
             auto* b = new QPushButton("Outside", &w);
             b->setGeometry(250, 180, 80, 30);
             b->show();
             return b;
         },
         "lies outside the window"},
        {"cut off by its frame",
         [](QWidget& w) {
             auto* frame = new QFrame(&w);
             frame->setGeometry(10, 150, 40, 20);
             auto* b = new QPushButton("Squashed", frame);
             b->setGeometry(0, 0, 80, 30);
             frame->show();
             return b;
         },
         "is cut off by"},
        {"no focus",
         [](QWidget& w) {
             auto* b = new QPushButton("Untabbable", &w);
             b->setFocusPolicy(Qt::NoFocus);
             b->setGeometry(200, 150, 80, 30);
             b->show();
             return b;
         },
         "cannot be reached with Tab"},
        {"Tab goes back up",
         [](QWidget& w) {
             auto* group = new QFrame(&w);
             group->setGeometry(10, 100, 200, 90);
             auto* lower = new QPushButton("Lower", group);
             lower->setGeometry(0, 50, 80, 30);
             auto* upper = new QPushButton("Upper", group);
             upper->setGeometry(0, 0, 80, 30);
             group->show();
             return upper;
         },
         "with Tab but lies above it"},
    };
    for (const Case& c : cases) {
        QWidget* bad = c.make(window);
        QWidget* extra = bad->parentWidget() == &window ? bad : bad->parentWidget();
        const QStringList problems = Reachability::problems(&window);
        ASSERT_EQ(problems.size(), 1) << c.what << ": " << problems.join('\n').toStdString();
        EXPECT_TRUE(problems[0].contains(c.expected)) << c.what << ": " << problems[0].toStdString();
        // The layout's own controls stay fine.
        delete extra;
        qDeleteAll(window.findChildren<QFrame*>(Qt::FindDirectChildrenOnly));
    }
    EXPECT_TRUE(Reachability::problems(&window).isEmpty());
}

namespace {

// A control made in a frame of its own below a window's controls, and what
// the check finds then.
struct ShownCase {
    const char* what;
    std::function<void(QWidget&)> make;   // parents what it makes to the frame it gets
    const char* expected;                 // nullptr: nothing is found
};

// Each case is found with the one problem it expects, or nothing is found.
void expectFoundInAFrame(QWidget& window, QSize frameSize, std::span<const ShownCase> cases)
{
    for (const ShownCase& c : cases) {
        auto* frame = new QFrame(&window);
        frame->setGeometry(QRect(QPoint(10, 150), frameSize));
        c.make(*frame);
        frame->show();
        QCoreApplication::processEvents();
        const QStringList problems = Reachability::problems(&window);
        if (c.expected) {
            EXPECT_EQ(problems.size(), 1) << c.what << ": " << problems.join('\n').toStdString();
            EXPECT_TRUE(problems.join('\n').contains(c.expected)) << c.what << ": " << problems.join('\n').toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << c.what << ": " << problems.join('\n').toStdString();
        }
        delete frame;
    }
}

} // namespace

// Words that do not show whole are found: a frame laid out narrower than its
// least width squeezes its radio buttons and labels, a label reaching past
// its frame is cut off. At the frame's own size nothing is found, nor for a
// button narrower than a style's least button width whose text fits, nor
// for a label a scroll area's view cuts (it scrolls into view).
TEST(ReachabilityCheck, FindsControlsAndLabelsTooSmallForTheirWords)
{
    QWidget window;
    window.resize(420, 300);
    auto* coupling = new QGroupBox("Coupling", &window);
    auto* l = new QHBoxLayout(coupling);
    auto* transformer = new QRadioButton("Transformer", coupling);
    auto* direct = new QRadioButton("Direct", coupling);
    auto* ratio = new QLabel("Ratio 1.00 : 1", coupling);
    transformer->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{transformer, direct, ratio})
        l->addWidget(w);
    const QSize least = coupling->minimumSizeHint();
    coupling->setGeometry(10, 10, least.width(), least.height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList problems = Reachability::problems(&window);
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    // 15 px too narrow: the frame and its widest control are cut.
    coupling->resize(least.width() - 15, least.height());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    problems = Reachability::problems(&window);
    for (const char* cut : {"\"Coupling\" [QGroupBox] is too small", "\"Transformer\" [QRadioButton] is too small"})
        EXPECT_EQ(problems.filter(cut).size(), 1) << cut << ":\n" << problems.join('\n').toStdString();
    coupling->resize(least);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    problems = Reachability::problems(&window);
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    const auto squeezed = [](QWidget* w, int lessWidth, int lessHeight) {
        w->resize(w->sizeHint() - QSize(lessWidth, lessHeight));
        w->show();
    };
    // A sunken label, as a status bar's panel: its size hint asks a whole
    // "x" beside the text.
    const auto framed = [](QWidget& f, int short_) {
        auto* w = new QLabel("MANUAL MODE", &f);
        w->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        const int x = w->fontMetrics().horizontalAdvance(QLatin1Char('x'));
        w->setGeometry(0, 0, w->sizeHint().width() - (x - x / 2) - short_, w->sizeHint().height());
        w->show();
    };
    const ShownCase cases[] = {
        {"a radio button narrower than its words",
         [&](QWidget& f) { squeezed(new QRadioButton("Direct", &f), 8, 0); }, "is too small for its words"},
        {"a check box lower than its words",
         [&](QWidget& f) { squeezed(new QCheckBox("Output", &f), 0, 6); }, "is too small for its words"},
        {"a label narrower than its words",
         [&](QWidget& f) { squeezed(new QLabel("Frequency (Hz)", &f), 10, 0); }, "is too small for its words"},
        {"a word-wrapped label with too few lines",
         [](QWidget& f) {
             auto* w = new QLabel("The output is off while the settings are sent to the controller.", &f);
             w->setWordWrap(true);
             w->setGeometry(0, 0, 120, w->fontMetrics().height());
             w->show();
         },
         "is too small for its words"},
        {"a push button narrower than its text",
         [](QWidget& f) {
             auto* w = new QPushButton("Read Settings From KIV", &f);
             w->setGeometry(0, 0, w->fontMetrics().horizontalAdvance(w->text()) / 2, w->sizeHint().height());
             w->show();
         },
         "is too small for its words"},
        {"a framed label one pixel short of the half \"x\" its text is drawn in by",
         [&](QWidget& f) { framed(f, 1); }, "is too small for its words"},
        {"a framed label with room for the half \"x\" its text is drawn in by",
         [&](QWidget& f) { framed(f, 0); }, nullptr},
        {"a label reaching past its frame",
         [](QWidget& f) {
             auto* w = new QLabel("Voltage", &f);
             w->setGeometry(f.width() - 10, 0, w->sizeHint().width(), w->sizeHint().height());
             w->show();
         },
         "is cut off by"},
        {"a push button below a style's least width whose text fits",
         [](QWidget& f) {
             auto* w = new QPushButton("OK", &f);
             w->setGeometry(0, 0, w->fontMetrics().horizontalAdvance(w->text()) + 12, w->sizeHint().height());
             w->show();
         },
         nullptr},
        {"a path label its layout gives any width",
         [](QWidget& f) {
             auto* w = new QLabel("/home/operator/Kiv Manager/Programs/Line test 230 V.kpg", &f);
             w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
             w->setGeometry(0, 0, 120, w->sizeHint().height());
             w->show();
         },
         nullptr},
        {"a label a scroll area's view cuts",
         [](QWidget& f) {
             auto* area = new QScrollArea(&f);
             area->setGeometry(0, 0, 100, 60);
             auto* inner = new QWidget;
             inner->resize(300, 200);
             (new QLabel("Phase angle in degrees", inner))->setGeometry(0, 0, 280, 20);
             area->setWidget(inner);
             area->show();
         },
         nullptr},
    };
    expectFoundInAFrame(window, {260, 120}, cases);
}

namespace {

// The rightmost column of a list's field (beside its arrow) where its words
// leave ink.
int inkRight(QComboBox* list)
{
    struct Option : QComboBox {
        static QStyleOptionComboBox of(const QComboBox* c)
        {
            QStyleOptionComboBox o;
            (c->*(&Option::initStyleOption))(&o);
            return o;
        }
    };
    const QStyleOptionComboBox o = Option::of(list);
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, list);
    const QImage shot = list->grab().toImage();
    int right = -1;
    for (int y = field.top(); y <= field.bottom(); ++y)
        for (int x = field.left(); x <= field.right(); ++x)
            if (std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(field.left(), y))) > 40)
                right = std::max(right, x);
    return right;
}

} // namespace

// Lists, spin boxes and fields too small for the value they show are found,
// measured as they draw it: a list by the item it shows now (it keeps the
// size it was first laid out with), a spin box by its widest value with its
// prefix and suffix, a field by the widest value its validator or length
// limit lets it hold. A field or an editable list that holds what the user
// types scrolls it: only its height counts.
TEST(ReachabilityCheck, FindsListsSpinBoxesAndFieldsTooSmallForTheirValues)
{
    QWidget window;
    window.resize(420, 300);
    auto* row = new QFrame(&window);
    row->setGeometry(10, 10, 400, 40);
    auto* l = new QHBoxLayout(row);
    auto* coupling = new QComboBox(row);
    coupling->addItems({"Direct", "Transformer coupled"});
    l->addWidget(coupling);
    l->addStretch(1);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStringList problems = Reachability::problems(&window);
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    // Laid out with "Transformer coupled" among its items, the list shows
    // either whole. An item added after it was laid out is wider than the
    // size it keeps: picking it with the keyboard shows it cut.
    coupling->addItem("Transformer coupled, 2 windings");
    coupling->setFocus();
    QTest::keyClick(coupling, Qt::Key_Down);
    ASSERT_EQ(coupling->currentText(), "Transformer coupled");
    problems = Reachability::problems(&window);
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    QTest::keyClick(coupling, Qt::Key_Down);
    ASSERT_EQ(coupling->currentText(), "Transformer coupled, 2 windings");
    problems = Reachability::problems(&window);
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains("[QComboBox] is too small for its value")) << problems[0].toStdString();
    delete row;

    // The least width the check lets a list have is the least at which the
    // ink of its words is all there.
    for (const char* item : {"Sine", "1.00 : 1", "Transformer coupled"}) {
        auto* list = new QComboBox(&window);
        list->addItem(item);
        list->show();
        const int height = list->sizeHint().height();
        list->setGeometry(10, 10, 300, height);
        const int ink = inkRight(list);
        int whole = 0;
        int found = 0;
        for (int width = list->sizeHint().width(); width > 0 && (!whole || !found); --width) {
            list->resize(width, height);
            if (!whole && inkRight(list) < ink)
                whole = width + 1;
            if (!found && !Reachability::problems(&window).isEmpty())
                found = width;
        }
        EXPECT_EQ(found, whole - 1) << item;
        delete list;
    }

    const auto place = [](QWidget* w, QSize size) {
        w->setGeometry(QRect(QPoint(0, 0), size));
        w->show();
    };
    const auto volts = [&](QWidget& f) {
        auto* w = new QDoubleSpinBox(&f);
        w->setRange(0, 300);
        w->setSuffix(" V");
        w->setValue(230);
        return w;
    };
    const auto digits = [&](QWidget& f) {
        auto* w = new QLineEdit(&f);
        w->setValidator(new QIntValidator(0, 9999, w));
        return w;
    };
    const ShownCase cases[] = {
        {"a spin box at Qt's least size, which leaves its suffix out",
         [&](QWidget& f) { auto* w = volts(f); place(w, w->minimumSizeHint()); }, "is too small for its value"},
        {"a spin box at its size hint", [&](QWidget& f) { auto* w = volts(f); place(w, w->sizeHint()); }, nullptr},
        {"a spin box narrower than its greatest value, showing a shorter one",
         [&](QWidget& f) {
             auto* w = new QSpinBox(&f);
             w->setRange(0, 100000);
             w->setValue(5);
             place(w, {w->fontMetrics().horizontalAdvance("100000"), w->sizeHint().height()});
         },
         "is too small for its value"},
        {"a field narrower than the widest number its validator takes",
         [&](QWidget& f) {
             QLineEdit* w = digits(f);
             place(w, {w->fontMetrics().horizontalAdvance("9999"), w->sizeHint().height()});
         },
         "is too small for its value"},
        {"a field with room for the widest number its validator takes, below Qt's few characters",
         [&](QWidget& f) {
             QLineEdit* w = digits(f);
             place(w, {w->fontMetrics().horizontalAdvance("9999") + 24, w->sizeHint().height()});
         },
         nullptr},
        {"a field narrower than the length it takes",
         [&](QWidget& f) {
             auto* w = new QLineEdit(&f);
             w->setMaxLength(12);
             place(w, {w->fontMetrics().horizontalAdvance(QString(6, 'x')), w->sizeHint().height()});
         },
         "is too small for its value"},
        {"a field lower than its line",
         [&](QWidget& f) {
             auto* w = new QLineEdit("230", &f);
             place(w, {120, w->fontMetrics().height() - 2});
         },
         "is too small for its value"},
        {"an empty field narrower than Qt's few characters",
         [&](QWidget& f) {
             auto* w = new QLineEdit(&f);
             place(w, {40, w->sizeHint().height()});
         },
         nullptr},
        {"a field holding a long path, which scrolls",
         [&](QWidget& f) {
             auto* w = new QLineEdit("/home/operator/Kiv Manager/Programs/Line test 230 V.kpg", &f);
             place(w, {120, w->sizeHint().height()});
         },
         nullptr},
        {"an editable list holding a long typed text, which scrolls",
         [&](QWidget& f) {
             auto* w = new QComboBox(&f);
             w->setEditable(true);
             w->setEditText("Line test 230 V at 50 Hz, transformer coupled");
             place(w, {120, w->sizeHint().height()});
         },
         nullptr},
    };
    expectFoundInAFrame(window, {400, 120}, cases);
}

// A grid's column titles show whole in the widths the window gives the
// columns: a fixed column, one the user may drag wider, one stretched with
// a narrow grid, a sorted column with no room for its mark are found; a
// column fitted to its title never is.
TEST(ReachabilityCheck, FindsGridColumnTitlesCutByTheirColumnsWidths)
{
    QWidget window;
    window.resize(460, 320);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A grid with one titled column "Frequency (Hz)" in the given mode and
    // width, and a fixed first column wide enough for its own title.
    const auto grid = [](QWidget& f, QHeaderView::ResizeMode mode, int width, int gridWidth = 400, bool sorted = false) {
        auto* t = new QTableWidget(2, 2, &f);
        t->setHorizontalHeaderLabels({"Phase", "Frequency (Hz)"});
        t->horizontalHeader()->setStretchLastSection(false);
        t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
        t->horizontalHeader()->resizeSection(0, 90);
        t->horizontalHeader()->setSectionResizeMode(1, mode);
        if (mode != QHeaderView::Stretch && mode != QHeaderView::ResizeToContents)
            t->horizontalHeader()->resizeSection(1, width);
        if (sorted)
            t->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
        t->horizontalHeader()->setSortIndicatorShown(sorted);
        t->setGeometry(0, 0, gridWidth, 100);
        t->show();
        return t;
    };
    const QString cut = QStringLiteral("column 1 (\"Frequency (Hz)\") is too small for its title");
    const QByteArray cutText = cut.toUtf8();
    const int wide = 200;
    const ShownCase cases[] = {
        {"a fixed column as wide as its title and more", [&](QWidget& f) { grid(f, QHeaderView::Fixed, wide); }, nullptr},
        {"a fixed column narrower than its title", [&](QWidget& f) { grid(f, QHeaderView::Fixed, 40); }, cutText.constData()},
        {"a column fitted to its title", [&](QWidget& f) { grid(f, QHeaderView::ResizeToContents, 0); }, nullptr},
        {"a column the user may drag, narrower than its title",
         [&](QWidget& f) { grid(f, QHeaderView::Interactive, 40); }, cutText.constData()},
        {"a column the user may drag, as wide as its title and more",
         [&](QWidget& f) { grid(f, QHeaderView::Interactive, wide); }, nullptr},
        {"a stretched column in a wide grid", [&](QWidget& f) { grid(f, QHeaderView::Stretch, 0, 400); }, nullptr},
        {"a stretched column in a narrow grid", [&](QWidget& f) { grid(f, QHeaderView::Stretch, 0, 150); }, cutText.constData()},
        {"a sorted fixed column with room for its title and mark",
         [&](QWidget& f) { grid(f, QHeaderView::Fixed, wide + 30, 400, true); }, nullptr},
    };
    expectFoundInAFrame(window, {420, 110}, cases);

    // At the least width the check lets an unsorted fixed column have, the
    // same column showing its sort mark is found: the mark takes a part of
    // the title's room.
    auto* f = new QFrame(&window);
    f->setGeometry(10, 150, 420, 110);
    QTableWidget* t = grid(*f, QHeaderView::Fixed, wide);
    f->show();
    const auto found = [&] {
        QCoreApplication::processEvents();
        return !Reachability::problems(&window).filter(cut).isEmpty();
    };
    ASSERT_FALSE(found());
    int least = wide;
    for (; least > 1; --least) {
        t->horizontalHeader()->resizeSection(1, least - 1);
        if (found())
            break;
    }
    ASSERT_GT(least, 40);
    t->horizontalHeader()->resizeSection(1, least);
    EXPECT_FALSE(found());
    t->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    t->horizontalHeader()->setSortIndicatorShown(true);
    EXPECT_TRUE(found());
    t->horizontalHeader()->resizeSection(1, wide);
    EXPECT_FALSE(found());
    delete f;
}

// The Tab round: every control once, out of a grid, back to the start; a
// grid that keeps Tab, a control Tab never reaches and a control met twice
// are found.
TEST(ReachabilityCheck, TabGoesRoundEveryControlOnceAndLeavesGrids)
{
    QWidget window;
    window.resize(400, 300);
    auto* l = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* grid = new QTableWidget(3, 2, &window);
    auto* one = new QRadioButton("One", &window);
    auto* two = new QRadioButton("Two", &window);
    one->setChecked(true);
    auto* ok = new QPushButton("OK", &window);
    for (QWidget* w : std::initializer_list<QWidget*>{first, grid, one, two, ok})
        l->addWidget(w);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A grid that moves between cells with Tab keeps the focus.
    grid->setTabKeyNavigation(true);
    QStringList problems = Reachability::tabWalkProblems(&window);
    EXPECT_TRUE(problems.join('\n').contains("keeps the focus on Tab")) << problems.join('\n').toStdString();

    // Left with Tab: all is well (the radio buttons are one stop).
    grid->setTabKeyNavigation(false);
    problems = Reachability::tabWalkProblems(&window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    // Once a radio button had the focus the other gives up its Tab focus:
    // the group is still reached with Tab.
    problems = Reachability::problems(&window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    // A list laid over a cell is a control of its own, after the grid.
    auto* list = new QComboBox(grid->viewport());
    list->addItems({"Sine", "Square"});
    list->setGeometry(grid->visualRect(grid->model()->index(1, 1)));
    list->show();
    QWidget::setTabOrder(grid, list);
    QWidget::setTabOrder(list, one);
    problems = Reachability::tabWalkProblems(&window);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    delete list;

    // A field that sends Tab past the next controls: they are never reached.
    struct Skip : QObject {
        QWidget* to;
        explicit Skip(QWidget* to) : to(to) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Tab)
                return false;
            to->setFocus(Qt::TabFocusReason);
            return true;
        }
    } skip(ok);
    first->installEventFilter(&skip);
    problems = Reachability::tabWalkProblems(&window);
    EXPECT_TRUE(problems.join('\n').contains("is never reached by Tab")) << problems.join('\n').toStdString();
    EXPECT_EQ(problems.filter("never reached").size(), 2) << problems.join('\n').toStdString();
    first->removeEventFilter(&skip);
}

// A tool bar's button counts as reached only when a key reaches it: Tab,
// its shortcut, or an item of the menu bar that carries its command. A
// button no key reaches is found, whatever a menu elsewhere holds.
TEST(ReachabilityCheck, AToolButtonNoKeyReachesIsFound)
{
    struct Case {
        const char* what;
        std::function<void(QMainWindow&, QAction*)> setUp;
        bool reached;
    };
    // The window's Run menu; a button's action naming its menu item.
    auto run = [](QMainWindow& w) { return w.menuBar()->addMenu("&Run"); };
    auto names = [](QAction* a, QAction* item) { a->setProperty("menuItem", QVariant::fromValue<QObject*>(item)); };
    using W = QMainWindow;
    const Case cases[] = {
        {"no Tab, no shortcut, no menu item", [](W&, QAction*) {}, false},
        {"takes Tab", [](W& w, QAction* a) { w.findChild<QToolBar*>()->widgetForAction(a)->setFocusPolicy(Qt::TabFocus); },
         true},
        {"a shortcut of its own", [](W&, QAction* a) { a->setShortcut(QKeySequence(Qt::Key_F5)); }, true},
        {"the same action in a menu", [&](W& w, QAction* a) { run(w)->addAction(a); }, true},
        {"a submenu item of the button's words", [&](W& w, QAction*) { run(w)->addMenu("&More")->addAction("E&xecute..."); },
         true},
        {"an item of the button's tool tip in another order", [&](W& w, QAction*) { run(w)->addAction("&Settings Execute"); },
         true},
        {"a disabled item of its words", [&](W& w, QAction*) { run(w)->addAction("&Execute")->setEnabled(false); }, false},
        {"an item of other words that the button names", [&](W& w, QAction* a) { names(a, run(w)->addAction("&Go")); }, true},
        {"a named item outside the menu bar", [&](W& w, QAction* a) { names(a, (new QMenu("Popup", &w))->addAction("&Go")); },
         false},
        {"an item of other words", [&](W& w, QAction*) { run(w)->addAction("&Stop"); }, false},
        {"a hidden item of its words", [&](W& w, QAction*) { run(w)->addAction("&Execute")->setVisible(false); }, false},
        {"a menu that is no part of the menu bar", [](W& w, QAction* a) { (new QMenu("Popup", &w))->addAction(a); }, false},
    };
    for (const Case& c : cases) {
        QMainWindow window;
        window.resize(400, 200);
        window.setCentralWidget(new QLineEdit(&window));
        QToolBar* bar = window.addToolBar("Tools");
        QAction* execute = bar->addAction("Execute");
        execute->setToolTip("Execute Settings");
        c.setUp(window, execute);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QStringList problems = Reachability::problems(&window);
        const QStringList unreached = problems.filter("no key reaches");
        EXPECT_EQ(unreached.isEmpty(), c.reached) << c.what << ": " << problems.join('\n').toStdString();
        EXPECT_EQ(problems.size(), unreached.size()) << c.what << ": " << problems.join('\n').toStdString();
    }
}
