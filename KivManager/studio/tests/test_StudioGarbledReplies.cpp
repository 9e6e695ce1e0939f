// The Studio against a controller on a network link whose reply to a write
// comes back garbled: the write is an error with one message, and the
// panel then shows what the controller holds, read afresh, never the value
// it had before nor a value the controller does not hold.
#include "StudioLoopback.h"

#include "LoopbackScpiServer.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <mutex>

namespace {

class StudioGarbledReplies : public StudioOnLoopback {
protected:
    void SetUp() override
    {
        StudioOnLoopback::SetUp();
        // No time-out is under test: a loaded machine must not reach one.
        connectStudio(15000, [this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            // The controller did what it was told; its answer is garbled.
            if (!garbleOn.isEmpty() && line.contains(garbleOn.toLatin1())) {
                a.reply = QByteArray("#garbage;;\xff\n");
                garbleOn.clear();
            }
            return a;
        });
    }
    void garble(const QString& part)
    {
        std::lock_guard lock(simMutex);
        garbleOn = part;
    }
    std::vector<ScriptedDialogService::Prompt> errorBoxes(const ScriptedDialogService& d) const
    {
        std::vector<ScriptedDialogService::Prompt> r;
        for (const auto& p : d.prompts("msgbox"))
            if (p.title.startsWith(QStringLiteral("KIV Error - ")))
                r.push_back(p);
        return r;
    }

    QString garbleOn;
};

} // namespace

TEST_F(StudioGarbledReplies, AGarbledReplyIsOneErrorAndThePanelShowsWhatTheControllerHolds)
{
    struct Case {
        const char* name;
        int state;
        std::function<void()> act;
        QString garbledOn;
        QString field;
        QString heldValue;
        std::function<QString()> shown;
    };
    const Case cases[] = {
        {"EXECUTE with a typed voltage", StudioStaging::Safe,
         [&] {
             s->tblProgram_Click(1, 1);
             s->txtCellEdit->setText(QStringLiteral("130"));
             s->mForceCommit = true;
             s->ValidateCellEdit();
             s->ExecuteClicked();
         },
         QStringLiteral("VOLT1"), QStringLiteral("VOLT1"), QStringLiteral("130"),
         [&] { return s->tblProgram->item(1, 1)->text(); }},
        {"an Immediate current limit", StudioStaging::Immediate,
         [&] {
             QLineEdit* f = s->num[1];
             s->num_KeyPress(1, 0);
             f->setText(QStringLiteral("8.5"));
             QTest::keyClick(f, Qt::Key_Return);
         },
         QStringLiteral("CURR:LIM"), QStringLiteral("CURR:LIM"), QStringLiteral("8.5"),
         [&] { return s->num[1]->text(); }},
    };
    for (const Case& c : cases) {
        ScriptedDialogService dialogs;
        s->mStaging.setExecutionState(c.state);
        s->RefreshControls(0);
        garble(c.garbledOn);
        c.act();
        // The controller holds the new value.
        EXPECT_DOUBLE_EQ(held(c.field).toDouble(), c.heldValue.toDouble()) << c.name;
        // One message ...
        const auto boxes = errorBoxes(dialogs);
        EXPECT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u) << c.name;
        // ... and the panel shows what the controller holds.
        EXPECT_DOUBLE_EQ(c.shown().toDouble(), c.heldValue.toDouble()) << c.name << ": " << qPrintable(c.shown());
        EXPECT_FALSE(s->mStaging.any()) << c.name;
        // The link is back in step: the next exchange gets its own answer.
        s->engine().link()->Wr(QStringLiteral("*IDN?"));
        EXPECT_TRUE(s->engine().link()->Rd().contains(QStringLiteral("KIV"))) << c.name;
    }
}
