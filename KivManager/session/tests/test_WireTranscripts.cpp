// What the controller receives for a connect and for the user's settings
// edits, recorded once and held byte for byte: the session's inner workings
// may change, the wire texts may not.
#include "SessionTestSupport.h"

#include "DemoControllers.h"
#include "ScriptedDialogService.h"
#include "WireTranscript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

class WireTranscripts : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SessionParts::setReaderFactory(nullptr);  // the real reader and its link
    }
    frmViewEdit* liveOn(const QString& model)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", DemoControllers::file(model));
        frmViewEdit* w = open(2);
        if (w)
            QObject::connect(w->frmRead(), &SessionReader::SentString, &recording, [this](const QString& t) { sent << t; });
        return w;
    }
    static QString path(const QString& name) { return "KivManager/session/tests/wire/" + name + ".txt"; }
    static void enter(QLineEdit* e, const QString& text)
    {
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    static void clickCell(QTableView* v, int row, int col)
    {
        const QRect r = v->visualRect(v->model()->index(row, col));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 3, r.center().y()));
    }
    ScriptedDialogService dialogs;
    QStringList sent;
    QObject recording;
};

} // namespace

TEST_F(WireTranscripts, ConnectToEachFamily)
{
    for (const char* model : {"KIV-7", "KIV-74"}) {
        frmViewEdit* w = liveOn(model);
        ASSERT_NE(w, nullptr);
        sent.clear();
        w->Connect();
        ASSERT_TRUE(w->sessionConnected()) << model;
        EXPECT_TRUE(WireTranscript::matches(sent, path(QStringLiteral("connect-%1").arg(model).toLower())));
        sent.clear();
        w->Disconnect();
        EXPECT_TRUE(WireTranscript::matches(sent, path(QStringLiteral("disconnect-%1").arg(model).toLower())));
        delete WindowRegistry::frameOf(w);
        flush();
    }
}

TEST_F(WireTranscripts, SettingsEditsOnTheSetupAndProgramsPages)
{
    frmViewEdit* w = liveOn("KIV-7");
    ASSERT_NE(w, nullptr);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    w->show();
    ASSERT_TRUE(w->SelectTab("Setup"));
    sent.clear();
    // A typed limit, a check box and a list choice on the Setup page.
    enter(w->num(7), "45");
    QTest::mouseClick(w->ckb(3), Qt::LeftButton);
    w->cbo(0)->setFocus();
    QTest::keyClick(w->cbo(0), Qt::Key_Down);
    // A program field and a phase cell of program 1 (its column unlinked first).
    ASSERT_TRUE(w->SelectTab("Programs"));
    w->ClickProgramNode("P1");
    enter(w->num(0), "55");
    w->LinkColumn(3, 1, false);
    clickCell(w->table(3), 1, 1);
    ASSERT_TRUE(w->txtCellEdit()->isVisible());
    w->txtCellEdit()->selectAll();
    QTest::keyClicks(w->txtCellEdit(), "101");
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Return);
    EXPECT_TRUE(WireTranscript::matches(sent, path("settings-edit-kiv7")));
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
}
