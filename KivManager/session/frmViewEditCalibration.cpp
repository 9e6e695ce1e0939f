// The calibration pages of the session window: kFactors and ProgZo Cal
// shown from the database, their cells edited in place and written through
// to the controller in a live window, and the range of programmable output
// impedance worked out from what the Setup and ProgZo pages show.
#include "frmViewEdit.h"

#include "CalTables.h"
#include "CalibrationExchanges.h"
#include "ControllerOptions.h"
#include "Database.h"
#include "FieldEditing.h"
#include "KFactorsPage.h"
#include "KivError.h"
#include "WindowPageLink.h"
#include "ProgDef.h"
#include "ProgZoCalPage.h"
#include "ProgramValues.h"
#include "SettingsLoad.h"
#include "SettingsDatabase.h"
#include "ValueCheck.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

namespace {

QString cellText(QTableWidget* t, int row, int col)
{
    const QTableWidgetItem* i = t->item(row, col);
    return i ? i->text() : QString();
}
} // namespace

namespace {
// The calibration grids 0 to 2 are table widgets; the phase grids 3 and 4
// are views over their own model and are not edited here.
QTableWidget* grid(QTableView* view)
{
    return qobject_cast<QTableWidget*>(view);
}

// The window's reader's calibration reads, as the engine asks for them.
CalibrationExchanges::Reads readerReads(const frmViewEdit* w)
{
    CalibrationExchanges::Reads reads;
    reads.form = [w] { return w->frmRead()->GetForm(); };
    reads.kFactors = [w] { w->frmRead()->SaveKFactors(); };
    reads.progZo = [w] {
        if (w->frmRead())
            w->frmRead()->SaveProgZoCal();
    };
    return reads;
}
} // namespace

void frmViewEdit::bindReaderCalibration(SessionReader* r)
{
    connect(r, &SessionReader::CalcProgZoLimits, this,
            [this](int* form, QString* coupling, float* min, float* max) {
                frmRead_CalcProgZoLimits(form, coupling, min, max);
            });
}

void frmViewEdit::bindCalibrationGrids()
{
    // Every grid is edited through the window's one in-cell editor.
    bindCellEditor();
}

void frmViewEdit::ReadKFactors(bool show)
{
    if (show && mMode == 2) {
        PageWaitCursor h;
        try {
            mKivForm = frmRead() ? frmRead()->GetForm() : 3;
        } catch (const KivError&) {
            // The form is unknown: no factors are shown for a guessed one.
            mKivForm = 3;
            pagekFactors->grid->hide();
            showPage(pagekFactors);
            return;
        }
    }
    mCellFilling = true;
    mkFactorsStr = pagekFactors->readKFactors(mDb, mModel, mKivForm, mMode == 2);
    for (int r = 0; r < grid(mTable[0])->rowCount(); ++r)
        for (int c = 0; c < grid(mTable[0])->columnCount(); ++c)
            if (QTableWidgetItem* i = grid(mTable[0])->item(r, c)) {
                // Names and factors of another form are not edited.
                const bool editable = c > 0 && mEditable && i->foreground().color() != kGrayText;
                i->setFlags(editable ? i->flags() | Qt::ItemIsEditable : i->flags() & ~Qt::ItemIsEditable);
            }
    mCellFilling = false;
    if (show)
        showPage(pagekFactors);
}

void frmViewEdit::ReadProgZoCal(bool show)
{
    mCellFilling = true;
    pageProgZo->readProgZoCal(mDb, mProgZoRSet, mQueryFlags, mProgZoDirectStr, mProgZoXfmrStr);
    for (QTableWidget* t : {grid(mTable[1]), grid(mTable[2])})
        for (int r = 0; r < t->rowCount(); ++r)
            for (int c = 0; c < t->columnCount(); ++c)
                if (QTableWidgetItem* i = t->item(r, c)) {
                    const bool editable = mEditable && (t == grid(mTable[2]) || c == 1) && i->foreground().color() != kGrayText;
                    i->setFlags(editable ? i->flags() | Qt::ItemIsEditable : i->flags() & ~Qt::ItemIsEditable);
                }
    mCellFilling = false;
    // Without table ProgZo the page's frame is hidden: no empty grids that
    // look like a calibration of nothing.
    const bool present = mProgZoRSet.isOpen();
    for (QWidget* c : pageProgZo->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        c->setVisible(present);
    if (show)
        showPage(pageProgZo);
}

void frmViewEdit::SaveKFactor(int row, int col)
{
    // Row 0 is the heading row; factor rows are numbered from 1.
    QTableWidget* t = grid(mTable[0]);
    if (row < 1 || row > t->rowCount() || col < 1 || col >= t->columnCount() || !t->horizontalHeaderItem(col))
        throw KivError(KivErr::BadData, QStringLiteral("SaveKFactor"),
                       QStringLiteral("The kFactors grid has no cell (%1, %2).").arg(row).arg(col));
    ::SaveKFactor(mDb, cellText(t, row - 1, 0), t->horizontalHeaderItem(col)->text(), cellText(t, row - 1, col));
}

void frmViewEdit::UpdatekFactors(bool send)
{
    CalibrationExchanges(*mEngine, &link()).UpdatekFactors(send, mKivForm, readerReads(this));
}

ValueCheck frmViewEdit::valueCheck()
{
    return ValueCheck(SettingsDb::ValueLimitsOf(mDb));
}

std::optional<QString> frmViewEdit::calibrationValueProblem(int index, int row, int col, const QString& value)
{
    QTableWidget* t = grid(mTable[size_t(index)]);
    QString field, key;
    if (index == 0) {
        const QTableWidgetItem* h = t->horizontalHeaderItem(col);
        field = QStringLiteral("kFactor \"%1\" %2").arg(cellText(t, row - 1, 0), h ? h->text() : QString());
        key = QStringLiteral("kFactor");
    } else if (index == 1) {
        field = QStringLiteral("Direct Form %1").arg(row);
        key = QStringLiteral("ProgZo Impedance");
    } else {
        field = col == 0 ? QStringLiteral("Xfmr Ratio %1").arg(row) : QStringLiteral("Xfmr %1").arg(row);
        key = col == 0 ? QStringLiteral("ProgZo Ratio") : QStringLiteral("ProgZo Impedance");
    }
    const auto number = CellNumberText(value);
    if (!number)
        return QStringLiteral("%1: \"%2\" is not a number.").arg(field, value.trimmed().left(40));
    return valueCheck().problem(field, key, *number);
}

void frmViewEdit::UpdateTableField(int index, int row, int col, const QString& value)
{
    if (mTxtCellEdit)
        mTxtCellEdit->hide();
    if (index == 3 || index == 4) {
        PageWaitCursor wait;
        mEngine->UpdateTableField(index, row, col, value);
        return;
    }
    QTableWidget* t = index >= 0 && index <= 4 ? grid(mTable[size_t(index)]) : nullptr;
    if (!t)
        return;
    auto report = [this](const KivError& e) {
        LogError(FailureText(QStringLiteral("Command Failed."), e.description()), e.number());
    };
    // Row 0 of every grid is its heading row: calibration rows are numbered
    // from 1, and a cell the grid does not have is refused.
    const bool editableColumn = index == 0 ? col >= 1 : index == 1 ? col == 1 : col == 0 || col == 1;
    if (row < 1 || row > t->rowCount() || col < 0 || col >= t->columnCount() || !editableColumn) {
        report(KivError(KivErr::BadData, QStringLiteral("UpdateTableField"),
                        QStringLiteral("Grid %1 has no cell (%2, %3) to change.").arg(index).arg(row).arg(col)));
        return;
    }
    // A value the controller cannot take changes nothing: not the cell, not
    // the cache, and nothing is sent.
    if (const auto problem = calibrationValueProblem(index, row, col, value)) {
        report(KivError(KivErr::BadData, QStringLiteral("UpdateTableField"), *problem));
        // The grid shows what the cache holds again.
        if (index == 0)
            ReadKFactors(false);
        else
            ReadProgZoCal(false);
        return;
    }
    const int at = row - 1;
    {
        mCellFilling = true;
        if (!t->item(at, col))
            t->setItem(at, col, new QTableWidgetItem);
        t->item(at, col)->setText(value);
        mCellFilling = false;
    }
    PageWaitCursor h;
    QCoreApplication::processEvents();
    CalibrationExchanges calibration(*mEngine, mRead ? mRead->kiv() : nullptr);
    CalibrationExchanges::Reads reads = readerReads(this);
    reads.reported = report;
    try {
        if (index == 0) {
            const QTableWidgetItem* head = t->horizontalHeaderItem(col);
            calibration.SetKFactor(cellText(t, at, 0), head ? head->text() : QString(), value, mKivForm, reads);
        } else {
            // The window's record set lets go of the row the engine changes.
            mProgZoRSet.close();
            if (index == 1)
                calibration.SetProgZoDirect(row, value, reads);
            else
                calibration.SetProgZoXfmr(row, cellText(t, at, 0), cellText(t, at, 1), reads);
        }
    } catch (const KivError& e) {
        report(e);
    }
    // The grid shows what the table holds (a refused text goes away).
    if (index == 0) {
        ReadKFactors(false);
    } else {
        emit StatusMessage(QString());
        ReadProgZoCal(false);
    }
}

void frmViewEdit::frmRead_CalcProgZoLimits(int* form, QString* coupling, float* min, float* max)
{
    // Asked in the middle of a simulated command: computed from what the
    // pages hold, without another exchange on the same session.
    try {
        CalcProgZoLimits(*form, *coupling, *min, *max, false);
    } catch (const KivError&) {
        // The simulator keeps its own limits.
    }
}

void frmViewEdit::CalcProgZoLimits(int form, const QString& coupling, float& min, float& max, bool readMissing)
{
    if (mCbo[2]->currentIndex() < 0) {
        PageWaitCursor h;
        if (readMissing && frmRead())
            frmRead()->SaveSetup();
        ReadSetup(false);
    }
    const QTableWidgetItem* heading = grid(mTable[2])->horizontalHeaderItem(0);
    if (!heading || heading->text().isEmpty()) {
        PageWaitCursor h;
        if (readMissing && frmRead())
            frmRead()->SaveProgZoCal();
        ReadProgZoCal(false);
    }
    ProgZoInputs in;
    in.xfmrRatio = mNum[11]->text();
    in.ampsVoltsRatio = mEngine->setup().text(12);
    in.amplifiers = mNum[13]->text();
    in.ctLocation = mCbo[6]->currentIndex();
    for (int r = 0; r < 3; ++r)
        in.direct << cellText(grid(mTable[1]), r, 1);
    for (int r = 0; r < 3 && r < grid(mTable[2])->rowCount(); ++r)
        in.ratios.append({cellText(grid(mTable[2]), r, 0), cellText(grid(mTable[2]), r, 1)});
    in.includesM5151 = ReadControllerOptions(9, mIdn) == QLatin1String("True");
    in.model = mModel;
    ::CalcProgZoLimits(in, form, coupling, min, max);
}
