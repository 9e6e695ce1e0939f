/*
 * Lets the user type a line, send it over the session link and see the reply, the time taken and
 * an optional capture log. Query writes and then reads, while Command only writes; both ask the
 * link callback for the connection at each click and pass failures to report. SentString and
 * ReceivedString feed the log while Capture is checked. Typed lines are kept in the combo box as a
 * history, and the event filter ties keys, focus changes and mouse clicks to these methods.
 */
#include "CommandConsole.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ComboLists.h"
#include "Cp1252.h"
#include "DialogService.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "SessionParts.h"
#include "Timing.h"
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include "AtomicFile.h"
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <optional>

namespace {

// The history combo: its list announces that it is about to drop down.
class HistoryCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> dropDown;
    void showPopup() override
    {
        // Runs before the list is shown, so a line just typed is already among the entries when it
        // opens.
        if (dropDown)
            dropDown();
        QComboBox::showPopup();
    }
};


constexpr int kKeyDelete = 46;
constexpr int kKeyEnter = 13;

// Windows key codes of the keys the page handles.
int keyCode(const QKeyEvent* e)
{
    // Both Enter keys give the same code. Every other key gives 0, which no handler accepts, so it
    // goes on to the widget as usual.
    switch (e->key()) {
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    default: return 0;
    }
}

} // namespace

CommandConsole::CommandConsole(QWidget* parent)
    : SessionPage(QStringLiteral("Probe"), QStringLiteral("Probe"), parent)
{
    setObjectName(QStringLiteral("fraProbe"));
    auto* grid = new QGridLayout(this);

    lblSendString = new QLabel(QStringLiteral("Send String:"), this);
    auto* combo = new HistoryCombo(this);
    combo->dropDown = [this] { cboString_DropDown(); };
    cboString = combo;
    cboString->setEditable(true);
    cboString->setInsertPolicy(QComboBox::NoInsert);  // the history is kept by hand
    cboString->setMaxVisibleItems(16);
    cmdQuery = new QPushButton(QStringLiteral("Query"), this);
    cmdCommand = new QPushButton(QStringLiteral("Command"), this);
    ckbCapture = new QCheckBox(QStringLiteral("Capture"), this);
    imgProbe = new QLabel(this);
    imgProbe->setPixmap(KeyedStatusBar::indicatorImage(QColor(255, 255, 192), QStringLiteral("C")));
    imgProbe->setToolTip(QStringLiteral("Capture"));
    lblDuration = new QLabel(this);
    lblDuration->setMinimumWidth(80);

    grid->addWidget(lblSendString, 0, 0);
    grid->addWidget(cboString, 0, 1, 1, 5);
    grid->addWidget(cmdQuery, 1, 1);
    grid->addWidget(cmdCommand, 1, 2);
    grid->addWidget(lblDuration, 1, 3);
    grid->addWidget(imgProbe, 1, 4);
    grid->addWidget(ckbCapture, 1, 5);
    const char* captions[2] = {"Received String:", "Query/Command Capture:"};
    // Box 0 shows the last reply and box 1 the capture log. Captions land in grid rows 2 and 4,
    // the boxes in rows 3 and 5.
    for (int i = 0; i < 2; ++i) {
        auto* box = new QTextEdit(this);
        box->setObjectName(QStringLiteral("txtReceived%1").arg(i));
        box->setReadOnly(true);
        // A read-only box must still take the focus by click and by Tab, because mFocusBox and the
        // Delete key depend on it.
        box->setFocusPolicy(Qt::StrongFocus);
        box->setAcceptRichText(false);
        // Replaces the built-in menu of the text box with a signal, which opens mnuText instead.
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        box->installEventFilter(this);
        connect(box, &QWidget::customContextMenuRequested, this,
                [this, i](const QPoint&) { txtReceived_MouseUp(i, Qt::RightButton); });
        txtReceived[size_t(i)] = box;
        grid->addWidget(new QLabel(QString::fromLatin1(captions[i]), this), 2 + 2 * i, 0, 1, 6);
        grid->addWidget(box, 3 + 2 * i, 0, 1, 6);
    }
    // Spare height is shared 1 to 3 between the reply and the log.
    grid->setRowStretch(3, 1);
    grid->setRowStretch(5, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    mnuText = new QMenu(QStringLiteral("Text"), this);
    mnuTextClear = mnuText->addAction(QStringLiteral("Clear"));
    mnuTextSave = mnuText->addAction(QStringLiteral("Save As..."));
    mnuTextFlash = mnuText->addAction(QStringLiteral("Flash..."));
    mnuComboList = new QMenu(QStringLiteral("Import/Export ComboList"), this);
    mnuComboListImport = mnuComboList->addAction(QStringLiteral("Import..."));
    mnuComboListExport = mnuComboList->addAction(QStringLiteral("Export..."));

    connect(mnuTextClear, &QAction::triggered, this, &CommandConsole::mnuTextClear_Click);
    connect(mnuTextSave, &QAction::triggered, this, &CommandConsole::mnuTextSave_Click);
    connect(mnuComboListImport, &QAction::triggered, this, &CommandConsole::mnuComboListImport_Click);
    connect(mnuComboListExport, &QAction::triggered, this, &CommandConsole::mnuComboListExport_Click);
    connect(cmdQuery, &QPushButton::clicked, this, &CommandConsole::cmdQuery_Click);
    connect(cmdCommand, &QPushButton::clicked, this, &CommandConsole::cmdCommand_Click);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so
    // cboString_Validate can select an entry without clearing the reply.
    connect(cboString, &QComboBox::activated, this, [this](int) { cboString_Click(); });

    // In an editable combo box the line edit receives the typing and the focus events, so the
    // filter has to sit there and not on the combo.
    cboString->lineEdit()->installEventFilter(this);
    lblSendString->installEventFilter(this);
    imgProbe->installEventFilter(this);
}

CommandConsole::~CommandConsole() = default;

// Returning true ends an event here, and returning false lets the watched widget handle it too.
// The base class sees only events that none of the branches has dealt with.
bool CommandConsole::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == cboString->lineEdit()) {
        if (type == QEvent::KeyPress) {
            if (cboString_KeyDown(keyCode(static_cast<QKeyEvent*>(event))))
                return true;
        } else if (type == QEvent::FocusOut
                   && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // Leaving the field stores the typed line. A popup taking the focus doesn't count as
            // leaving, since the user is then still working with the field.
            cboString_Validate();
        }
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (watched != txtReceived[size_t(i)])
            continue;
        if (type == QEvent::KeyPress) {
            if (txtReceived_KeyDown(i, keyCode(static_cast<QKeyEvent*>(event))))
                return true;
        } else if (type == QEvent::FocusIn) {
            // Remembers which box the text menu acts on. The box stays remembered while a popup
            // has the focus, otherwise Clear and Save As would find no box.
            mFocusBox = i;
        } else if (type == QEvent::FocusOut
                   && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // Clears the mark only if it still names this box, so a mark already set for the other
            // one survives.
            if (mFocusBox == i)
                mFocusBox = -1;
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (watched == lblSendString && me->button() == Qt::RightButton) {
            mnuComboList->popup(QCursor::pos());
            return true;
        }
        if (watched == imgProbe && me->button() == Qt::LeftButton) {
            ckbCapture->click();  // the window acts on the check box's click
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- history

void CommandConsole::storeList()
{
    if (ComboKey(cboString).isEmpty())
        return;  // no address before the window connects
    SaveComboListSetting(cboString);
}

// Makes the typed line an entry of the history and saves the list. The comparison ignores case,
// and selecting the match puts its stored spelling in the field: typing "freq?" when "FREQ?" is
// listed brings back "FREQ?". An empty line is neither added nor saved.
void CommandConsole::cboString_Validate()
{
    const QString line = cboString->currentText();
    const QString upper = line.toUpper();
    for (int i = 0; i < cboString->count(); ++i) {
        if (cboString->itemText(i).toUpper() == upper && !line.isEmpty()) {
            cboString->setCurrentIndex(i);
            storeList();
            return;
        }
    }
    if (line.isEmpty())
        return;
    cboString->addItem(line);
    cboString->setCurrentIndex(cboString->count() - 1);
    // Waiting events are handled here, before the list is saved, so other handlers of this page
    // may run in between.
    QCoreApplication::processEvents();
    storeList();
}

void CommandConsole::cboString_DropDown()
{
    cboString_Validate();
}

// Tells the event filter whether the key was used up. Delete removes a whole history entry, and
// only with an empty history does it reach the line edit as normal text editing.
bool CommandConsole::cboString_KeyDown(int key)
{
    if (key == kKeyDelete) {
        if (cboString->count() < 1)
            return false;
        // The index is -1 when no entry is selected; the first entry is then the one removed.
        const int at = std::max(0, cboString->currentIndex());
        cboString->removeItem(at);
        // Keeps the selection at the same place, or on the new last entry: removing index 3 of
        // four entries leaves three and selects index 2.
        if (cboString->count() > 0)
            cboString->setCurrentIndex(std::min(at, cboString->count() - 1));
        return true;
    }
    if (key == kKeyEnter) {
        cboString_Validate();
        return true;
    }
    return false;
}

// Picking an entry sends nothing. It clears the old reply and time so that they aren't taken for
// the answer to the new line, and does nothing at all without a connection.
void CommandConsole::cboString_Click()
{
    if (!connected || !connected())
        return;
    txtReceived[0]->clear();
    lblDuration->clear();
    storeList();
}

// ---------------------------------------------------------------- exchanges

void CommandConsole::report(const QString& title, const QString& description, long number)
{
    // Gives three lines: the title, the last command written, and the description of the error.
    const QString text = title + QStringLiteral("\r\nLast command = \"") + LastWrittenCommand() +
                         QStringLiteral("\"\r\n") + description;
    if (logError)
        logError(text, number);
}

void CommandConsole::showDuration(double t0)
{
    lblDuration->setText(KivText::formatLocale(ElapsedSeconds(t0), u"0.000") + QStringLiteral(" Sec"));
}

namespace {
// Turns a missing callback or a null link into a KivError, so the callers handle "not connected"
// in the same catch block as a failed exchange.
SessionLink* requireLink(const std::function<SessionLink*()>& source, const char* procedure)
{
    SessionLink* l = source ? source() : nullptr;
    if (!l)
        throw KivError(KivErr::BadData, QString::fromLatin1(procedure),
                       QStringLiteral("Not connected to a controller."));
    return l;
}
} // namespace

void CommandConsole::cmdQuery_Click()
{
    const QString line = cboString->currentText();
    QString reply;
    // Taken before the link is fetched, so the time shown covers both the write and the read.
    const double t0 = TimerSeconds();
    // The error is kept and reported after the block has ended. By then the WaitCursor is
    // destroyed, so whatever logError does runs without it.
    std::optional<KivError> failure;
    {
        WaitCursor wait;
        try {
            SessionLink* l = requireLink(link, "cmdQuery_Click");
            l->Wr(line);
            reply = l->Rd();
        } catch (const KivError& e) {
            failure = e;
        }
    }
    if (failure) {
        // The method returns before touching the reply box, so the earlier reply and time stay on
        // view after a failure.
        report(QStringLiteral("Query Failed."), failure->description(), failure->number());
        return;
    }
    // Set as plain text, so a reply that happens to look like markup is shown literally.
    txtReceived[0]->setPlainText(reply);
    showDuration(t0);
}

// Works like the query but reads nothing back, so the reply box keeps its text and only the time
// changes.
void CommandConsole::cmdCommand_Click()
{
    const QString line = cboString->currentText();
    const double t0 = TimerSeconds();
    std::optional<KivError> failure;
    {
        WaitCursor wait;
        try {
            requireLink(link, "cmdCommand_Click")->Wr(line);
        } catch (const KivError& e) {
            failure = e;
        }
    }
    if (failure) {
        report(QStringLiteral("Command Failed."), failure->description(), failure->number());
        return;
    }
    showDuration(t0);
}

// ---------------------------------------------------------------- capture log

void CommandConsole::appendLog(const QString& str, const QColor& colour, bool newLine)
{
    QTextEdit* box = txtReceived[1];
    QString text = str;
    // The pairs must go first. If single CRs were replaced before them, "A\r\nB" would turn into
    // two line breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The first entry of an empty log gets no break, which would leave a blank line at the top.
    if (newLine && !box->document()->isEmpty())
        text.prepend(QLatin1Char('\n'));
    // A cursor of its own on the document lets the text go in at the end without replacing what
    // the user has selected.
    QTextCursor c(box->document());
    c.movePosition(QTextCursor::End);
    QTextCharFormat f;
    f.setForeground(colour);
    c.insertText(text, f);
    // Trimming after every insertion keeps the limit true however long the new text was.
    TrimReceivedText(box);
}

// Each sent line starts a new line in red. The reply is added in blue with no break of its own, so
// it follows directly behind the command that caused it.
void CommandConsole::SentString(const QString& str)
{
    if (!ckbCapture->isChecked())
        return;
    appendLog(str, QColor(255, 0, 0), true);
}

void CommandConsole::ReceivedString(const QString& str)
{
    if (!ckbCapture->isChecked())
        return;
    appendLog(str, QColor(0, 0, 255), false);
}

void CommandConsole::TrimReceivedText(QTextEdit* box)
{
    QTextDocument* doc = box->document();
    // The count includes the document's closing paragraph separator, so an empty log counts as 1
    // and gives length 0 here.
    const int length = doc->characterCount() - 1;
    if (length <= kLogMaxChars)
        return;
    // Whole steps of kTrimChars, as many as bring the log back within its
    // limit: one long reply must not leave the log longer for good.
    const int cut = ((length - kLogMaxChars + kTrimChars - 1) / kTrimChars) * kTrimChars;
    // The oldest text goes first, from position 0. The division rounds up: one character over the
    // limit removes one step of kTrimChars, and kTrimChars + 1 over removes two.
    QTextCursor c(doc);
    c.setPosition(0);
    // Rounding up can ask for more than the log holds. Qt ignores a position outside the document,
    // which would leave nothing selected, so the cut is capped at the length.
    c.setPosition(std::min(cut, length), QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

// Empties both boxes and the time, but leaves the history and the Capture setting alone.
void CommandConsole::ClearConsole()
{
    txtReceived[0]->clear();
    txtReceived[1]->clear();
    lblDuration->clear();
}

// ---------------------------------------------------------------- boxes and menus

bool CommandConsole::txtReceived_KeyDown(int index, int key)
{
    // Delete empties the whole box whatever is selected. Other keys return false, so scrolling and
    // copying still work.
    if (key != kKeyDelete || index < 0 || index > 1)
        return false;
    txtReceived[size_t(index)]->clear();
    return true;
}

void CommandConsole::txtReceived_MouseUp(int index, Qt::MouseButton button)
{
    if (button != Qt::RightButton || index < 0 || index > 1)
        return;
    txtReceived[size_t(index)]->setFocus(Qt::MouseFocusReason);
    // Set here as well as by the focus event, because a box that already has the focus gets no new
    // FocusIn.
    mFocusBox = index;
    // popup returns at once, so the chosen action runs later and relies on mFocusBox still naming
    // this box.
    mnuText->popup(QCursor::pos());
}

void CommandConsole::mnuTextClear_Click()
{
    // -1 means that neither box has been marked, so there is nothing to clear.
    if (mFocusBox < 0)
        return;
    txtReceived[size_t(mFocusBox)]->clear();
}

void CommandConsole::mnuTextSave_Click()
{
    if (mFocusBox < 0)
        return;
    // The box is picked before the dialog opens, because the dialog can take the focus away and
    // reset mFocusBox.
    QTextEdit* box = txtReceived[size_t(mFocusBox)];
    FileDialogRequest req;
    req.title = QStringLiteral("Save As Text:");
    // The programFolder path is only the fallback for when no folder is stored in the settings.
    req.initialDir = GetSetting(SettingsSection(), QStringLiteral("Settings File Path"),
                                QDir(AppInfo::programFolder()).filePath(QStringLiteral("Settings")));
    req.filter = QStringLiteral("Text (*.txt)|*.txt");
    const std::optional<FileDialogResult> chosen = DialogService::instance().saveFile(req);
    // A cancelled dialog and an empty name both end the save without a message.
    if (!chosen || chosen->fileName.isEmpty())
        return;
    WaitCursor wait;
    QString text = box->toPlainText();
    // The text box separates lines with LF alone, while the saved file gets CR LF. This has to
    // happen before the text is turned into bytes.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray bytes = KivText::toCp1252(text);
    try {
        AtomicFile::write(chosen->fileName, bytes);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to save \"%1\".\r\n%2").arg(FileTitleOfPath(chosen->fileName), e.description()),
               vbCritical, QStringLiteral("Error"));
    }
}

void CommandConsole::mnuComboListImport_Click()
{
    // The flag selects the direction: false reads a list into the combo box, true writes the list
    // out.
    ImportExportComboList(false, cboString);
}

void CommandConsole::mnuComboListExport_Click()
{
    ImportExportComboList(true, cboString);
}
