// The report fields of the User Input panel as a user works them, with the
// report window bound to the test sequence window: the template's fields
// offered by kind, a field the template lacks in red, and the items moved
// by dragging their "#" or with the keys. What the step holds is read back.
#include "../../test-editor/tests/TestSequenceWindowTest.h"

#include "CellListEditor.h"
#include "RunWindow.h"
#include "SequenceReport.h"
#include "TestSteps.h"
#include "WindowList.h"
#include "frmReport.h"
#include "frmTestSequence.h"

#include <QAbstractItemView>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include "RichAppender.h"
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

namespace {

using TestSequenceUi::clickCell;

class UserInputFields : public TestSequenceWindowTest {
protected:
    UserInputFields() : TestSequenceWindowTest("userinputfields") {}
    void SetUp() override
    {
        TestSequenceWindowTest::SetUp();
        RegisterTestRuns();
        RegisterReportWindow();
        QDir(folder).mkpath(QStringLiteral("Test Reports/Templates"));
        QFile t(QDir(folder).filePath(QStringLiteral("Test Reports/Templates/Line.rtf")));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                "{\\field{\\*\\fldinst{ FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Serial}}}}}{\\fldrslt{ }}}"
                " {\\field{\\*\\fldinst{ FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres0{\\*\\ffname Repair}}}}}{\\fldrslt }}"
                " {\\field{\\*\\fldinst{ FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Model}}}}}{\\fldrslt{ }}}\\par}");
    }
    void TearDown() override
    {
        TestSequenceWindowTest::TearDown();
        SetSequenceRunFactory({});
        SetSequenceReportFactory({});
    }
    // The window on a sequence with the template "Line" and one User Input
    // step, opened through File, Open; "Load" on the Preferences tab gives
    // the report the template; then the step's panel is shown.
    std::unique_ptr<frmTestSequence> openInputStep()
    {
        const QString path = QDir(folder).filePath("fields.tsq");
        {
            TestSequenceDocument doc;
            doc.CreateScratchSequence();
            doc.mInfo.ReportTemplate = QStringLiteral("Line");
            doc.mSteps = {TestSteps::plainStep(TestStepType::UserInput, "In",
                                               "Enter:\r\nSerial,0,X,Serial\r\nOk,1,Off,Gone\r\nPick,2,Blue\tRed\tBlue,")};
            EXPECT_TRUE(doc.SaveTestSequence(path));
        }
        auto w = openWindow(path);
        QTabBar* tabs = w->tabGroup->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        settle();
        QTest::mouseClick(w->cmdLoadTemplate, Qt::LeftButton);
        settle();
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                          w->gridSteps->visualRect(w->stepModel->index(0, 2)).center());
        settle();
        return w;
    }
    static QString parameter(frmTestSequence& w) { return w.document().mSteps[0].Parameter; }
    static QStringList column(QTableWidget* g, int c) { return TestSequenceUi::columnTexts(g, c); }
    static bool red(QTableWidget* g, int row) { return g->item(row, 4)->foreground().color() == QColor(255, 0, 0); }
    static QStringList entries(CellListEditor* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
};

TEST_F(UserInputFields, TheTemplatesFieldsAreOfferedByKindAndAMissingOneIsRed)
{
    auto w = openInputStep();
    QTableWidget* g = w->gridUserInput;
    ASSERT_TRUE(g->isVisible());
    ASSERT_EQ(w->mFrmReport->templateName(), "Line");
    EXPECT_FALSE(red(g, 0));
    EXPECT_TRUE(red(g, 1)) << "the template has no field Gone";
    EXPECT_FALSE(red(g, 2)) << "no field is no missing field";

    // A check box item is offered the check boxes; choosing one stores it
    // and the cell is no longer red.
    clickCell(g, 1, 4);
    ASSERT_TRUE(w->cboCell->isOpen());
    EXPECT_EQ(entries(w->cboCell), QStringList({"Repair"}));
    EXPECT_EQ(w->cboCell->currentIndex(), -1);
    TestSequenceUi::chooseInList(*w, "Repair");
    EXPECT_TRUE(parameter(*w).contains("\r\nOk,1,Off,Repair\r\n")) << parameter(*w).toStdString();
    EXPECT_FALSE(red(g, 1));

    // A text item is offered the other fields, its own chosen; Delete
    // empties its report field.
    clickCell(g, 0, 4);
    ASSERT_TRUE(w->cboCell->isOpen());
    EXPECT_EQ(entries(w->cboCell), QStringList({"Serial", "Model"}));
    EXPECT_EQ(w->cboCell->currentText(), "Serial");
    QTest::keyClick(w->cboCell->view(), Qt::Key_Delete);
    settle();
    EXPECT_FALSE(w->cboCell->isOpen());
    EXPECT_TRUE(parameter(*w).startsWith("Enter:\r\nSerial,0,X,\r\n")) << parameter(*w).toStdString();

    // A click on the "Report Field" header shows the report.
    QHeaderView* header = g->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + header->sectionSize(4) / 2, header->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return IsWindowShown(w->mFrmReport->window()); }, 5000));
}

TEST_F(UserInputFields, AnItemDraggedByItsNumberOrMovedByTheKeysIsStoredInItsNewPlace)
{
    auto w = openInputStep();
    QTableWidget* g = w->gridUserInput;
    // The last item's "#" dragged onto the first.
    const QPoint from = g->visualRect(g->model()->index(2, 0)).center();
    const QPoint to = g->visualRect(g->model()->index(0, 0)).center();
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(g->viewport(), (from + to) / 2);
    QTest::mouseMove(g->viewport(), to);
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
    settle();
    EXPECT_EQ(column(g, 1), QStringList({"Pick", "Serial", "Ok"}));
    EXPECT_EQ(column(g, 0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(parameter(*w), "Enter:\r\nPick,2,Blue\tRed\tBlue,\r\nSerial,0,X,Serial\r\nOk,1,Off,Gone");
    // A drag that starts elsewhere than "#" moves nothing.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(2, 1)).center());
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
    settle();
    EXPECT_EQ(column(g, 1), QStringList({"Pick", "Serial", "Ok"}));

    // Ctrl+Down moves the current item one place on; past the end nothing.
    g->setFocus();
    g->setCurrentCell(0, 1);
    QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
    settle();
    EXPECT_EQ(column(g, 1), QStringList({"Serial", "Pick", "Ok"}));
    EXPECT_EQ(g->currentRow(), 1);
    QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
    settle();
    EXPECT_EQ(column(g, 1), QStringList({"Serial", "Ok", "Pick"}));
    EXPECT_EQ(parameter(*w), "Enter:\r\nSerial,0,X,Serial\r\nOk,1,Off,Gone\r\nPick,2,Blue\tRed\tBlue,");
}

// A template name read from a sequence file, and whether the choice marks
// its template missing.
struct NamedTemplate {
    const char* name;
    const char* shown;  // the cell's text
    const char* status; // the cell's state: 0 the report's own, 1 there, -1 missing
    bool loadable;      // in italics, "Load" enabled
};

class TemplateNames : public UserInputFields, public ::testing::WithParamInterface<NamedTemplate> {};

TEST_P(TemplateNames, AreFilesOfTheTemplateFolderOnly)
{
    // A template of the same name outside the folder is there too.
    QFile outside(QDir(folder).filePath(QStringLiteral("Test Reports/Line.rtf")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("{\\rtf1 Outside\\par}");
    outside.close();
    const QString path = QDir(folder).filePath("named.tsq");
    {
        TestSequenceDocument doc;
        doc.CreateScratchSequence();
        doc.mInfo.ReportTemplate = QString::fromUtf8(GetParam().name);
        EXPECT_TRUE(doc.SaveTestSequence(path));
    }
    auto w = openWindow(path);
    const bool missing = QString(GetParam().status) == "-1";
    EXPECT_EQ(w->gridTemplate->currentText(), GetParam().shown);
    EXPECT_EQ(w->gridTemplate->currentData().toString(), GetParam().status);
    EXPECT_EQ(w->gridTemplate->property("tag").toString(), missing ? "INVALID" : "");
    EXPECT_EQ(w->gridTemplate->palette().color(QPalette::ButtonText) == QColor(Qt::red), missing);
    EXPECT_EQ(w->gridTemplate->toolTip().contains("is missing"), missing) << w->gridTemplate->toolTip().toStdString();
    EXPECT_EQ(w->gridTemplate->font().italic(), GetParam().loadable);
    // "Load" gives the report only a template that is there and that it
    // does not have yet.
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->cmdLoadTemplate->isVisible(); }, 5000));
    EXPECT_EQ(w->cmdLoadTemplate->isEnabled(), GetParam().loadable);
    QTest::mouseClick(w->cmdLoadTemplate, Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(w->mFrmReport->templateName(), GetParam().loadable ? GetParam().name : "Blank");
    EXPECT_FALSE(w->cmdLoadTemplate->isEnabled()) << "nothing is left to load";
    EXPECT_FALSE(w->gridTemplate->font().italic());
}

const NamedTemplate kTemplateNames[] = {
    {"Line", "Line", "1", true},
    {"Blank", "Blank", "1", false},
    {"", "Manual <Blank>", "0", false},
    {"../Line", "../Line", "-1", false},
    {"..", "..", "-1", false},
    {"Templates/Line", "Templates/Line", "-1", false},
    {"x\\..\\Line", "x\\..\\Line", "-1", false},
};

INSTANTIATE_TEST_SUITE_P(Names, TemplateNames, ::testing::ValuesIn(kTemplateNames));

TEST_F(UserInputFields, TheTemplateListIsReadFromTheFolderEachTimeItOpens)
{
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("Test Reports/Templates/Line.rtf"))));
    const QString path = QDir(folder).filePath("blank.tsq");
    {
        TestSequenceDocument doc;
        doc.CreateScratchSequence();
        doc.mInfo.ReportTemplate = QStringLiteral("Blank");
        EXPECT_TRUE(doc.SaveTestSequence(path));
    }
    auto w = openWindow(path);
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->gridTemplate->isVisible(); }, 5000));
    const auto opened = [&] {
        QTest::mouseClick(w->gridTemplate, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->gridTemplate->view()->isVisible(); }, 5000));
        QStringList shown;
        for (int i = 0; i < w->gridTemplate->count(); ++i)
            shown << w->gridTemplate->itemText(i);
        QTest::keyClick(w->gridTemplate->view(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->gridTemplate->view()->isVisible(); }, 5000));
        return shown;
    };
    // An empty folder: the report's own template and the blank report.
    EXPECT_EQ(opened(), QStringList({"Manual <Blank>", "Blank"}));
    EXPECT_EQ(w->gridTemplate->currentText(), "Blank");
    // A file put there meanwhile is offered the next time.
    QFile added(QDir(folder).filePath(QStringLiteral("Test Reports/Templates/Added.rtf")));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.write("{\\rtf1 Added\\par}");
    added.close();
    EXPECT_EQ(opened(), QStringList({"Manual <Blank>", "Blank", "Added"}));
    EXPECT_EQ(w->gridTemplate->currentText(), "Blank");
}

TEST_F(UserInputFields, TheTemplateChoiceNamesTheReportsOwnTemplateAndMarksItsUnsavedChanges)
{
    auto w = openInputStep();
    ASSERT_EQ(w->mFrmReport->templateName(), "Line");
    EXPECT_EQ(w->gridTemplate->itemText(0), "Manual <Line>");
    // The report has the template already: nothing to load.
    EXPECT_EQ(w->gridTemplate->currentText(), "Line");
    EXPECT_EQ(w->gridTemplate->currentData().toString(), "1");
    EXPECT_FALSE(w->gridTemplate->font().italic());
    EXPECT_FALSE(w->cmdLoadTemplate->isEnabled());
    // A run writes into the report: it has unsaved changes, and the choice
    // shows them; the hint under the items names the template.
    w->mFrmReport->appender().AppendText(QStringLiteral("Run\r\n"), 10, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->gridTemplate->currentText() == "Line*"; }, 5000));
    EXPECT_EQ(w->gridTemplate->itemText(0), "Manual <Line*>");
    EXPECT_TRUE(w->lbl[30]->text().endsWith("Report Template: Line")) << w->lbl[30]->text().toStdString();
    EXPECT_FALSE(w->document().IsSequenceChanged()) << "the report's changes are not the sequence's";
    EXPECT_FALSE(w->gridTemplate->font().italic());
    EXPECT_FALSE(w->cmdLoadTemplate->isEnabled());
}

} // namespace
