// The test sequence window: the checks of the steps against the connected
// source, the Program List, the sequence limits' editor and the Allow Edit
// lock.

#include "frmTestSequence.h"

#include "CellListEditor.h"
#include "CellTextEditor.h"
#include "DialogService.h"
#include "NumberText.h"
#include "StepChecks.h"
#include "StepGridModel.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>

namespace {

// The controller the Studio is connected to; nullptr while none is.
frmViewEdit* connectedSession(frmKivStudio* studio)
{
    // The studio pointer is tested before its engine is asked anything, so a null studio is
    // accepted. While the connection is down the result is nullptr whatever mFrmKiv holds, which
    // leaves callers a single pointer to test.
    if (!studio || !studio->engine().connected())
        return nullptr;
    return studio->mFrmKiv;
}

void setTextColour(QLineEdit* box, const QColor& colour)
{
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, colour);
    box->setPalette(pal);
}

// Indexed by the row of gridLimits, so the order has to match rows 0 to 3 and the four entries of
// mDoc.mLimits.Value. A change in row 1, for instance, is reported to the sequence editor as Freq
// Lim Max.
const char* const kLimitNames[] = {"Freq Lim Min", "Freq Lim Max", "Volt Lim Min", "Volt Lim Max"};

} // namespace

// ---------------------------------------------------------------- building

void frmTestSequence::buildEditLock(QGridLayout* layout, int row)
{
    // Lock Frequency Span, with the warning shown while it is cleared.
    fra[15] = new QWidget;
    fra[15]->setObjectName(QStringLiteral("fraSpanLock"));
    auto* lock = new QHBoxLayout(fra[15]);
    lock->setContentsMargins(0, 0, 0, 0);
    ckb[1] = new QCheckBox(QStringLiteral("Lock Frequency Span"));
    ckb[1]->setObjectName(QStringLiteral("ckbSpanLock"));
    lock->addWidget(ckb[1]);
    fra[14] = new QWidget;
    fra[14]->setObjectName(QStringLiteral("fraSpanWarning"));
    auto* warning = new QHBoxLayout(fra[14]);
    warning->setContentsMargins(0, 0, 0, 0);
    img[3] = new QLabel;
    img[3]->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    lbl[35] = new QLabel(QStringLiteral("(    Output may be temporarily disabled)"));
    warning->addWidget(img[3]);
    warning->addWidget(lbl[35]);
    warning->addStretch(1);
    lock->addWidget(fra[14], 1);
    layout->addWidget(fra[15], row, 0, 1, 2);
    // The warning sits inside the lock's own frame, so both have to be shown before it can be
    // seen. RefreshFrequencySpanLock decides that later from the connected source and the flag in
    // the document.
    fra[14]->hide();
    fra[15]->hide();

    mCellEditor = new CellTextEditor(gridLimits->viewport());
    // An entry 1 that exists already keeps its place. Where the floating editor takes it, loops
    // over txt, such as the one in LockEditControls, reach the editor as well.
    if (!txt.contains(1))
        txt[1] = mCellEditor;

    // setChecked does not emit clicked, so code that sets this box does not bring up the password
    // question. The span box uses toggled, which does follow setChecked, so a change made by
    // RefreshFrequencySpanLock also runs ckb_Click(1).
    connect(ckb[0], &QCheckBox::clicked, this, [this] { ckb_Click(0); });
    connect(ckb[1], &QCheckBox::toggled, this, [this] { ckb_Click(1); });
    connect(txt[2], &QLineEdit::editingFinished, this, [this] { programListCommitted(); });
    connect(txt[7], &QLineEdit::editingFinished, this, [this] { passwordCommitted(); });
    // textEdited follows typing but not setText. The title is refreshed with each edit, while the
    // password itself reaches mDoc.mInfo when editing finishes, in passwordCommitted.
    connect(txt[7], &QLineEdit::textEdited, this, [this] {
        if (!Updating)
            mDoc.UpdateFormTitle();
    });
    connect(gridLimits, &QTableWidget::cellClicked, this, [this](int r, int c) { openLimitEditor(r, c, QString()); });
    CellTextEditor::installKeys(gridLimits, mCellEditor,
                                [this](int r, int c, const QString& first) { return openLimitEditor(r, c, first); });
}

// ---------------------------------------------------------------- step checks

CrcSessionFlags frmTestSequence::crcSessionFlags() const
{
    // Step programs are matched with the controller's own programs by this
    // CRC, so it is worked out as the connected controller works out its own.
    CrcSessionFlags flags;
    // With no controller connected the flags keep the defaults of CrcSessionFlags.
    if (frmViewEdit* session = connectedSession(mStudio)) {
        const ControllerIdentity& id = session->engine().identity();
        flags.mHasPHAS1 = id.mHasPHAS1;
        flags.mHasCurrProt = id.mHasCurrProt;
        flags.mTransRmsMode = id.mTransRmsMode;
    }
    return flags;
}

std::optional<TestSequenceHost::StepCheckSource> frmTestSequence::stepCheckSource() const
{
    frmViewEdit* session = connectedSession(mStudio);
    // An empty result means there is no source to check against, which a caller must tell apart
    // from a source whose values happen to be zero or blank.
    if (!session)
        return std::nullopt;
    StepCheckSource s;
    s.maxWaveforms = session->mMaxWaveforms;
    s.supportedForms = session->mSupportedForms;
    s.voltRangeHigh = session->mVoltRangeHigh;
    s.transformerRatio = session->engine().setup().text(11);
    s.transformerCoupling = mStudio->optCoupling[1] && mStudio->optCoupling[1]->isEnabled();
    return s;
}

// ---------------------------------------------------------------- Program List

bool frmTestSequence::ParseProgramList()
{
    const bool valid = StepChecks::ParseProgramList(txt[2]->text(), ProgramTable);
    // The colour is written on both outcomes, so a corrected list loses its red. The tag on
    // lbl[22] carries the same verdict as text.
    setTextColour(txt[2], valid ? QApplication::palette().color(QPalette::Text) : QColor(255, 0, 0));
    lbl[22]->setProperty("tag", valid ? QString() : QStringLiteral("INVALID"));
    return valid;
}

bool frmTestSequence::CheckProgramList()
{
    const bool valid = ParseProgramList();
    if (valid) {
        ShowStepPanel();
        return true;
    }
    // The page and the window come forward before the message, so the list marked in red is in
    // view when the user reads it. The step panel is refreshed on both paths, after ProgramTable
    // has been parsed again.
    tabGroup->setCurrentIndex(1);
    ShowStepPanel();
    activate();
    MsgBox(StepChecks::programListMessage(), vbCritical | vbOKOnly, StepChecks::programListTitle());
    return false;
}

void frmTestSequence::programListCommitted()
{
    if (Updating)
        return;
    CheckProgramList();
    // Stored as typed, valid or not: the marks tell the user.
    mDoc.mInfo.ProgramList = txt[2]->text();
    mDoc.UpdateFormTitle();
}

void frmTestSequence::passwordCommitted()
{
    if (Updating)
        return;
    mDoc.mInfo.AllowEditPassword = txt[7]->text();
    mDoc.UpdateFormTitle();
}

// ---------------------------------------------------------------- limits

void frmTestSequence::OpenCellTextEditor(int alignment, const QString& first)
{
    if (!EditGrid)
        return;
    const Qt::Alignment align = alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    QTableWidget* grid = EditGrid;
    // The cell is copied into locals because the commit comes later, when EditRow and EditCol may
    // name another cell: the open functions overwrite them even for a cell that does not edit.
    // Each callback thus writes to the row it was opened for.
    const int row = EditRow;
    const int column = EditCol;
    if (grid == gridLimits)
        mCellEditor->open(grid, row, column, align, first, [this, row](const QString& text) { limitCommitted(row, text); });
    else if (grid == gridControl)
        mCellEditor->open(grid, row, column, align, first,
                          [this, row](const QString& text) { controlValueCommitted(row, text); });
    else if (grid && grid == gridUserInput)
        mCellEditor->open(grid, row, column, align, first,
                          [this, row, column](const QString& text) { userInputTextCommitted(row, column, text); });
    else if (grid && (grid == gridVisa.value(0) || grid == gridVisa.value(1)))
        mCellEditor->open(grid, row, column, align, first,
                          [this, grid, row](const QString& text) { visaValueCommitted(grid, row, text); });
}

bool frmTestSequence::openLimitEditor(int row, int column, const QString& first)
{
    // Noted before the tests because OpenCellTextEditor takes its grid, row and column from these
    // members, not from arguments. The return value tells the caller whether an editor was opened.
    EditGrid = gridLimits;
    EditRow = row;
    EditCol = column;
    // Only the values edit, and only while the sequence may be edited.
    if (column != 1 || row < 0 || row > 3 || !gridLimits->isEnabled())
        return false;
    OpenCellTextEditor(1, first);
    return true;
}

void frmTestSequence::limitCommitted(int row, const QString& text)
{
    const QString entry = KivText::trimBlanks(text).toString();
    const auto value = KivText::parseLocale(entry, QLocale(), false);
    // A bad entry returns before the document is touched, so the old limit stays.
    if (!value) {
        MsgBox(QStringLiteral("Value must be numeric."), vbCritical | vbOKOnly, QStringLiteral("Entry Error"));
        return;
    }
    QStringList values;
    // The table is passed on as one comma-separated text, so the new number must be written with a
    // point whatever the locale. With a decimal comma, 60,5 typed in row 1 becomes 60.5 as the
    // second of four fields; left as typed it would make five.
    for (int r = 0; r < 4; ++r)
        values << (r == row ? KivText::formatInvariant(*value, u"0.############") : mDoc.mLimits.Value[size_t(r)]);
    mDoc.CheckLimitsTable(values.join(u','), true);
    // Without a bound editor editorMode gives -1 and this is skipped. The editor receives the
    // trimmed text as the user typed it, not the reformatted number.
    if (editorMode() == 2 || editorMode() == 3)
        editorSetupChanged(QString::fromLatin1(kLimitNames[row]), entry);
}

// ---------------------------------------------------------------- Allow Edit lock

void frmTestSequence::ckb_Click(int index)
{
    if (index == 0) {
        if (Updating)
            return;
        if (ckb[0]->isChecked() && !mDoc.mInfo.AllowEditPassword.isEmpty()) {
            const std::optional<QString> answer =
                PasswordBox(QStringLiteral("Enter Password:"), QStringLiteral("Enable \"Allow Edit\" Checkbox"));
            // A cancelled box counts as an empty answer, which cannot match because the stored
            // password is not empty here. The box is already checked when the click arrives, so a
            // refusal clears it again, and the lines below then store 0 and lock the controls.
            if (answer.value_or(QString()) != mDoc.mInfo.AllowEditPassword) {
                const QSignalBlocker block(ckb[0]);
                ckb[0]->setChecked(false);
            }
        }
        mDoc.mInfo.AllowEdit = ckb[0]->isChecked() ? 1 : 0;
        LockEditControls(ckb[0]->isChecked());
        mDoc.UpdateFormTitle();
        return;
    }
    if (index == 1) {
        // Bit 0 holds the lock and the other bits must survive: flags of 6 become 7 when the box
        // is checked and 6 again when it is cleared.
        if (ckb[1]->isChecked())
            mDoc.mInfo.ReportFlags |= 1;
        else
            mDoc.mInfo.ReportFlags &= ~qint32(1);
        fra[14]->setVisible(!ckb[1]->isChecked());
        UpdateMaxFrequency();
        mDoc.UpdateFormTitle();
    }
}

void frmTestSequence::LockEditControls(bool allowEdit)
{
    rtf[2]->setReadOnly(!allowEdit);
    for (QLineEdit* box : std::as_const(txt))
        box->setEnabled(allowEdit);
    // The password is readable only while editing is allowed; otherwise the field shows masking
    // characters.
    txt[7]->setEchoMode(allowEdit ? QLineEdit::Normal : QLineEdit::Password);
    const bool running = mDoc.mRunState == 2;
    ckb[0]->setEnabled(!running);
    const int rows = int(mDoc.mSteps.size());
    // With no valid current step the text box keeps the state it had. Otherwise it is writable
    // just for the two step types whose text is typed in it, and then only with editing allowed.
    if (CurrentStep >= 0 && CurrentStep < rows) {
        const TestStepRecord& s = mDoc.mSteps[CurrentStep];
        const bool writable = s.isType(TestStepType::Script) || s.isType(TestStepType::UserPrompt);
        rtf[1]->setReadOnly(!(writable && allowEdit));
    }
    for (QLineEdit* box : std::as_const(num))
        box->setEnabled(allowEdit);
    for (QComboBox* box : findChildren<QComboBox*>(QRegularExpression(QStringLiteral("^cbo"))))
        box->setEnabled(allowEdit);
    gridLimits->setEnabled(allowEdit);
    gridTemplate->setEnabled(allowEdit);
    // Found by object name, so these strings must match the names given when the grids are built,
    // as buildStepPanels does for gridControl, gridVisa0 and gridVisa1. A name with no widget is
    // passed over.
    for (const char* name : {"gridMeter", "gridControl", "gridVisa0", "gridVisa1", "gridUserInput"})
        if (QWidget* grid = findChild<QWidget*>(QLatin1String(name)))
            grid->setEnabled(allowEdit);
    // An open editor is cancelled, not committed, so a half-typed value cannot reach the document
    // once editing is locked.
    if (!allowEdit && mCellEditor)
        mCellEditor->cancel();
    if (!allowEdit && cboCell)
        cboCell->cancel();
}

void frmTestSequence::RefreshFrequencySpanLock()
{
    // The span can change only on a source of the small family.
    frmViewEdit* session = connectedSession(mStudio);
    fra[15]->setVisible(session && session->engine().capabilities().smallFamily);
    ckb[1]->setChecked(mDoc.mInfo.ReportFlags & 1);
    // toggled is silent when setChecked leaves the state as it was, so the warning is set here too
    // and does not depend on ckb_Click having run.
    fra[14]->setVisible(!ckb[1]->isChecked());
}
