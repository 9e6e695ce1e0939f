// The three waveform plug-ins as the program loads them (the built
// libraries), with their preview and delimiter dialogs worked by keys and
// mouse through the scripted dialog service: file types and versions, an
// import that takes the span the user marks, files refused or failing on
// their channel read, a cancel, and harmonic files with the separator
// question and its remembered choice.

#include "frmDelimit.h"
#include "frmPreview.h"

#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPluginLoader>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <gtest/gtest.h>

#include "WaveformPlugin.h"

#include <cmath>
#include <functional>

// Each gives the path of one built library. They are declared outside the unnamed namespace
// because they need external linkage.
const char* pluginGeneric();
const char* pluginAmbrel();
const char* pluginTessor();

namespace {

// Keeps one library loaded for a test, with its root object seen two ways: root for Qt properties,
// plugin for the waveform calls. Both are null when loading fails, so tests assert on plugin
// before using it.
struct Loaded {
    explicit Loaded(const char* path) : loader(QString::fromLocal8Bit(path))
    {
        root = loader.instance();
        plugin = qobject_cast<WaveformPlugin*>(root);
    }
    QPluginLoader loader;
    QObject* root = nullptr;
    WaveformPlugin* plugin = nullptr;
};

// The file is flushed and closed when f goes out of scope, so the returned path is ready to read.
// EXPECT is used because ASSERT cannot stand in a function that returns a value.
QString writeFile(const QString& name, const QByteArray& text)
{
    const QString path = TestEnv::freshFolder(QStringLiteral("plugin")) + u'/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

// Opened without text translation, so the "\r\n" line ends stay visible to the comparisons.
QString readFile(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromLatin1(f.readAll());
}

// Found by object name and used through its Qt base class, like the other helpers here, which work
// on a dialog the plug-in created.
QChartView* graphOf(QDialog& d)
{
    return d.findChild<QChartView*>(QStringLiteral("graph"));
}

// A series named Amplitude is taken as the sign that a channel has been read and drawn.
bool plotted(QDialog& d)
{
    for (QAbstractSeries* s : graphOf(d)->chart()->series())
        if (s->name() == QLatin1String("Amplitude"))
            return true;
    return false;
}

QValueAxis* sampleAxis(QDialog& d)
{
    return graphOf(d)->chart()->findChild<QValueAxis*>(QStringLiteral("Sample"));
}

QLineEdit* box(QDialog& d, int n)
{
    return d.findChild<QLineEdit*>(QStringLiteral("txtCursor%1").arg(n));
}

// Shows the preview as the program would and waits for its first channel.
void showPreview(QDialog& d)
{
    d.show();
    // Typed keys need an active window, which is waited for below once the first channel has
    // settled.
    d.activateWindow();
    // A channel that cannot be read ends the dialog at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return plotted(d) || !d.isVisible(); }, 10000));
    // A dialog that has already hidden itself can never become active, so waiting for it would
    // fail the case wrongly.
    if (d.isVisible()) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    }
}

// Types a value into a cursor box and ends it with a key.
void typeInto(QLineEdit* edit, const QString& text, Qt::Key end)
{
    // The click gives the box the focus and the selection makes the typing replace the old number.
    // The end key then goes through the dialog's event filter, which validates the box.
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, end);
}

// A real click on the button triggers the action as a user would; setChecked would not send the
// group's triggered signal.
void clickTool(QDialog& d, const char* key)
{
    auto* bar = d.findChild<QToolBar*>(QStringLiteral("toolBar"));
    QAction* a = bar->findChild<QAction*>(QLatin1String(key));
    QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
}

// The widget point of a sample on the graph's middle line.
QPoint pointAt(QDialog& d, double sample)
{
    // Only the horizontal place comes from the sample, mapped on the axes of the series X0. The
    // height is the middle of the plot area, so the click lands inside it whatever the amplitude
    // scale.
    QChartView* g = graphOf(d);
    QLineSeries* x0 = nullptr;
    for (QAbstractSeries* s : g->chart()->series())
        if (s->name() == QLatin1String("X0"))
            x0 = qobject_cast<QLineSeries*>(s);
    const QPointF at = g->chart()->mapToPosition(QPointF(sample, 0), x0);
    return g->mapFromScene(QPointF(at.x(), g->chart()->plotArea().center().y()));
}

// A Generic file: a header line, then time and value (sample - 1000).
QByteArray rampFile(int n)
{
    // For 2048 rows the values run from -1000 to 1047, one apart, so each output value tells which
    // sample it came from.
    QByteArray text = "Time,Volts\r\n";
    for (int i = 0; i < n; ++i)
        text += QByteArray::number(i) + ',' + QByteArray::number(i - 1000) + "\r\n";
    return text;
}

} // namespace

TEST(WavePlugins, ReportTheirTypesAndVersions)
{
    // The field second is the filter expected for file type 2, empty where the plug-in has a
    // single type; texts is the answer expected from hasExportWave2.
    struct Case {
        const char* path;
        const char* version;
        int types;
        const char* second;
        bool texts;
    };
    const Case cases[] = {
        {pluginGeneric(), "1.2", 1, "", false},
        {pluginAmbrel(), "1.2", 1, "", true},
        {pluginTessor(), "1.1", 2, "Tessor v1.1 (*.csv)|*.csv", false},
    };
    for (const Case& c : cases) {
        Loaded l(c.path);
        ASSERT_NE(l.plugin, nullptr) << l.loader.errorString().toStdString();
        // Both modes are accepted by every plug-in and an unknown mode, 3, is refused.
        EXPECT_TRUE(l.plugin->Init(nullptr, WaveformPlugin::Waveforms));
        EXPECT_TRUE(l.plugin->Init(nullptr, WaveformPlugin::Harmonics));
        EXPECT_FALSE(l.plugin->Init(nullptr, 3));
        EXPECT_EQ(l.root->property("Version").toString(), QLatin1String(c.version));
        EXPECT_EQ(l.plugin->FileCount(WaveformPlugin::Waveforms), c.types);
        // No harmonic file types are listed, and the filter for one is an empty string, though
        // Init accepts the harmonics mode.
        EXPECT_EQ(l.plugin->FileCount(WaveformPlugin::Harmonics), 0);
        EXPECT_EQ(l.plugin->GetFileFilter(1, WaveformPlugin::Harmonics), QString());
        EXPECT_EQ(l.plugin->GetFileFilter(2, WaveformPlugin::Waveforms), QLatin1String(c.second));
        EXPECT_EQ(l.plugin->hasExportWave2(), c.texts);
    }
}

TEST(WavePlugins, TheImportTakesTheSpanTheUserMarks)
{
    ScriptedDialogService dialogs;
    Loaded l(pluginGeneric());
    ASSERT_NE(l.plugin, nullptr);
    const QString path = writeFile(QStringLiteral("run.1.csv"), rampFile(2048));
    QString caption, label, firstBoxes, axisTitle;
    int channel = -1;
    bool zoomed = false, defaulted = false, mouseCursor = false;
    // The handler runs inside ImportWave below, when the dialog opens. It notes what it sees in
    // the outer variables, and these are compared after the import has returned.
    dialogs.answerModal([&](QDialog& d) {
        showPreview(d);
        caption = d.windowTitle();
        label = d.findChild<QLabel*>(QStringLiteral("lblSegment"))->text();
        channel = d.findChild<QComboBox*>(QStringLiteral("cboSeg"))->currentIndex();
        firstBoxes = box(d, 0)->text() + u'/' + box(d, 1)->text();
        // Zoom in with a click, back to the whole file from the graph's menu.
        clickTool(d, "ZOOM");
        QTest::mouseClick(graphOf(d)->viewport(), Qt::LeftButton, {}, pointAt(d, 1000));
        // One click halves the view: a span of 2047 becomes 1024, under the limit of 1100.
        zoomed = sampleAxis(d)->max() - sampleAxis(d)->min() < 1100;
        graphOf(d)->setFocus();
        // Queued before the key press so that it runs from the event loop, during the wait below,
        // when the menu is open. Down moves to the Default entry and Return chooses it.
        QTimer::singleShot(0, &d, [] {
            if (QWidget* menu = QApplication::activePopupWidget()) {
                QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        QTest::keyClick(graphOf(d), Qt::Key_F10, Qt::ShiftModifier);
        QTest::qWait(50);
        // The whole file of 2048 points is the range 0 to 2047.
        defaulted = sampleAxis(d)->min() == 0 && sampleAxis(d)->max() == 2047;
        // Cursor 2 follows a click in the plot.
        clickTool(d, "CURSOR2");
        QTest::mouseClick(graphOf(d)->viewport(), Qt::LeftButton, {}, pointAt(d, 1500));
        // A click can only hit whole pixels, and in a window 482 pixels wide each one covers more
        // than four samples, so the cursor is only expected to be near 1500.
        mouseCursor = std::abs(box(d, 1)->text().toInt() - 1500) < 40;
        // Then both typed exactly.
        typeInto(box(d, 0), QStringLiteral("0"), Qt::Key_Return);
        typeInto(box(d, 1), QStringLiteral("2047"), Qt::Key_Return);
        // Read before OK is pressed, while the axis still belongs to an open dialog.
        axisTitle = sampleAxis(d)->titleText();
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
        return d.result();
    });
    // The comment starts as "x" to prove that the import overwrites it with an empty string.
    QString title, source, comments = QStringLiteral("x");
    QDateTime when;
    QList<float> data;
    ASSERT_EQ(l.plugin->ImportWave(path, 1, title, source, when, comments, data), 0);
    EXPECT_EQ(caption, QStringLiteral("Generic Waveform Import - run.1.csv"));
    EXPECT_EQ(label, QStringLiteral("Channel:"));
    // Counted from 0, so the second entry is preselected; the data compared below are the second
    // column's values.
    EXPECT_EQ(channel, 1);
    // The starting cursors for 2048 points: 2048 / 3 = 682 and 4096 / 3 = 1365, both rounded down.
    EXPECT_EQ(firstBoxes, QStringLiteral("682/1365"));
    EXPECT_TRUE(zoomed);
    EXPECT_TRUE(defaulted);
    EXPECT_TRUE(mouseCursor);
    EXPECT_EQ(axisTitle, QStringLiteral("2048 Samples"));
    // The title is cut at the first dot: run.1.csv gives "run", not "run.1".
    EXPECT_EQ(title, QStringLiteral("run"));
    EXPECT_EQ(source, QStringLiteral("Generic v1.2 Plugin"));
    EXPECT_EQ(comments, QString());
    EXPECT_EQ(when, QFileInfo(path).lastModified());
    // Every second sample, the largest magnitude (1046) at 100 %.
    ASSERT_EQ(data.size(), 1024);
    // Output i is sample 2i: i = 0 gives -1000 / 10.46 = -95.60 and i = 1023 gives 1046 / 10.46 =
    // 100. The tolerance leaves room for rounding to two decimals.
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(data[i], (2.0 * i - 1000.0) / 10.46, 0.006) << i;
}

TEST(WavePlugins, RefusedFilesFailedChannelsAndCancelEndTheImport)
{
    const QByteArray ambrelHead = "\"Header Size\",16\r\n\"Model Name\",\"M\"\r\n\"Comment\",\"\"\r\n";
    struct Case {
        const char* what;
        const char* (*plugin)();
        QByteArray text;       // empty: no file
        bool shown;            // the preview was shown
        const char* message;   // "" : none
        const char* title;
        bool escape;           // the user presses Escape
    };
    // Rows with a message and shown false are refused on their layout, before the dialog opens;
    // those with shown true pass it and fail when the channel is read. The missing file and the
    // cancel end without a message.
    const Case cases[] = {
        {"line 6 is BlockNumber", pluginAmbrel,
         ambrelHead + "\"BlockNumber\",1\r\n\"TraceName\",\"A\"\r\n\"BlockNumber\",1\r\n", false,
         "This file is not the correct format.", "Ambrel File Import Error", false},
        {"a huge block in a short file", pluginAmbrel,
         ambrelHead + "\"BlockNumber\",1\r\n\"TraceName\",\"CH1\"\r\n\"BlockSize\",2000000000\r\n\"Time\",\"x\"\r\n\r\n,1,\r\n",
         true, "The waveform data in CH1 cannot be read.", "Ambrel File Import Error", false},
        {"Size for SegmentSize", pluginTessor, "c\r\nSegments,2,Size,2\r\n", false,
         "This file is not the correct format.", "Tessor File Import Error", false},
        {"a segment that is no number", pluginTessor, "c\r\nSegments,1,SegmentSize,2\r\nTime,Ampl\r\n0,1\r\n0,x\r\n",
         true, "The waveform data in Segment 1 cannot be read.", "Tessor File Import Error", false},
        {"no line of numbers", pluginGeneric, "a,b\r\nc,d\r\n", true, "The waveform data in Channel 1 cannot be read.",
         "Generic File Import Error", false},
        {"a missing file", pluginGeneric, QByteArray(), false, "", "", false},
        {"cancelled", pluginGeneric, rampFile(10), true, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new service for each case, so the message boxes counted below belong to this case
        // alone.
        ScriptedDialogService dialogs;
        Loaded l(c.plugin());
        ASSERT_NE(l.plugin, nullptr);
        const QString path = c.text.isEmpty() ? TestEnv::root() + QStringLiteral("/none.csv")
                                              : writeFile(QStringLiteral("in.csv"), c.text);
        // Stays false unless the import opens the dialog and so runs the handler.
        bool shown = false;
        dialogs.answerModal([&](QDialog& d) {
            shown = true;
            showPreview(d);
            // Sent to the dialog itself, not to a cursor box, where Escape would only restore the
            // number.
            if (c.escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 10000));
            // Ends the dialog even if the wait ran out, so that a failing case does not block the
            // rest.
            d.hide();
            return d.result();
        });
        QString title, source, comments;
        QDateTime when;
        QList<float> data;
        // The import gives -100 for every cause; what tells the cases apart is the message and
        // whether the preview was shown.
        EXPECT_EQ(l.plugin->ImportWave(path, 1, title, source, when, comments, data), -100);
        EXPECT_EQ(shown, c.shown);
        const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
        if (*c.message) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QLatin1String(c.message));
            EXPECT_EQ(boxes[0].title, QLatin1String(c.title));
            // The mask keeps the icon bits of the message box style and ignores its buttons.
            EXPECT_EQ(boxes[0].style & 0x70, int(vbCritical));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The preview's own answer for a file of the wrong kind.
    ScriptedDialogService dialogs;
    // Called directly because ImportWave reports this file as -100, while the preview itself
    // answers -123. The service above takes the message box that Init raises.
    frmPreview preview(PluginFormats::Format::Ambrel);
    QDateTime when;
    QString comments;
    EXPECT_EQ(preview.Init(writeFile(QStringLiteral("b.csv"), ambrelHead + "\"BlockNumber\",1\r\n\"TraceName\",\"A\"\r\n\"BlockNumber\",1\r\n"),
                           when, comments),
              -123);
}

TEST(WavePlugins, HarmonicFilesAskForTheSeparatorAndKeepTheChoice)
{
    ScriptedDialogService dialogs;
    Loaded ambrel(pluginAmbrel());
    Loaded tessor(pluginTessor());
    Loaded generic(pluginGeneric());
    ASSERT_TRUE(ambrel.plugin && tessor.plugin && generic.plugin);
    // The index is the harmonic number. The 7 at index 0 is there to show that the export clears
    // that term.
    QList<float> mag(50, 0.0f), phase(50, 0.0f);
    mag[0] = 7.0f;
    mag[1] = 100.0f;
    phase[1] = 12.5f;
    mag[3] = 12.3456f;
    phase[3] = -90.0f;
    mag[5] = 50.0f;
    std::vector<QString> captions;
    std::vector<bool> tabAtStart;
    // Prepares the answer for the next separator question, so it must be called before each
    // export. The flag comma is captured by value since the handler runs after this lambda has
    // returned.
    const auto answer = [&](bool comma) {
        dialogs.answerModal([&, comma](QDialog& d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            captions.push_back(d.windowTitle());
            auto* tab = d.findChild<QRadioButton*>(QStringLiteral("opt0"));
            auto* commaBox = d.findChild<QRadioButton*>(QStringLiteral("opt1"));
            tabAtStart.push_back(tab->isChecked());
            // Escape does not close it.
            QTest::keyClick(&d, Qt::Key_Escape);
            EXPECT_TRUE(d.isVisible());
            QRadioButton* choice = comma ? commaBox : tab;
            // Aimed at the round mark on the left; the middle of a wide widget may lie beyond its
            // label, where a click does not count.
            QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(8, choice->height() / 2));
            // Return must press OK, the only way to close this dialog.
            QTest::keyClick(&d, Qt::Key_Return);
            EXPECT_FALSE(d.isVisible());
            return d.result();
        });
    };
    const QString folder = TestEnv::freshFolder(QStringLiteral("harm"));
    answer(true);
    ASSERT_EQ(ambrel.plugin->ExportHarm(folder + "/a.csv", 1, mag, phase), 0);
    // The list is passed by reference, and the export sets its term 0 to zero in the caller's copy
    // too.
    EXPECT_EQ(mag[0], 0.0f);
    const QStringList lines = readFile(folder + "/a.csv").split(QStringLiteral("\r\n"));
    // Fifty lines, each ended by "\r\n", split into 51 pieces, the last one empty.
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines[0], QStringLiteral("0,0.0,0"));
    // Magnitudes are written as fractions: 100 becomes 1.0, 50 becomes 0.5 and 12.3456 becomes
    // 0.1235, with four decimals. Phases are written unscaled.
    EXPECT_EQ(lines[1], QStringLiteral("1,1.0,12.5"));
    EXPECT_EQ(lines[3], QStringLiteral("3,0.1235,-90"));
    EXPECT_EQ(lines[5], QStringLiteral("5,0.5,0"));
    // Ambrel and Tessor share the choice; Generic keeps its own (Tab).
    answer(false);
    ASSERT_EQ(tessor.plugin->ExportHarm(folder + "/t.txt", 1, mag, phase), 0);
    EXPECT_TRUE(readFile(folder + "/t.txt").startsWith(QStringLiteral("0\t0.0\t0\r\n1\t1.0\t12.5\r\n")))
        << readFile(folder + "/t.txt").left(40).toStdString();
    answer(false);
    ASSERT_EQ(generic.plugin->ExportHarm(folder + "/g.txt", 1, mag, phase), 0);
    EXPECT_EQ(captions, (std::vector<QString>(3, QStringLiteral("Select Field Delimiter"))));
    // The first question finds nothing stored and starts on Tab; the second starts on the Comma
    // just chosen for Ambrel; the third is Generic's first.
    EXPECT_EQ(tabAtStart, (std::vector<bool>{true, false, true}));

    // Read back; a blank line ends the reading with -100.
    QList<float> m2, p2;
    ASSERT_EQ(generic.plugin->ImportHarm(folder + "/a.csv", 1, m2, p2), 0);
    ASSERT_EQ(m2.size(), 50);
    EXPECT_FLOAT_EQ(m2[1], 100.0f);
    EXPECT_FLOAT_EQ(p2[1], 12.5f);
    // Only the four written decimals survive the round trip: 0.1235 comes back as 12.35, not
    // 12.3456.
    EXPECT_FLOAT_EQ(m2[3], 12.35f);
    const QString blank = writeFile(QStringLiteral("h.csv"), "[Harm#, Magnitude, Phase]\r\n1,0.5,10\r\n\r\n2,0.5,0\r\n");
    EXPECT_EQ(generic.plugin->ImportHarm(blank, 1, m2, p2), -100);
    // The line before the blank one stays in the list, 0.5 read as 50, while harmonic 2 after it
    // is not taken.
    EXPECT_FLOAT_EQ(m2[1], 50.0f);
    EXPECT_FLOAT_EQ(m2[2], 0.0f);
}

TEST(WavePlugins, Reachable)
{
    // Needed for the Ambrel pass, where Init raises a message box that nobody else would answer.
    ScriptedDialogService dialogs;
    for (PluginFormats::Format f : {PluginFormats::Format::Generic, PluginFormats::Format::Ambrel}) {
        frmPreview preview(f);
        QDateTime when;
        QString comments;
        // The ramp is a Generic file, so the Ambrel preview refuses it. Its controls are examined
        // all the same, which covers a dialog with an empty channel list.
        ASSERT_EQ(preview.Init(writeFile(QStringLiteral("r.csv"), rampFile(50)), when, comments),
                  f == PluginFormats::Format::Generic ? 0 : -123);
        EXPECT_TRUE(Reachability::problems(&preview).isEmpty())
            << Reachability::problems(&preview).join('\n').toStdString();
    }
    frmDelimit ask(QStringLiteral("Generic Preferences"));
    EXPECT_TRUE(Reachability::problems(&ask).isEmpty()) << Reachability::problems(&ask).join('\n').toStdString();
}
