/*
 * Runs the oscillator window over an OscController, which holds the values shown. The window
 * switches between a set-up area and a configuration area, and edits the 4 by 4 table through one
 * line edit laid over the current cell. Changes in the controller are gathered into a single
 * queued sync() that copies them to the widgets. A table entry runs from beginCellEdit() through
 * mirrorEntry() to writeCell() or cancelCellEdit(); the frequency field has its own path through
 * eventFilter() and frequencyDone(). Both paths must bear losing the focus in the middle, since
 * that ends an entry too.
 */
#include "frmKivOsc.h"

#include "ExchangeWait.h"
#include "GridKeys.h"
#include "KeyedStatusBar.h"
#include "Twips.h"
#include "WindowRegistry.h"

#include <QApplication>
#include <QDateEdit>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

namespace {

// The link pictures of the header cells: two chain links, joined or apart.
QPixmap linkPicture(bool linked)
{
    // The first link spans x 1 to 10. The second starts at 7 when joined, overlapping by 3 pixels,
    // and at 9 when apart, where the outlines barely meet. The table's icon size is set to the
    // same 18 by 12, so the picture isn't scaled.
    QPixmap pm(18, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(linked ? QColor(0, 110, 0) : QColor(150, 150, 150), 2));
    p.drawRoundedRect(QRectF(1, 3, 9, 6), 3, 3);
    p.drawRoundedRect(QRectF(linked ? 7 : 9, 3, 9, 6), 3, 3);
    return pm;
}

// A panel's picture; a panel that shows a text beside its picture gets
// both in one image of its bar.
QString panelPicture(KeyedStatusBar* bar, const OscController::Panel& panel)
{
    // With nothing to combine, or a picture this bar has no image for, the name goes back
    // unchanged.
    if (panel.picture.isEmpty() || panel.text.isEmpty() || !bar->hasImage(panel.picture))
        return panel.picture;
    // The combined image is stored in the bar under both parts, so picture "ON" with text "AUX" is
    // drawn once as "ON|AUX" and found again at the next sync().
    const QString key = panel.picture + QLatin1Char('|') + panel.text;
    if (!bar->hasImage(key)) {
        const QPixmap icon = bar->image(panel.picture);
        const QFontMetrics fm(bar->font());
        // A 12 pixel icon with a 30 pixel text gives 12 + 4 + 30 = 46 pixels of width; the taller
        // of the two sets the height, and the icon is centred in it.
        QPixmap both(icon.width() + 4 + fm.horizontalAdvance(panel.text), std::max(icon.height(), fm.height()));
        both.fill(Qt::transparent);
        QPainter p(&both);
        p.drawPixmap(0, (both.height() - icon.height()) / 2, icon);
        p.setFont(bar->font());
        p.setPen(bar->palette().color(QPalette::WindowText));
        p.drawText(QRect(icon.width() + 4, 0, both.width(), both.height()), Qt::AlignLeft | Qt::AlignVCenter, panel.text);
        // The painter has to let go of the pixmap before the bar takes it.
        p.end();
        bar->setImage(key, both);
    }
    return key;
}

// Shows the controller's value without emitting toggled, which would send it straight back through
// setRelayBox().
void setChecked(QCheckBox* box, bool on)
{
    if (box->isChecked() != on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

} // namespace

// Makes Tab leave the date field, where QDateEdit would step from day to month to year. The call
// names QWidget's version to get past that behaviour. Tab alone goes forward; Backtab, or Tab with
// Shift, goes back; with Ctrl held the key is left to QDateEdit.
void DateField::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab) && !(e->modifiers() & Qt::ControlModifier)) {
        QWidget::focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        e->accept();
        return;
    }
    QDateEdit::keyPressEvent(e);
}

frmKivOsc::frmKivOsc(QWidget* parent) : InstrumentWindow(7, parent), mOsc(std::make_unique<OscController>())
{
    setObjectName(QStringLiteral("frmKivOsc"));
    setWindowTitle(QStringLiteral("KIV Oscillator"));
    // Kept in a member so that it can be replaced or emptied; callers test it before the call.
    beep = [] { QApplication::beep(); };

    auto* root = new QVBoxLayout(this);
    // The setup frame and the Connect button, in the configuration frame's
    // place until a controller is connected.
    mSetupArea = new QWidget(this);
    auto* setupRow = new QHBoxLayout(mSetupArea);
    setupRow->setContentsMargins(0, 0, 0, 0);
    setupRow->addWidget(buildSetup(), 1);
    cmdConnect = new QPushButton(QStringLiteral("&Connect"), mSetupArea);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    setupRow->addWidget(cmdConnect, 0, Qt::AlignBottom);
    root->addWidget(mSetupArea);
    root->addWidget(buildConfigure());
    root->addStretch(1);
    // A child of the viewport, so that the cell rectangle from visualRect() can be used as its
    // geometry directly. The table must exist by now, so buildConfigure() comes first.
    txtCellEdit = new QLineEdit(table->viewport());
    txtCellEdit->setObjectName(QStringLiteral("txtCellEdit"));
    txtCellEdit->hide();
    staStatus = buildStatusBar(OscController::statusDesigns(), "staStatus");
    staStatus1 = buildStatusBar(OscController::status1Designs(), "staStatus1");
    root->addWidget(staStatus);
    root->addWidget(staStatus1);
    for (const char* key : {"ON", "OFF", "ERROR", "PROTECT", "POWER", "SHUTDOWN", "USER"}) {
        static const std::map<QString, std::pair<QColor, QString>> faces = {
            {QStringLiteral("ON"), {QColor(0, 200, 0), QString()}},
            {QStringLiteral("OFF"), {QColor(170, 170, 170), QString()}},
            {QStringLiteral("ERROR"), {QColor(230, 0, 0), QStringLiteral("!")}},
            {QStringLiteral("PROTECT"), {QColor(255, 140, 0), QStringLiteral("P")}},
            {QStringLiteral("POWER"), {QColor(0, 120, 230), QStringLiteral("I")}},
            {QStringLiteral("SHUTDOWN"), {QColor(230, 0, 0), QStringLiteral("S")}},
            {QStringLiteral("USER"), {QColor(255, 210, 0), QStringLiteral("L")}},
        };
        // at() throws for an unknown key, so a name added to the loop needs its entry in the map.
        const auto& [face, label] = faces.at(QString::fromLatin1(key));
        staStatus->setImage(QString::fromLatin1(key), KeyedStatusBar::indicatorImage(face, label));
    }

    mWait = new ExchangeWait(this);
    // The status bars sit at the window's bottom edge: the wait's bar gets
    // room below them.
    setProperty(ExchangeWait::kMakesRoomForBar, true);
    mOsc->kivVISA.setWaitHook(mWait->hook());

    // What the controller shows reaches the widgets once per turn of the
    // event loop (the exchanges let it turn while they wait), not once per
    // changed value.
    connect(mOsc.get(), &OscController::changed, this, [this] {
        // The first change queues a sync() and later ones find the flag set: five changes in one
        // turn make one pass. The queued call belongs to this window and is dropped if the window
        // is destroyed first.
        if (mSyncPending)
            return;
        mSyncPending = true;
        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
    });
    connect(mOsc.get(), &OscController::Error, this, &frmKivOsc::Error);
    connect(mOsc.get(), &OscController::ConnectState, this, &frmKivOsc::ConnectState);
    connect(mOsc.get(), &OscController::busyChanged, this, &frmKivOsc::showBusy);
    connect(cmdConnect, &QPushButton::clicked, this, [this] {
        // Read again from the fields although the handlers below store each change, so the connect
        // uses what the fields show.
        takeSetupFields();
        mOsc->cmdConnect_Click();
    });
    connect(cmdQuery, &QPushButton::clicked, mOsc.get(), &OscController::cmdQuery_Click);
    for (int i = 0; i < 2; ++i)
        connect(ckbKiv[size_t(i)], &QCheckBox::toggled, mOsc.get(), [this, i](bool on) { mOsc->setRelayBox(i, on); });
    connect(staStatus, &KeyedStatusBar::panelClicked, mOsc.get(),
            [this](StatusPanel* p) { mOsc->staStatus_PanelClick(p->key()); });
    // These four handlers keep the controller's set-up current while the user edits, which is why
    // the destructor has no need to read the fields before Unload().
    connect(numBoard, &QSpinBox::valueChanged, this, [this](int v) { mOsc->board = v; });
    connect(numAddress, &QSpinBox::valueChanged, this, [this](int v) { mOsc->address = v; });
    connect(txtSerialNum, &QLineEdit::textChanged, this, [this](const QString& t) { mOsc->serialNumber = t; });
    connect(monthView, &QDateEdit::dateChanged, this, [this](QDate d) { mOsc->calDue = d; });
    installCellEditor();

    mOsc->Form_Load();
    {
        // Stops the handlers above from writing the loaded values back. A spin box limits what it
        // is given: a board of 40 would show as 31, and the next takeSetupFields() would hand over
        // 31.
        const QSignalBlocker b1(numBoard), b2(numAddress), b3(txtSerialNum), b4(monthView);
        numBoard->setValue(mOsc->board);
        numAddress->setValue(mOsc->address);
        txtSerialNum->setText(mOsc->serialNumber);
        monthView->setDate(mOsc->calDue);
    }
    // Called directly, not queued, so that the right area is visible before sizeHint() measures
    // the window.
    sync();
    resize(sizeHint().expandedTo(QSize(Twips::toPixels(6000), Twips::toPixels(4200))));
    WindowRegistry::add(this);
    // The configuration frame and the status bars that a connect shows need their room.
    WindowRegistry::growWithContents(this);
}

// Cuts the two signals that would touch the widgets, but leaves Error and ConnectState connected,
// so reports made during Unload() still go out through this window. The wait hook is removed after
// Unload(), which may still need it.
frmKivOsc::~frmKivOsc()
{
    WindowRegistry::remove(this);
    disconnect(mOsc.get(), &OscController::changed, this, nullptr);
    disconnect(mOsc.get(), &OscController::busyChanged, this, nullptr);
    mOsc->Unload();
    showBusy(false);
    mOsc->kivVISA.setWaitHook({});
}

QWidget* frmKivOsc::buildSetup()
{
    fraSetup = new QGroupBox(QStringLiteral("Setup"), mSetupArea);
    fraSetup->setObjectName(QStringLiteral("fraSetup"));
    auto* form = new QFormLayout(fraSetup);
    numBoard = new QSpinBox(fraSetup);
    numBoard->setObjectName(QStringLiteral("numBoard"));
    numBoard->setRange(0, 31);
    numAddress = new QSpinBox(fraSetup);
    numAddress->setObjectName(QStringLiteral("numAddress"));
    // GPIB primary addresses run from 0 to 30.
    numAddress->setRange(0, 30);
    txtSerialNum = new QLineEdit(fraSetup);
    txtSerialNum->setObjectName(QStringLiteral("txtSerialNum"));
    // The date typed in the field or picked from its month calendar.
    monthView = new DateField(fraSetup);
    monthView->setObjectName(QStringLiteral("monthView"));
    monthView->setCalendarPopup(true);
    monthView->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    form->addRow(QStringLiteral("&Board Number:"), numBoard);
    form->addRow(QStringLiteral("&Primary Address:"), numAddress);
    form->addRow(QStringLiteral("&Serial Number:"), txtSerialNum);
    form->addRow(QStringLiteral("Calibration &Due:"), monthView);
    return fraSetup;
}

QWidget* frmKivOsc::buildConfigure()
{
    fraConfigure = new QGroupBox(QStringLiteral("Configuration"), this);
    fraConfigure->setObjectName(QStringLiteral("fraConfigure"));
    auto* box = new QVBoxLayout(fraConfigure);
    auto* row = new QHBoxLayout;
    cmdQuery = new QPushButton(QStringLiteral("&Query"), fraConfigure);
    cmdQuery->setObjectName(QStringLiteral("cmdQuery"));
    num = new QLineEdit(fraConfigure);
    num->setObjectName(QStringLiteral("num"));
    // Enter, Escape and loss of focus in this field are handled in eventFilter().
    num->installEventFilter(this);
    auto* freqLabel = new QLabel(QStringLiteral("F&req:"), fraConfigure);
    freqLabel->setBuddy(num);
    row->addWidget(cmdQuery);
    row->addWidget(freqLabel);
    num->setMaximumWidth(Twips::toPixels(1800));
    row->addWidget(num);
    // The position is the relay index passed to setRelayBox() and relayBox(): 0 for AUX, 1 for AM.
    static const char* const kBoxes[] = {"A&UX", "A&M"};
    for (int i = 0; i < 2; ++i) {
        ckbKiv[size_t(i)] = new QCheckBox(QString::fromLatin1(kBoxes[i]), fraConfigure);
        ckbKiv[size_t(i)]->setObjectName(QStringLiteral("ckbKiv%1").arg(i));
        row->addWidget(ckbKiv[size_t(i)]);
    }
    row->addStretch(1);
    box->addLayout(row);

    table = new QTableWidget(4, 4, fraConfigure);
    table->setObjectName(QStringLiteral("table"));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setIconSize(QSize(18, 12));
    const QColor fixed = palette().color(QPalette::Button);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The cells leave out the editable flag because typing goes through txtCellEdit, not
            // through an editor of the table's own.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Row 0 and column 0 serve as headers, since the table's real ones are hidden.
            if (r == 0 || c == 0)
                item->setBackground(fixed);
            table->setItem(r, c, item);
        }
    // The keyboard comes into the table on phase A's volts, the first cell
    // that takes a value, not on a header.
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 1), QItemSelectionModel::NoUpdate);
    const int w = table->horizontalHeader()->defaultSectionSize();
    const int step = Twips::toPixels(120);
    // Columns 1 and 2 carry the link icons, so they get its 18 pixels on top of the step that
    // columns 0 and 3 give up. With a default of 100 and a step of 8 the widths are 92, 126, 126
    // and 92.
    table->setColumnWidth(0, w - step);
    table->setColumnWidth(3, w - step);
    table->setColumnWidth(1, w + step + 18);
    table->setColumnWidth(2, w + step + 18);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid is as large as its cells.
    int width = 2 * table->frameWidth();
    for (int c = 0; c < 4; ++c)
        width += table->columnWidth(c);
    int height = 2 * table->frameWidth();
    for (int r = 0; r < 4; ++r)
        height += table->rowHeight(r);
    // The scroll bars are off, so the fixed size has to cover the cells: the widths above add up
    // to 436, or 438 with a 1 pixel frame.
    table->setFixedSize(width, height);
    box->addWidget(table, 0, Qt::AlignLeft);
    return fraConfigure;
}

// Makes one panel per design entry. sync() later looks the panels up by key, so the keys here must
// match those the controller reports for the same bar.
KeyedStatusBar* frmKivOsc::buildStatusBar(const std::vector<OscController::PanelDesign>& designs, const char* name)
{
    auto* bar = new KeyedStatusBar(this);
    bar->setObjectName(QString::fromLatin1(name));
    for (const OscController::PanelDesign& d : designs)
        bar->addPanel(QString::fromLatin1(d.key), QString::fromUtf8(d.toolTip), QString::fromLatin1(d.text),
                      Twips::toPixels(d.width));
    return bar;
}

// ---------------------------------------------------------------- state

void frmKivOsc::sync()
{
    // Cleared before the work starts, so that a change signalled during this pass can queue
    // another one instead of being lost.
    mSyncPending = false;
    if (mSyncing)
        return;
    mSyncing = true;
    const OscController& o = *mOsc;
    setWindowTitle(o.caption());
    const bool connected = !o.setupShown();
    // The two areas share one place: exactly one of them is shown, and the status bars go with the
    // configuration.
    mSetupArea->setVisible(!connected);
    fraConfigure->setVisible(connected);
    staStatus->setVisible(connected);
    staStatus1->setVisible(connected);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdConnect, numBoard, numAddress, txtSerialNum, monthView})
        w->setEnabled(o.setupEnabled());
    cmdQuery->setEnabled(o.controlsEnabled());

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            QTableWidgetItem* item = table->item(r, c);
            if (item->text() != o.cell(r, c))
                item->setText(o.cell(r, c));
        }
    // Built on the first call and then shared; pixmaps can't be made before the application object
    // exists, which rules out statics at file level.
    static const QIcon linkedIcon(linkPicture(true));
    static const QIcon unlinkedIcon(linkPicture(false));
    for (int c = 1; c <= 2; ++c) {
        QTableWidgetItem* head = table->item(0, c);
        // The cell's user data remembers the state last drawn. On the first pass it is empty and
        // reads as false, so an unlinked column would seem up to date; the test for a missing icon
        // catches that.
        if (head->data(Qt::UserRole).toBool() != o.linked(c) || head->icon().isNull()) {
            head->setData(Qt::UserRole, o.linked(c));
            head->setIcon(o.linked(c) ? linkedIcon : unlinkedIcon);
        }
        head->setToolTip(o.linked(c) ? QStringLiteral("Linked: an entry sets all three phases")
                                     : QStringLiteral("Not linked: an entry sets one phase"));
    }
    // Text being typed is left alone. Having the focus is not enough: a field entered but not
    // changed still follows the controller, and so does a changed one that has lost the focus.
    if (!num->hasFocus() || !num->isModified()) {
        if (num->text() != o.frequencyText())
            num->setText(o.frequencyText());
        num->setModified(false);
    }
    for (int i = 0; i < 2; ++i)
        setChecked(ckbKiv[size_t(i)], o.relayBox(i));
    // Both bars are filled by the same steps, each from its own list.
    for (const auto& [bar, list] : {std::pair{staStatus, &o.panels()}, std::pair{staStatus1, &o.panels1()}})
        for (const OscController::Panel& from : *list) {
            StatusPanel* to = bar->panel(from.key);
            to->setPicture(panelPicture(bar, from));
            to->setPanelText(from.text);
            to->setToolTip(from.toolTip);
            to->setPanelEnabled(from.enabled);
            to->setBevel(from.raised ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
        }
    mSyncing = false;
}

void frmKivOsc::takeSetupFields()
{
    mOsc->board = numBoard->value();
    mOsc->address = numAddress->value();
    mOsc->serialNumber = txtSerialNum->text();
    mOsc->calDue = monthView->date();
}

// ---------------------------------------------------------------- owner's members

void frmKivOsc::Connect()
{
    // The controller connects with its own copies, so the fields are handed over first.
    takeSetupFields();
    mOsc->Connect();
}

bool frmKivOsc::UpdateTableField(int index, int row, int col, const QString& value)
{
    // An open editor is dropped before the outside value is written; otherwise its text would be
    // committed later and replace that value.
    if (txtCellEdit->isVisible())
        cancelCellEdit();
    return mOsc->UpdateTableField(index, row, col, value);
}

void frmKivOsc::setFrequencyText(const QString& text)
{
    num->setText(text);
    // A refused text stays in the field, selected. As the field is then marked unmodified, leaving
    // it writes nothing, and the next sync() puts the controller's text back.
    if (!mOsc->setFrequencyText(text))
        refused(num);
    num->setModified(false);
}

// ---------------------------------------------------------------- the grid's editor

void frmKivOsc::installCellEditor()
{
    GridKeys::Editor editor;
    editor.begin = [this](const QModelIndex& cell, const QString& first) {
        return beginCellEdit(cell.row(), cell.column(), first);
    };
    editor.commit = [this](bool enter) { return commitCellEdit(enter); };
    editor.cancel = [this] { cancelCellEdit(); };
    // Whether an entry is under way is read from the editor's visibility; there is no separate
    // flag to keep in step.
    editor.open = [this]() -> QWidget* { return txtCellEdit->isVisible() ? txtCellEdit : nullptr; };
    GridKeys::install(table, editor);
    txtCellEdit->installEventFilter(this);
    // textEdited comes from typing and not from setText(), which is why beginCellEdit() mirrors
    // the first character itself.
    connect(txtCellEdit, &QLineEdit::textEdited, this, &frmKivOsc::mirrorEntry);
    connect(table, &QTableWidget::cellClicked, this, [this](int row, int col) {
        if (row == 0)
            mOsc->toggleLink(col);
        else
            beginCellEdit(row, col, QString());
    });
}

// Opens the editor on a cell and returns whether it did. An empty first text means editing the
// present value; otherwise it is what the user typed to start the entry.
bool frmKivOsc::beginCellEdit(int row, int col, const QString& first)
{
    if (row == 0) {
        // Space on a header cell toggles its column's link, as a click does.
        if (first == QLatin1String(" "))
            mOsc->toggleLink(col);
        return false;
    }
    if (col == 0 || !mOsc->mConnected)
        return false;
    // Finishes the open entry while mEditRow and mEditCol still point to its cell; writeCell()
    // uses them.
    if (txtCellEdit->isVisible())
        commitCellEdit(false);
    mEditRow = row;
    mEditCol = col;
    // The column is saved before mirroring can change it, so that a refused entry can be undone.
    for (int r = 0; r < 4; ++r)
        mEditSaved[size_t(r)] = mOsc->cell(r, col);
    table->setCurrentCell(row, col);
    txtCellEdit->setGeometry(table->visualRect(table->model()->index(row, col)));
    // Typing "5" on a cell that shows "120" opens the editor with "5"; opening it by a click shows
    // "120" selected, so that the next key replaces it.
    txtCellEdit->setText(first.isEmpty() ? mOsc->cell(row, col) : first);
    txtCellEdit->show();
    txtCellEdit->setFocus(Qt::OtherFocusReason);
    if (first.isEmpty())
        txtCellEdit->selectAll();
    else
        mirrorEntry(first);
    return true;
}

// A linked column mirrors the entry into its other phases as it is typed.
void frmKivOsc::mirrorEntry(const QString& text)
{
    // The edited row is skipped so that its cell keeps the old value, which commitCellEdit()
    // compares with and cancelCellEdit() copies back. Column 3 has no link, here as in sync().
    if (mOsc->linked(mEditCol) && mEditCol < 3)
        for (int r = 1; r <= 3; ++r)
            if (r != mEditRow)
                mOsc->showCell(r, mEditCol, text);
}

bool frmKivOsc::commitCellEdit(bool enter)
{
    // Closing the editor moves the focus, and that can call this again from eventFilter(); the two
    // tests make the second call do nothing.
    if (!txtCellEdit->isVisible() || mCommitting)
        return true;
    const QString text = txtCellEdit->text();
    // Leaving a cell with its text unchanged sends nothing, while Enter writes even the same value
    // again.
    if (!enter && text == mOsc->cell(mEditRow, mEditCol)) {
        txtCellEdit->hide();
        return true;
    }
    writeCell(text);
    return true;
}

// Writes the editor's text (Enter, or leaving a changed cell). A text that
// is no number puts the column back as it was, sends nothing, and beeps.
void frmKivOsc::writeCell(const QString& text)
{
    mCommitting = true;
    // Read before hide(), which takes the focus away. The table gets the focus only if the editor
    // still had it; a user who has clicked into another field stays there.
    const bool gridHadEditor = txtCellEdit->hasFocus();
    txtCellEdit->hide();
    if (gridHadEditor)
        table->setFocus(Qt::OtherFocusReason);
    if (!mOsc->UpdateTableField(3, mEditRow, mEditCol, text)) {
        // Restores from the saved column and not from cell(), because in a linked column the other
        // phases already show the refused text.
        for (int r = 1; r <= 3; ++r)
            mOsc->showCell(r, mEditCol, mEditSaved[size_t(r)]);
        if (beep)
            beep();
    }
    mCommitting = false;
}

void frmKivOsc::cancelCellEdit()
{
    txtCellEdit->hide();
    // With 120 in three linked phases and "5" typed in row 1, rows 2 and 3 show 5 while the cell
    // under the editor still holds 120; that value is put back in all three.
    if (mOsc->linked(mEditCol) && mEditCol < 3)
        for (int r = 1; r <= 3; ++r)
            mOsc->showCell(r, mEditCol, mOsc->cell(mEditRow, mEditCol));
    table->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- frequency field and editor focus

bool frmKivOsc::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == num && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            frequencyDone(true);
            // The key is used up here and goes no further.
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Drops what was typed: the controller's text replaces it and the mark is cleared, so
            // the later loss of focus writes nothing.
            mOsc->frequencyEscape();
            num->setText(mOsc->frequencyText());
            num->setModified(false);
            return true;
        }
    } else if (e->type() == QEvent::FocusOut && (watched == num || watched == txtCellEdit)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // Leaving the window, or opening a menu, ends no entry.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == num)
                frequencyDone(false);
            else
                commitCellEdit(false);
        }
    }
    // A loss of focus is passed on as well, because the line edit has its own work to do on it.
    return QWidget::eventFilter(watched, e);
}

// Enter always writes; leaving the field writes what the user typed.
void frmKivOsc::frequencyDone(bool enter)
{
    if (!enter && !num->isModified())
        return;
    const QString text = num->text();
    // Cleared before the controller is called. Its exchanges let the event loop turn, and a loss
    // of focus in that time would otherwise find the field modified and write the text a second
    // time.
    num->setModified(false);
    const bool taken = enter ? mOsc->frequencyEnter(text) : mOsc->frequencyLeft(text);
    // Accepted or not, the field takes the controller's text. After a refusal refused() therefore
    // selects that text, not the one typed.
    num->setText(mOsc->frequencyText());
    num->setModified(false);
    if (!taken)
        refused(num);
}

void frmKivOsc::refused(QLineEdit* field)
{
    field->selectAll();
    if (beep)
        beep();
}
