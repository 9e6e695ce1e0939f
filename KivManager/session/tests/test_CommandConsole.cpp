/*
 * Runs a command console against a fake link that records what is written and hands back queued
 * replies. Hooks give the console its link and connected state and collect its error texts, so a
 * test can change any of them midway. The tests call the event handlers directly with key codes or
 * button numbers, then read the history combo, the reply box (0), the log box (1) and the duration
 * label. The history is kept in the application settings, which the fixture wipes before and after
 * each test.
 */
#include "CommandConsole.h"
#include "SessionTestSupport.h"

#include "ComboLists.h"
#include "ScriptedDialogService.h"
#include "Timing.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>

namespace {

const QString kKey = QStringLiteral("Command Query List");

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A history left in the settings would win over the default list passed below, and the
        // tests count on exactly two starting items.
        DeleteSetting(SettingsSection());
        c.link = [this]() -> SessionLink* { return &link; };
        c.connected = [this] { return connected; };
        // Only the text is kept; the tests do not look at the error number.
        c.logError = [this](const QString& t, long n) { errors << t; };
        SetComboListAddress(c.cboString, SettingsSection(), kKey);
        // The default list, its items parted by \r, fills the combo because nothing is stored yet.
        LoadComboListSetting(c.cboString, "*IDN?\r:SYST:BEEP");
    }
    void TearDown() override
    {
        // A test may install a tick source that reads its own local variable, which is gone by
        // now, so the source must not outlive the test.
        SetTickSource(nullptr);
        DeleteSetting(SettingsSection());
    }
    QStringList items() const
    {
        QStringList l;
        for (int i = 0; i < c.cboString->count(); ++i)
            l << c.cboString->itemText(i);
        return l;
    }
    // Changes only the edit line; the text joins the history when a handler such as
    // cboString_Validate runs.
    void type(const QString& text) { c.cboString->setEditText(text); }
    // The text of the log with the colour of each character run.
    QStringList logRuns() const
    {
        // Qt joins neighbouring characters of one format into a fragment, so each entry is one run
        // as "#rrggbb text". Line breaks separate blocks and appear in no entry.
        QStringList runs;
        for (QTextBlock b = c.txtReceived[1]->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                runs << it.fragment().charFormat().foreground().color().name() + " " + it.fragment().text();
        return runs;
    }

    CommandConsole c;
    FakeLink link;
    bool connected = true;
    QStringList errors;
    ScriptedDialogService dialogs;
};

} // namespace

TEST_F(Console, HistoryFindsTypedCommandsWhateverTheirCase)
{
    type("*idn?");
    c.cboString_Validate();
    EXPECT_EQ(items(), (QStringList{"*IDN?", ":SYST:BEEP"}));
    EXPECT_EQ(c.cboString->currentIndex(), 0);
    // The match ignores case and the stored spelling replaces what was typed, so no second item
    // appears.
    EXPECT_EQ(c.cboString->currentText(), "*IDN?");

    type(":OUTP?");
    // 13 is the Enter key; true means the handler used the key.
    EXPECT_TRUE(c.cboString_KeyDown(13));
    EXPECT_EQ(items(), (QStringList{"*IDN?", ":SYST:BEEP", ":OUTP?"}));
    EXPECT_EQ(c.cboString->currentIndex(), 2);
    // Entering a line also saves it: the items joined by \r under the key, and the selected
    // position under the key plus " Index".
    EXPECT_EQ(GetSetting(SettingsSection(), kKey), "*IDN?\r:SYST:BEEP\r:OUTP?");
    EXPECT_EQ(GetSetting(SettingsSection(), kKey + " Index"), "2");

    // The drop-down enters the line too; an empty line changes nothing.
    type(":volt?");
    c.cboString_DropDown();
    EXPECT_EQ(items().size(), 4);
    type("");
    c.cboString_Validate();
    EXPECT_EQ(items().size(), 4);

    // The stored list comes back on the next connection.
    CommandConsole again;
    SetComboListAddress(again.cboString, SettingsSection(), kKey);
    LoadComboListSetting(again.cboString, "*IDN?\r:SYST:BEEP");
    // Four stored items win over the two defaults just passed, and the stored position brings back
    // the last one entered.
    EXPECT_EQ(again.cboString->count(), 4);
    EXPECT_EQ(again.cboString->currentText(), ":volt?");
}

TEST_F(Console, DeleteRemovesTheSelectedItem)
{
    for (const char* s : {"A", "B", "C"}) {
        type(s);
        c.cboString_Validate();
    }
    // Items: *IDN? :SYST:BEEP A B C.
    c.cboString->setCurrentIndex(1);
    // 46 is the Delete key. Removing item 1 of five moves A into its place, and A becomes the
    // selection.
    EXPECT_TRUE(c.cboString_KeyDown(46));
    EXPECT_EQ(items(), (QStringList{"*IDN?", "A", "B", "C"}));
    EXPECT_EQ(c.cboString->currentIndex(), 1);  // the item at the same place
    c.cboString->setCurrentIndex(3);
    c.cboString_KeyDown(46);
    EXPECT_EQ(c.cboString->currentText(), "B");  // the new last item
    c.cboString->setCurrentIndex(-1);
    c.cboString_KeyDown(46);
    EXPECT_EQ(items(), (QStringList{"A", "B"}));  // none selected: the first goes
    c.cboString_KeyDown(46);
    c.cboString_KeyDown(46);
    EXPECT_FALSE(c.cboString_KeyDown(46));  // nothing left to delete
    EXPECT_FALSE(c.cboString_KeyDown(65));
}

TEST_F(Console, ChoosingAnItemClearsTheReplyWhileConnected)
{
    c.txtReceived[0]->setPlainText("old");
    c.lblDuration->setText("0.100 Sec");
    connected = false;
    c.cboString_Click();
    EXPECT_EQ(c.txtReceived[0]->toPlainText(), "old");
    connected = true;
    c.cboString_Click();
    EXPECT_TRUE(c.txtReceived[0]->toPlainText().isEmpty());
    EXPECT_TRUE(c.lblDuration->text().isEmpty());
}

TEST_F(Console, QueryAndCommandShowReplyAndDuration)
{
    std::uint32_t tick = 1000;
    SetTickSource([&] { return tick; });
    link.replies.push_back("HLXC KIV-5 v4.40");
    type("*IDN?");
    // The exchange takes 1.234 s of ticks.
    link.failOn.clear();
    // The console asks for its link between its two readings of the tick, so advancing the tick
    // here stands for the time of the exchange: 1000 to 2234 gives 1234 ms. A second request
    // within one exchange would show 2.468.
    c.link = [&]() -> SessionLink* {
        tick += 1234;
        return &link;
    };
    c.cmdQuery_Click();
    EXPECT_EQ(link.written, QStringList{"*IDN?"});
    EXPECT_EQ(c.txtReceived[0]->toPlainText(), "HLXC KIV-5 v4.40");
    EXPECT_EQ(c.lblDuration->text(), "1.234 Sec");

    type(":SYST:BEEP");
    c.cmdCommand_Click();
    EXPECT_EQ(link.written.last(), ":SYST:BEEP");
    EXPECT_EQ(c.txtReceived[0]->toPlainText(), "HLXC KIV-5 v4.40");  // a command reads nothing
    {
        ScopedLocale de("de_DE");
        c.cmdCommand_Click();
        EXPECT_EQ(c.lblDuration->text(), "1,234 Sec");
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Console, AFailedExchangeIsReportedAndChangesNothing)
{
    c.txtReceived[0]->setPlainText("before");
    c.lblDuration->setText("0.500 Sec");
    // The error text quotes the last written command, so the test sets it by hand to match the
    // line typed.
    SetLastWrittenCommand(":VOLT?");
    type(":VOLT?");
    c.cmdQuery_Click();  // no reply comes
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Query Failed.\r\nLast command = \":VOLT?\"\r\nTimeout");
    EXPECT_EQ(c.txtReceived[0]->toPlainText(), "before");
    EXPECT_EQ(c.lblDuration->text(), "0.500 Sec");

    link.failOn << ":OUTP 1";
    SetLastWrittenCommand(":OUTP 1");
    type(":OUTP 1");
    c.cmdCommand_Click();
    // value(1) yields an empty string if no second error came, so the check fails without reading
    // past the end of the list.
    EXPECT_EQ(errors.value(1), "Command Failed.\r\nLast command = \":OUTP 1\"\r\nUnable to get status byte");

    c.link = [] { return nullptr; };
    c.cmdQuery_Click();
    EXPECT_TRUE(errors.value(2).startsWith("Query Failed.")) << "no session is a failure, not a silent no-op";
}

TEST_F(Console, CaptureLogsSentTextRedAndRepliesBlue)
{
    c.SentString("*IDN?");
    EXPECT_TRUE(c.txtReceived[1]->toPlainText().isEmpty()) << "capture is off";
    c.ckbCapture->setChecked(true);
    c.SentString("*IDN?");
    c.ReceivedString("HLXC KIV-5");
    c.SentString(":OUTP 1;*STB?");
    c.ReceivedString("0");
    // Sent text starts a new line unless the log is empty; a reply follows on the line of its
    // command.
    EXPECT_EQ(c.txtReceived[1]->toPlainText(), "*IDN?HLXC KIV-5\n:OUTP 1;*STB?0");
    EXPECT_EQ(logRuns(), (QStringList{"#ff0000 *IDN?", "#0000ff HLXC KIV-5", "#ff0000 :OUTP 1;*STB?", "#0000ff 0"}));
    c.ckbCapture->setChecked(false);
    c.ReceivedString("late");
    EXPECT_FALSE(c.txtReceived[1]->toPlainText().contains("late"));
}

TEST_F(Console, TheLogLosesItsFirst2000CharactersPast32000)
{
    c.ckbCapture->setChecked(true);
    QString text(31990, 'a');
    // The repeating alphabet makes a cut at the wrong place visible: position 2000 holds 'y' (2000
    // % 26 = 24), so the trimmed log must begin with "yzabc".
    for (int i = 0; i < 31990; ++i)
        text[i] = QChar('a' + i % 26);
    c.ReceivedString(text);
    c.ReceivedString("0123456789");  // 32000: stays whole
    EXPECT_EQ(c.txtReceived[1]->toPlainText().size(), 32000);
    c.ReceivedString("X");  // 32001
    const QString now = c.txtReceived[1]->toPlainText();
    EXPECT_EQ(now.size(), 30001);
    EXPECT_EQ(now.left(5), text.mid(2000, 5));
    EXPECT_TRUE(now.endsWith("0123456789X"));

    // Long replies (a waveform read) never let the log grow past its limit:
    // it loses as many 2000-character steps as it takes.
    c.ReceivedString(QString(4500, 'w'));  // 34501: two steps
    // 30001 + 4500 = 34501; one step leaves 32501, still over 32000, and the second leaves 30501.
    EXPECT_EQ(c.txtReceived[1]->toPlainText().size(), 30501);
    for (int i = 0; i < 20; ++i)
        c.ReceivedString(QString(6000, 'v'));
    EXPECT_LE(c.txtReceived[1]->toPlainText().size(), 32000);
    c.txtReceived[1]->clear();
    c.ReceivedString(QString(50001, 'u') + "end");  // one string far past the limit keeps its tail
    // 50004 characters need ten steps, as nine would leave 32004. The cut comes off the front, so
    // the end of the string stays.
    EXPECT_EQ(c.txtReceived[1]->toPlainText().size(), 30004);
    EXPECT_TRUE(c.txtReceived[1]->toPlainText().endsWith("uend"));
}

TEST_F(Console, BoxesClearAndSaveAsText)
{
    c.txtReceived[0]->setPlainText("reply");
    c.ckbCapture->setChecked(true);
    c.SentString("*IDN?");
    c.ReceivedString("HLXC");
    c.SentString(":SYST:BEEP");

    // With the focus on neither box the menu does nothing.
    c.mnuTextClear_Click();
    c.mnuTextSave_Click();
    EXPECT_TRUE(dialogs.prompts().empty());
    EXPECT_EQ(c.txtReceived[0]->toPlainText(), "reply");

    const QString dir = TestEnv::freshFolder("console");
    // The right button's release makes box 1 the one the menu commands act on. The menu is hidden
    // again because the test calls those commands itself.
    c.txtReceived_MouseUp(1, Qt::RightButton);
    c.mnuText->hide();
    EXPECT_EQ(c.focusedBox(), 1);
    dialogs.answerFile(dir + "/log.txt");
    c.mnuTextSave_Click();
    ASSERT_EQ(dialogs.prompts("save").size(), 1u);
    EXPECT_EQ(dialogs.prompts("save")[0].title, "Save As Text:");
    QFile f(dir + "/log.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The box parts its lines with \n, the file with \r\n, and no line break follows the last
    // line.
    EXPECT_EQ(f.readAll(), QByteArray("*IDN?HLXC\r\n:SYST:BEEP"));

    dialogs.answerFile(std::nullopt);  // cancelled: nothing saved, nothing said
    c.mnuTextSave_Click();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    c.mnuTextClear_Click();
    EXPECT_TRUE(c.txtReceived[1]->toPlainText().isEmpty());
    EXPECT_EQ(c.txtReceived[0]->toPlainText(), "reply");
    // Delete in a box clears that box, here the reply box, which the menu's clear had left alone.
    EXPECT_TRUE(c.txtReceived_KeyDown(0, 46));
    EXPECT_TRUE(c.txtReceived[0]->toPlainText().isEmpty());

    // A file that cannot be written is reported.
    c.txtReceived[1]->setPlainText("x");
    // The folder does not exist, so the file cannot be created.
    dialogs.answerFile(dir + "/no such folder/log.txt");
    c.mnuTextSave_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error");
}

TEST_F(Console, HistoryExportsAndImports)
{
    type(":OUTP?");
    c.cboString_Validate();
    const QString path = TestEnv::freshFolder("history") + "/list.txt";
    dialogs.answerFile(path);
    c.mnuComboListExport_Click();
    EXPECT_EQ(dialogs.prompts("save").at(0).title, "Export Command Query List to:");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each item ends in \r\n, the last one too, unlike the \r between items in the settings.
    EXPECT_EQ(f.readAll(), QByteArray("*IDN?\r\n:SYST:BEEP\r\n:OUTP?\r\n"));
    f.close();

    // With the combo emptied, the items checked below can come only from the file; its final line
    // break must not add an empty item.
    c.cboString->clear();
    dialogs.answerFile(path);
    c.mnuComboListImport_Click();
    EXPECT_EQ(dialogs.prompts("open").at(0).title, "Import Command Query List from:");
    EXPECT_EQ(items(), (QStringList{"*IDN?", ":SYST:BEEP", ":OUTP?"}));
}
