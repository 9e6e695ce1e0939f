// The library's print page as the user gets it from the table's menu:
// one PDF page with the title, the grid's labels and the row's data; a
// cancelled dialog prints and says nothing; a printer with none of the
// usual fonts reports a printing error.

#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "DialogService.h"
#include "PrinterPage.h"
#include "ScriptedDialogService.h"
#include "ScriptedPrintDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class Owner : public WaveformOwner {
public:
    WaveformSituation waveformSituation() const override { return {1, 0, 1, 300}; }
};

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(frmWavesPrint, ThePageShowsTheCurvesGridAndTheRowsData)
{
    ScriptedDialogService dialogs;
    ScriptedPrintDialog printer;
    QTemporaryDir dir;
    Owner owner;
    frmWaves w;
    w.InitWaves(&owner, 2, 1);
    fillRows(w, {constant(0), constant(25)});
    w.resize(1000, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QModelIndex at = w.tblWave->model()->index(1, 1);
    QTest::mouseClick(w.tblWave->viewport(), Qt::LeftButton, {}, w.tblWave->visualRect(at).center());
    ASSERT_EQ(w.currentWaveform(), 2);

    // Cancelled: nothing printed, nothing said.
    printer.answer(std::nullopt);
    w.tblWave->setFocus();
    pickFromNextPopup(QStringLiteral("Print..."));
    QTest::keyClick(w.tblWave, Qt::Key_Menu);
    ASSERT_EQ(printer.shown().size(), 1u);
    EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox")).empty());

    const QString pdf = dir.filePath(QStringLiteral("wave.pdf"));
    printer.answer(pdf);
    // This time from the menu of the right mouse button.
    pickFromNextPopup(QStringLiteral("Print..."));
    const QRect cell = w.tblWave->visualRect(w.tblWave->model()->index(1, 5));
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(), w.tblWave->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(w.tblWave->viewport(), &rightClick);
    ASSERT_EQ(printer.shown().size(), 2u);
    EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox")).empty());
    const QString text = pdfText(pdf);
    EXPECT_EQ(text.count(QLatin1Char('\f')), 1) << "one page";
    for (const QString& part : {QStringLiteral("Waveform #2 - Wave 2"), QStringLiteral("100%"), QStringLiteral("-100%"),
                                QStringLiteral("-75"), QStringLiteral("270"), QStringLiteral("360"),
                                QStringLiteral("CRC: ") + QString::number(crcOf(constant(25))),
                                QStringLiteral("DC Offset %: ") + w.table().row(2).dcOffsetText(),
                                QStringLiteral("RMS Factor: "), QStringLiteral("Source: lib.wfl"),
                                QStringLiteral("Modified: 03/04/2026 05:06:07"), QStringLiteral("Comments: c")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();

    // A printer with none of the usual fonts.
    PrinterPage::setFontListOverride(QStringList{QStringLiteral("Nothing Like It")});
    printer.answer(dir.filePath(QStringLiteral("none.pdf")));
    w.PrintWaveform();
    PrinterPage::setFontListOverride(std::nullopt);
    ASSERT_EQ(dialogs.prompts(QStringLiteral("msgbox")).size(), 1u);
    EXPECT_EQ(dialogs.prompts(QStringLiteral("msgbox"))[0].title, QStringLiteral("Printing Error"));
}
