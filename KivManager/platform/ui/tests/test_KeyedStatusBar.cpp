#include "KeyedStatusBar.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmapCache>
#include <tuple>
#include <vector>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(KeyedStatusBar, PanelsByKeyAndReset)
{
    KeyedStatusBar bar;
    bar.setImage("ERROR", KeyedStatusBar::indicatorImage(Qt::red, "E"));
    auto* err = bar.addPanel("ERR", "Error", QString(), 24);
    bar.addPanel("STATUS", QString(), "Program 99, Segment 100...");
    ASSERT_EQ(bar.panel("ERR"), err);
    EXPECT_EQ(bar.panel("NONE"), nullptr);
    EXPECT_FALSE(err->panelEnabled());
    EXPECT_EQ(err->bevel(), StatusPanel::Bevel::Inset);

    err->setPicture("ERROR");
    err->setBevel(StatusPanel::Bevel::Raised);
    err->setPanelEnabled(true);
    err->setTag("ERR");
    EXPECT_FALSE(err->pixmap().isNull());

    err->reset();
    EXPECT_TRUE(err->picture().isEmpty());
    EXPECT_TRUE(err->pixmap().isNull());
    EXPECT_EQ(err->bevel(), StatusPanel::Bevel::Inset);
    EXPECT_FALSE(err->panelEnabled());
    EXPECT_EQ(err->tag(), "ERR");  // the tag survives a reset
}

TEST(KeyedStatusBar, MirrorCopiesStateByKeyAndClicksOnlyWhenEnabled)
{
    KeyedStatusBar engine, host;
    for (auto* b : {&engine, &host}) {
        b->setImage("POWER", KeyedStatusBar::indicatorImage(Qt::green, "P"));
        b->addPanel("ERR", "Error", QString(), 24);
        b->addPanel("PON", "Power On Event", QString(), 24);
    }
    auto* pon = engine.panel("PON");
    pon->setPicture("POWER");
    pon->setBevel(StatusPanel::Bevel::Raised);
    pon->setPanelEnabled(true);
    pon->setToolTip("changed");
    pon->setTag("7");
    ASSERT_TRUE(host.mirror(*pon));
    auto* hp = host.panel("PON");
    EXPECT_EQ(hp->picture(), "POWER");
    EXPECT_EQ(hp->bevel(), StatusPanel::Bevel::Raised);
    EXPECT_TRUE(hp->panelEnabled());
    EXPECT_EQ(hp->toolTip(), "changed");
    EXPECT_EQ(hp->tag(), "7");

    KeyedStatusBar other;
    EXPECT_FALSE(other.mirror(*pon));

    host.resize(200, 24);
    host.show();
    QSignalSpy spy(&host, &KeyedStatusBar::panelClicked);
    QTest::mouseClick(host.panel("ERR"), Qt::LeftButton);  // disabled
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseClick(hp, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<StatusPanel*>(), hp);
}

TEST(KeyedStatusBar, AnEnabledPanelIsReachedWithTabAndClickedWithSpaceOrEnter)
{
    QWidget window;
    auto* bar = new KeyedStatusBar(&window);
    auto* err = bar->addPanel("ERR", "Error", QString(), 24);
    auto* pon = bar->addPanel("PON", "Power On Event", QString(), 24);
    bar->resize(200, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy spy(bar, &KeyedStatusBar::panelClicked);

    // A disabled panel takes no focus and ignores keys.
    err->setFocus();
    EXPECT_FALSE(err->hasFocus());
    QTest::keyClick(err, Qt::Key_Space);
    EXPECT_EQ(spy.count(), 0);

    pon->setPanelEnabled(true);
    EXPECT_TRUE(pon->focusPolicy() & Qt::TabFocus);
    pon->setFocus();
    EXPECT_TRUE(pon->hasFocus());
    QTest::keyClick(pon, Qt::Key_Space);
    QTest::keyClick(pon, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<StatusPanel*>(), pon);
    QTest::keyClick(pon, Qt::Key_A);
    EXPECT_EQ(spy.count(), 2);
}

// A panel that follows its text shows a long identity whole when the bar has
// room, and only a narrow bar cuts it, with the whole text as its tool tip.
TEST(KeyedStatusBar, APanelFittedToItsTextShowsItWholeUnlessTheBarIsTooNarrow)
{
    KeyedStatusBar bar;
    const QString idn = QStringLiteral("HLXC KIV-74 v2.70 7403-5 with a long serial tail");
    auto* id = bar.addPanel("IDN", "Identity (IDN)", QString(), 60);
    id->fitToText(60);
    auto* avr = bar.addPanel("AVR", QString(), "AVR=");
    id->setPanelText(idn);
    const int whole = id->fontMetrics().horizontalAdvance(idn);

    struct Case {
        int barWidth;
        bool wholeText;
    };
    for (const Case c : {Case{whole + 300, true}, Case{120, false}, Case{whole + 300, true}}) {
        bar.resize(c.barWidth, 24);
        bar.show();
        QTest::qWait(1);
        QCoreApplication::processEvents();
        EXPECT_GE(id->width(), 60) << c.barWidth;
        if (c.wholeText) {
            EXPECT_GE(id->contentsRect().width(), whole) << c.barWidth;
            EXPECT_EQ(id->text(), idn);
            EXPECT_EQ(id->toolTip(), "Identity (IDN)");
            EXPECT_GT(avr->width(), 0);
        } else {
            EXPECT_NE(id->text(), idn);
            EXPECT_TRUE(id->text().endsWith(QChar(0x2026))) << id->text().toStdString();
            EXPECT_EQ(id->toolTip(), idn);
        }
        EXPECT_EQ(id->panelText(), idn);
    }
    // A short identity needs no more than the design width.
    id->setPanelText("KIV-5");
    EXPECT_EQ(id->sizeHint().width(), 60);
}

// An indicator picture is drawn once and shared: asked again with the same
// face, label and size it is the same picture (one cache key), and drawn
// anew (the shared copy dropped) it is the same pixels. Each face, label and
// size gives its own picture.
TEST(KeyedStatusBar, AnIndicatorPictureIsDrawnOnceForEachFaceLabelAndSize)
{
    // Face, label and size of the pictures the programs grid and the bars ask for.
    const std::vector<std::tuple<QColor, QString, int>> pictures{
        {QColor(220, 220, 220), "^", 12}, {QColor(220, 220, 220), "v", 12}, {QColor(230, 200, 120), "X", 16},
        {QColor(170, 210, 240), "T", 16}, {QColor(190, 230, 170), "T", 16}, {QColor(190, 230, 170), "T", 12},
    };
    QList<QImage> drawn;
    for (const auto& [face, label, size] : pictures) {
        const QPixmap first = KeyedStatusBar::indicatorImage(face, label, size);
        ASSERT_FALSE(first.isNull()) << qPrintable(label);
        EXPECT_EQ(first.size(), QSize(size, size)) << qPrintable(label);
        EXPECT_EQ(KeyedStatusBar::indicatorImage(face, label, size).cacheKey(), first.cacheKey()) << qPrintable(label);
        for (const QImage& other : drawn)
            EXPECT_NE(first.toImage(), other) << qPrintable(label) << " looks like an earlier picture";
        drawn << first.toImage();
    }
    QPixmapCache::clear();
    for (qsizetype i = 0; i < drawn.size(); ++i) {
        const auto& [face, label, size] = pictures[size_t(i)];
        EXPECT_EQ(KeyedStatusBar::indicatorImage(face, label, size).toImage(), drawn[i]) << qPrintable(label);
    }
}
