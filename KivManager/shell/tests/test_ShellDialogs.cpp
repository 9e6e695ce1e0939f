/*
 * Checks the About box, the backup reminder and a set of small interface helpers. A scripted
 * dialog service records each prompt and supplies the answer, so modal dialogs run without a user;
 * constructing it is enough to put it in effect, since it is not handed to the code under test. A
 * modal answer is a function that gets the real dialog, inspects or clicks it and returns its
 * result. Drawing helpers paint into images whose pixels are then examined.
 */
#include "ShellTestSupport.h"
#include "UiHelpers.h"
#include "VisaErrors.h"
#include "frmAbout.h"
#include "frmWarnBackup.h"
#include "ScriptedDialogService.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

using Dialogs = ShellTest;

// ---------------------------------------------------------------- About

TEST(About, VersionBits)
{
    // The version packs 12 bits of major, 12 of minor and 8 of sub-minor. 0x00500100 splits into
    // 0x005, 0x001 and 0x00, hence 5.1.0; 0x00700A03 splits into 0x007, 0x00A and 0x03, hence
    // 7.10.3. All bits set show the largest value of each part.
    EXPECT_EQ(frmAbout::VersionText(0x00500100u), QStringLiteral("5.1.0"));
    EXPECT_EQ(frmAbout::VersionText(0xFFFFFFFFu), QStringLiteral("4095.4095.255"));
    EXPECT_EQ(frmAbout::VersionText(0x00700A03u), QStringLiteral("7.10.3"));
}

// The box gets its VISA data through replaceable functions, so no library is needed. The three
// cases fail at different points: not at all, at the version, and at the resource search. An error
// is written into the report where it occurs and does not escape from the constructor.
TEST(About, WhatTheVisaLayerReports)
{
    VisaLibraryInfo ok;
    ok.version = [] { return quint32(0x00500100); };
    ok.manufacturer = [] { return QStringLiteral("Kiv Manager"); };
    ok.findResource = [](const QString& q) {
        EXPECT_EQ(q, QStringLiteral("?*"));
        return QStringList({QStringLiteral("ASRL1::INSTR"), QStringLiteral("USB0::0x1234::0x5678::SN1::INSTR")});
    };
    frmAbout about(nullptr, ok);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Kiv Manager"));
    EXPECT_TRUE(about.lblTitle->text().startsWith(QStringLiteral("View, Edit and Control Kiv Settings\r\n\r\nVersion %1.%2.%3")
                                                      .arg(AppInfo::versionMajor())
                                                      .arg(AppInfo::versionMinor())
                                                      .arg(AppInfo::versionRevision())));
    EXPECT_EQ(about.resourcesText(), QStringLiteral("Visa: \r\n\tVersion: 5.1.0\r\n\tManufacturer: Kiv Manager\r\n\r\n"
                                                    "Resources:\r\n\tASRL1::INSTR\r\n\tUSB0::0x1234::0x5678::SN1::INSTR"));
    EXPECT_TRUE(about.rtfRes->toPlainText().endsWith(QStringLiteral("\tUSB0::0x1234::0x5678::SN1::INSTR")));

    // No library: the error, and nothing more.
    VisaLibraryInfo none;
    // The version is asked for first, so an exception here ends the report at once and its text
    // takes the place of the other lines.
    none.version = []() -> quint32 { throw KivError(VisaErr::LibraryNotFound, "VISA", "No VISA library"); };
    frmAbout bare(nullptr, none);
    EXPECT_EQ(bare.resourcesText(),
              QStringLiteral("Visa: Error %1 (No VISA library)").arg(VisaErr::LibraryNotFound));

    // A failing resource search keeps the lines above it.
    VisaLibraryInfo half = ok;
    half.findResource = [](const QString&) -> QStringList { throw KivError(-5, "VISA", "busy"); };
    frmAbout partly(nullptr, half);
    EXPECT_EQ(partly.resourcesText(), QStringLiteral("Visa: \r\n\tVersion: 5.1.0\r\n\tManufacturer: Kiv Manager\r\n\r\n"
                                                     "Resources:\r\n\tError -5 (busy)"));
}

// The button tries the programs in a list that all About boxes share. With one name that cannot be
// found, the user gets a plain message.
TEST(About, SystemInfoWithoutAToolSaysSo)
{
    ScriptedDialogService dialogs;
    const QStringList saved = frmAbout::sysInfoTools();
    frmAbout::sysInfoTools() = {QStringLiteral("no-such-tool-on-this-system")};
    VisaLibraryInfo none;
    frmAbout about(nullptr, none);
    about.cmdSysInfo->click();
    // The shared list is restored before the assertions, since a failed ASSERT leaves the test at
    // once and would pass the fake list on to later tests.
    frmAbout::sysInfoTools() = saved;
    ASSERT_EQ(dialogs.prompts(QStringLiteral("msgbox")).size(), 1u);
    EXPECT_EQ(dialogs.last()->text, QStringLiteral("System Information Is Unavailable At This Time"));
    EXPECT_EQ(dialogs.last()->style, int(vbOKOnly));
}

// ---------------------------------------------------------------- Backup reminder

TEST_F(Dialogs, BackupReminderStoresItsBox)
{
    // The reminder's check box lives on in this setting: "1" shows the dialog next time with the
    // box ticked, "0" suppresses it. The steps below build on one another, each starting from the
    // value the last one left or set. RunBackupReminder returns true when the user chose to back
    // up.
    const QString key = QStringLiteral("Prompt Backup");
    // First connection: no key, the caller's default shows the reminder;
    // its own box comes up clear, and closing stores "0".
    dialogs.answerModal([](QDialog& d) {
        auto& w = static_cast<frmWarnBackup&>(d);
        EXPECT_FALSE(w.ckbFuture->isChecked());
        EXPECT_EQ(w.lblMessage->text(), frmWarnBackup::messageText());
        d.close();
        d.reject();  // the close box
        return int(d.result());
    });
    EXPECT_FALSE(RunBackupReminder(false));
    EXPECT_EQ(dialogs.prompts(QStringLiteral("modal")).size(), 1u);
    EXPECT_EQ(dialogs.prompts(QStringLiteral("modal"))[0].title, QStringLiteral("Backup Reminder"));
    EXPECT_EQ(GetSetting(SettingsSection(), key), QStringLiteral("0"));
    // "0": not shown again.
    EXPECT_FALSE(RunBackupReminder(false));
    // The count is still 1, so the second call returned without showing a dialog.
    EXPECT_EQ(dialogs.prompts(QStringLiteral("modal")).size(), 1u);

    // Ticking "Remind me later" and skipping stores "1".
    SaveSetting(SettingsSection(), key, QStringLiteral("1"));
    dialogs.answerModal([](QDialog& d) {
        auto& w = static_cast<frmWarnBackup&>(d);
        // The box mirrors the stored "1", so skipping without touching it writes the same value
        // back.
        EXPECT_TRUE(w.ckbFuture->isChecked());
        w.cmdContinue->click();
        return int(d.result());
    });
    EXPECT_FALSE(RunBackupReminder(false));
    EXPECT_EQ(GetSetting(SettingsSection(), key), QStringLiteral("1"));

    // "Backup" runs the main window's Read.
    dialogs.answerModal([](QDialog& d) {
        static_cast<frmWarnBackup&>(d).cmdSave->click();
        return int(d.result());
    });
    EXPECT_TRUE(RunBackupReminder(false));
    // The save dialog belongs to the main window's Read command, so its title shows that the
    // button reached that command and did not just close the reminder.
    EXPECT_EQ(dialogs.prompts(QStringLiteral("save")).size(), 1u);
    EXPECT_EQ(dialogs.prompts(QStringLiteral("save"))[0].title, QStringLiteral("Save KIV Settings To:"));

    // A simulation needs no backup.
    const auto before = dialogs.prompts().size();
    EXPECT_FALSE(RunBackupReminder(true));
    // All kinds of prompt are counted here, so neither a reminder nor a message may appear for a
    // simulation.
    EXPECT_EQ(dialogs.prompts().size(), before);
}

// The box is stored even if the window is destroyed without having been shown or closed. The inner
// block ends the window's life before the setting is read.
TEST_F(Dialogs, BackupReminderClosedFromCodeStillStoresTheBox)
{
    {
        frmWarnBackup w;
        EXPECT_FALSE(w.mBackup);
        w.ckbFuture->setChecked(true);
    }
    EXPECT_EQ(GetSetting(SettingsSection(), QStringLiteral("Prompt Backup")), QStringLiteral("1"));
}

// ---------------------------------------------------------------- helpers

TEST(Helpers, TrimAtNull)
{
    // The text ends at the first null character, and what remains is trimmed. A null in front
    // therefore leaves nothing, whatever follows it.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("C:\\Tools") + QChar(0) + QStringLiteral("   junk"), QStringLiteral("C:\\Tools")},
        {QStringLiteral(" abc "), QStringLiteral("abc")},
        {QString(QChar(0)) + QStringLiteral("x"), QString()},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimAtNull(in), out);
}

// The source is all key colour except for two pixels, and the target is white, so whatever is not
// white afterwards was drawn by the call.
TEST(Helpers, DrawTransparentBitmapLeavesTheKeyColourOut)
{
    QImage src(4, 2, QImage::Format_RGB32);
    src.fill(QColor(Qt::magenta));
    src.setPixel(1, 0, qRgb(10, 20, 30));
    src.setPixel(2, 1, qRgb(200, 0, 0));
    QImage dest(8, 8, QImage::Format_RGB32);
    dest.fill(QColor(Qt::white));
    const QColor key(Qt::magenta);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&dest);
        DrawTransparentBitmap(p, src, 3, 4, 4, 2, key);
    }
    // The source is placed at (3, 4), so its pixel (1, 0) lands on (4, 4) and (2, 1) on (5, 5).
    EXPECT_EQ(dest.pixel(4, 4), qRgb(10, 20, 30));
    EXPECT_EQ(dest.pixel(5, 5), qRgb(200, 0, 0));
    // Every other pixel stays as it was: the key-coloured source pixels are
    // left out, and nothing is drawn outside the 4 x 2 area at (3, 4).
    for (int y = 0; y < dest.height(); ++y)
        for (int x = 0; x < dest.width(); ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 4 && y < 6;
            // Points outside the area are treated as key-coloured, which lets one rule serve the
            // whole image: key colour means the white background must still be there.
            const QRgb s = inside ? src.pixel(x - 3, y - 4) : key.rgb();
            const QRgb expected = s == key.rgb() ? qRgb(255, 255, 255) : s;
            EXPECT_EQ(dest.pixel(x, y), expected) << x << "," << y;
        }
}

TEST(Helpers, WaveNumberLabelSitsRightAlignedInItsBox)
{
    QImage img(60, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        DrawWaveNumberLabel(p, 12);
    }
    // The start values lie outside the 60 x 60 image, so the first marked pixel replaces them all.
    // The loop then widens them to the smallest rectangle around everything drawn.
    int minX = 100, maxX = -1, minY = 100, maxY = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    // With nothing drawn maxX stays -1; stopping here keeps the limits below from being judged on
    // the start values.
    ASSERT_GE(maxX, 0) << "nothing drawn";
    EXPECT_GE(minY, 18);
    EXPECT_LE(maxY, 54);
    EXPECT_LE(maxX, 47);
    // The right edge of the digits must fall in columns 40 to 47. Text that began at the left of
    // the box would end well before that.
    EXPECT_GE(maxX, 40);  // right-aligned
}

// Each queued answer serves one dialog, so the second call finds none and counts as cancelled. A
// chosen folder that does not exist gives the same empty result as a cancel.
TEST(Helpers, BrowseForFolderStartsAtTheFolderAndGivesEmptyOnCancel)
{
    ScriptedDialogService dialogs;
    const QString start = TestEnv::freshFolder(QStringLiteral("browse"));
    dialogs.answerFolder(start);
    EXPECT_EQ(BrowseForFolder(start, QStringLiteral("Pick")), start);
    EXPECT_EQ(dialogs.last()->text, start);
    EXPECT_EQ(BrowseStartFolder(), start);
    EXPECT_EQ(BrowseForFolder(start, QStringLiteral("Pick")), QString());  // cancelled
    dialogs.answerFolder(start + QStringLiteral("/missing"));
    EXPECT_EQ(BrowseForFolder(start, QStringLiteral("Pick")), QString());
}

// Follows one tip through its life: properties set before there is a window, changes on a live
// one, showing and hiding by mouse events, and removal. Before Create the setters just store their
// values, and Create applies them.
TEST(Helpers, ToolTipProperties)
{
    QWidget tool;
    tool.resize(100, 40);
    tool.show();
    CToolTip tip;
    EXPECT_EQ(tip.DelayTime(), 500);
    EXPECT_EQ(tip.VisibleTime(), 5000);
    // Written before Create: only stored, shown once it exists.
    tip.setTitle(QStringLiteral("Waveform #3"));
    tip.setIcon(CToolTip::IconInfo);
    tip.setTipText(QStringLiteral("Sine"));
    tip.setStyle(1);
    tip.setCentered(true);
    EXPECT_EQ(tip.tipWindow(), nullptr);
    tip.Create(&tool);
    ASSERT_TRUE(tip.tipWindow());
    auto labels = tip.tipWindow()->findChildren<QLabel*>();
    // The labels are looked up afresh on each call, as a property change may replace them.
    // isHidden is used because the tip itself is not on screen yet, and isVisible would then be
    // false for every label in it.
    auto hasText = [&](const QString& t) {
        for (QLabel* l : tip.tipWindow()->findChildren<QLabel*>())
            if (l->text() == t && !l->isHidden())
                return true;
        return false;
    };
    EXPECT_TRUE(hasText(QStringLiteral("Waveform #3")));
    EXPECT_TRUE(hasText(QStringLiteral("Sine")));
    // No colours given: the platform's.
    EXPECT_TRUE(tip.tipWindow()->styleSheet().contains(QApplication::palette().color(QPalette::ToolTipBase).name()));

    tip.setTipText(QStringLiteral("Square"));
    EXPECT_TRUE(hasText(QStringLiteral("Square")));
    // Icon none on a live tip leaves the title shown.
    tip.setIcon(CToolTip::IconNone);
    tip.setTitle(QStringLiteral("Other"));
    // The new title is not taken over while the icon is none, so the old one is still found.
    EXPECT_TRUE(hasText(QStringLiteral("Waveform #3")));
    tip.setBackColor(QColor(1, 2, 3));
    // A colour set on a live tip takes effect at once; (1, 2, 3) reads as #010203 in the style
    // sheet.
    EXPECT_TRUE(tip.tipWindow()->styleSheet().contains(QStringLiteral("#010203")));

    // Entering the tool shows it after the delay, centred below the tool.
    tip.setDelayTime(10);
    tip.Create(&tool);
    QEvent enter(QEvent::Enter);
    // The events are sent straight to the widget, so the result does not depend on where the real
    // pointer is.
    QApplication::sendEvent(&tool, &enter);
    // The delay needs a running event loop, which the wait provides; 5000 ms is just an upper
    // limit for slow machines.
    EXPECT_TRUE(QTest::qWaitFor([&tip] { return tip.tipWindow()->isVisible(); }, 5000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tool, &leave);
    // No events are processed between the leave and this check, so hiding has to happen within the
    // event itself.
    EXPECT_FALSE(tip.tipWindow()->isVisible());
    tip.Destroy();
    // After Destroy the pointer is null again, as it was before the first Create.
    EXPECT_EQ(tip.tipWindow(), nullptr);
}
