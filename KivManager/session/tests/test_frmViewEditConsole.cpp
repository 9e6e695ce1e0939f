/*
 * Runs the session window's Probe page and its firmware update against a fake flash loader.
 * FlashReader stands in for the session's reader and hands out the loader as its link, so queries
 * and the update's commands end up in the loader's record. liveWithLoader connects such a window,
 * clears that record and writes the hex files. The tests then drive the console or start the
 * update and compare the recorded commands, the dialogs and the session's busy and poll state. The
 * loader belongs to the reader, so ctl is good only while the window keeps that reader.
 */
#include "CommandConsole.h"
#include "FlashTestSupport.h"
#include "FlashUpdate.h"
#include "ScriptedDialogService.h"
#include "ToggleButton.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

// A reader whose controller is a flash loader, and whose connect finds a
// KIV-5 with firmware 4.40 (the session then polls its status).
class FlashReader : public FakeReader {
public:
    explicit FlashReader(QString source) : mSource(std::move(source)) {}
    FakeFlashLoader loader;
    SessionLink* kiv() override { return &loader; }
    void InitCacheTable(const QString&, const QString& file) override
    {
        // QFile::copy does not overwrite an existing file, so the old cache has to go first. The
        // cache then starts as a full copy of the source settings.
        Database::removeFile(file);
        QFile::copy(mSource, file);
        db = Database::open(file);
    }

private:
    QString mSource;
};

class ConsoleWindow : public SessionTest {
protected:
    // The order matters: the reader is replaced before Connect so that the connect already talks
    // to the loader. The general answer is needed only while connecting; it is cleared with the
    // records afterwards, so a test sees nothing but its own traffic.
    frmViewEdit* liveWithLoader()
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", TestEnv::freshFolder("nosim") + "/unit.mdb");
        frmViewEdit* w = open(2);
        auto reader = std::make_unique<FlashReader>(settingsFile());
        ctl = &reader->loader;
        ctl->answerOthers = QStringLiteral("0;0;0;1");
        w->setReader(std::move(reader));
        w->Connect();
        EXPECT_TRUE(w->sessionConnected());
        EXPECT_TRUE(w->pollArmed());
        ctl->answerOthers.clear();
        ctl->written.clear();
        ctl->log.clear();
        const QString dir = TestEnv::freshFolder("flashwin");
        SaveSetting(SettingsSection(), "Flash Loader File",
                    HexText::write(dir + "/loader.hex", HexText::image(Flash::kLoaderBase, HexText::pattern(300))));
        // 9000 bytes are more than one flash block holds: a complete update leaves the two blocks
        // B0F0 and B0F1 in the loader.
        firmware = HexText::write(dir + "/fw.hex", HexText::image(Flash::kFirmwareBase, HexText::pattern(9000)));
        return w;
    }
    FakeFlashLoader* ctl = nullptr;
    QString firmware;
};

} // namespace

TEST_F(ConsoleWindow, TheProbePageIsTheConsoleAndFlashStaysHidden)
{
    frmViewEdit* w = open(2);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->probe());
    EXPECT_EQ(w->fraProbe(), w->probe());
    EXPECT_EQ(w->cboString(), w->probe()->cboString);
    EXPECT_EQ(w->mnuTextFlash(), w->probe()->mnuTextFlash);
    EXPECT_FALSE(w->mnuTextFlash()->isVisible());
    EXPECT_EQ(w->mnuText()->actions().size(), 3);

    // The console talks through the window's reader and reports through LogError.
    ScriptedDialogService dialogs;
    w->setReader(std::make_unique<FakeReader>());
    // One reply is queued for two queries. The first takes it and shows it; the second finds
    // nothing and must fail with a message that names the last command.
    linkOf(w).replies.push_back("HLXC KIV-5");
    w->cboString()->setEditText("*IDN?");
    w->probe()->cmdQuery_Click();
    EXPECT_EQ(w->txtReceived()->toPlainText(), "HLXC KIV-5");
    w->probe()->cmdQuery_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.startsWith("Query Failed.\r\nLast command = "));

    // The session's traffic reaches the capture log.
    w->ckbCapture()->setChecked(true);
    // The signals are raised by hand, without any exchange. The capture log joins both texts with
    // nothing between them, hence :OUTP?1.
    emit w->frmRead()->SentString(":OUTP?");
    emit w->frmRead()->ReceivedString("1");
    EXPECT_EQ(w->probe()->txtReceived[1]->toPlainText(), ":OUTP?1");
}

TEST_F(ConsoleWindow, TheFlashRunHoldsTheSessionAndPausesThePoll)
{
    frmViewEdit* w = liveWithLoader();
    ScriptedDialogService dialogs;
    int writes = 0, heldWrites = 0, closeRefused = 0;
    // Another window with a key that talks to the same controller (as a
    // settings write borrowing the session would).
    QPushButton other(QStringLiteral("Output Off"));
    QObject::connect(&other, &QPushButton::clicked, [&] { ctl->Wr(QStringLiteral(":OUTP 0")); });
    bool clicked = false;
    // The update blocks until it is done, so this hook, called on each write, is where the test
    // can look at the session in the middle of the run.
    ctl->onWrite = [&](const QString& c) {
        ++writes;
        if (!clicked && c.startsWith(":SYST:FLASH:DATA")) {
            // The user clicks that key meanwhile: the click goes nowhere.
            clicked = true;
            QTest::mouseClick(&other, Qt::LeftButton);
        }
        // Adds 1 when all the conditions hold and 0 otherwise. Comparing the sum with writes at
        // the end shows that the session was held during every single command.
        heldWrites += w->busy() && w->flashRunning() && !w->tmrRemoteStatus()->isActive() && !w->probe()->isEnabled()
                      && !w->cmdConnect()->isEnabled();
        bool cancel = false;
        // Asks the window's unload check directly, which tells whether a close would be refused
        // without trying to close the window in mid-run.
        w->Form_QueryUnload(&cancel, 0);
        closeRefused += cancel;
    };
    QStringList status;
    QObject::connect(w, &frmViewEdit::StatusMessage, [&](const QString& s) {
        if (!s.isEmpty())
            status << s;
    });
    // Remembered beforehand because the update has to put the button back as it was, not simply
    // enable it.
    const bool connectEnabled = w->cmdConnect()->isEnabled();
    dialogs.answerFile(firmware);
    w->mnuTextFlash_Click();
    // The hook is removed before the later click on the other window's key, which writes to the
    // same loader and must not be counted as part of the update.
    ctl->onWrite = nullptr;

    ASSERT_EQ(dialogs.prompts("open").size(), 1u);
    EXPECT_EQ(dialogs.prompts("open")[0].title, "Open Flash File:");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_GT(writes, 10);
    EXPECT_EQ(heldWrites, writes);
    EXPECT_EQ(closeRefused, writes);
    EXPECT_EQ(ctl->written.last(), "*RST");
    EXPECT_EQ(ctl->flash.keys(), (QStringList{"B0F0", "B0F1"}));
    EXPECT_TRUE(status.contains("Sending block B0F1..."));
    // Afterwards the session is free again and polls.
    EXPECT_FALSE(w->busy());
    EXPECT_FALSE(w->flashRunning());
    EXPECT_TRUE(w->tmrRemoteStatus()->isActive());
    EXPECT_TRUE(w->probe()->isEnabled());
    EXPECT_EQ(w->cmdConnect()->isEnabled(), connectEnabled);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(ctl->written.contains(":OUTP 0"));
    // The same click works once the update is over.
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_EQ(ctl->written.last(), ":OUTP 0");

    // No update starts while a disconnect waits for the end of a program.
    ctl->written.clear();
    // The Tag marks a disconnect that is still waiting. The update must give up before it even
    // asks for a file, so the number of open prompts stays at 1.
    w->cmdExecute()->Tag = QStringLiteral("DISCONNECT");
    w->mnuTextFlash_Click();
    w->cmdExecute()->Tag.clear();
    EXPECT_EQ(dialogs.prompts("open").size(), 1u);
    EXPECT_TRUE(ctl->written.isEmpty());
}

TEST_F(ConsoleWindow, AFailedFlashIsReportedAndACancelledChoiceDoesNothing)
{
    frmViewEdit* w = liveWithLoader();
    ScriptedDialogService dialogs;
    // No file name stands for a cancelled dialog: nothing is sent and no message appears.
    dialogs.answerFile(std::nullopt);
    w->mnuTextFlash_Click();
    EXPECT_TRUE(ctl->written.isEmpty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // With this identity the loader is not recognised, so the update stops before it selects the
    // first block or sends *RST. The session must still be released and the poll started again,
    // just as after a complete run.
    ctl->idn = "HLXC KIV-5";
    dialogs.answerFile(firmware);
    w->mnuTextFlash_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Flash Update Failed");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, "Unable to run/query Loader");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].style & vbCritical, vbCritical);
    EXPECT_FALSE(ctl->written.contains(":SYST:FLASH:BLOCK B0F0"));
    EXPECT_FALSE(ctl->written.contains("*RST"));
    EXPECT_FALSE(w->busy());
    EXPECT_TRUE(w->tmrRemoteStatus()->isActive());
}
