/*
 * Builds the page on which a connection is chosen, fills it from the stored settings and announces
 * what the user alters. UpdateInterface copies the choice held by the frmConnectSettings dialog
 * into the page's controls; the widgets' change signals pass through userChanged, which emits
 * Changed unless mShowing or mFileListFilling marks the change as the page's own. A tab change
 * leads to showInterfaceFrame, which swaps the frames and has the Connect button checked again.
 * The two path labels keep the whole path in their tool tips, from which the fit methods shorten
 * it after a resize.
 */
#include "InterfacePageView.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DefaultButton.h"
#include "DialogService.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "ProgressValue.h"
#include "Twips.h"
#include "VisaSession.h"
#include "WindowRegistry.h"
#include "clsKiv.h"
#include "frmConnectSettings.h"
#include "frmViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <algorithm>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabBar>

namespace {
int tw(double twips) { return Twips::toPixels(twips); }

// The picture of the cables beside the GPIB frame.
QPixmap connectionPicture(int w, int h)
{
    QPixmap pm(w, h);
    // A new pixmap holds undefined pixels; the transparent fill also lets the page's background
    // show between the boxes.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Positions are fractions of the size, so the picture scales as a whole: at 200 by 100 the PC
    // box is 80 by 35 at (10, 10) and the KIV box 80 by 30 at (110, 55).
    const QRectF pc(w * 0.05, h * 0.10, w * 0.40, h * 0.35);
    const QRectF kiv(w * 0.55, h * 0.55, w * 0.40, h * 0.30);
    p.setBrush(QColor(200, 210, 230));
    p.setPen(Qt::black);
    p.drawRect(pc);
    p.setBrush(QColor(230, 220, 180));
    p.drawRect(kiv);
    p.drawText(pc, Qt::AlignCenter, QStringLiteral("PC"));
    p.drawText(kiv, Qt::AlignCenter, QStringLiteral("KIV"));
    QPen cable(QColor(40, 40, 40), 3);
    p.setPen(cable);
    // Without this the box colour would fill the area under the curve.
    p.setBrush(Qt::NoBrush);
    // The cable leaves the middle of the PC box downwards and enters the KIV box from the left. At
    // 200 by 100 it runs from (50, 45) to (110, 70).
    QPainterPath path(pc.bottomLeft() + QPointF(pc.width() / 2, 0));
    path.cubicTo(QPointF(pc.center().x(), h * 0.9), QPointF(kiv.left() - w * 0.2, kiv.center().y()),
                 QPointF(kiv.left(), kiv.center().y()));
    p.drawPath(path);
    return pm;
}

// The connection picture, drawn at whatever size the layout gives it.
class CablePicture : public QLabel {
public:
    explicit CablePicture(QWidget* parent) : QLabel(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return {tw(2400), tw(1900)}; }
    QSize minimumSizeHint() const override { return {tw(600), tw(600)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The floor of 10 keeps the pixmap from having a zero side, which would make it null and
        // impossible to paint on.
        p.drawPixmap(0, 0, connectionPicture(std::max(10, width()), std::max(10, height())));
    }
};

// Shows the whole path a label holds as its tool tip, shortened in the
// middle where it is wider than `width`.
void showTipShortened(QLabel* label, int width)
{
    // The text is cut from the tool tip, not from the text shown now, so a label that grows again
    // gets back what was cut before.
    label->setText(QFontMetrics(label->font()).elidedText(label->toolTip(), Qt::ElideMiddle, width));
}

// Shows a path in a label, shortened in the middle to the label's width; the
// full path is the tool tip.
void fitPathToLabel(const QString& path, QLabel* label)
{
    label->setToolTip(QDir::toNativeSeparators(path));
    // A label not yet laid out can report a tiny width; the floor of 200 pixels keeps its path
    // readable until a resize fits it.
    showTipShortened(label, std::max(200, label->width()));
}
} // namespace

// The view and its page both have `client` as parent, so Qt deletes them with it. Signals are
// connected after the controls have their ranges and entries, so building the page announces no
// change.
InterfacePageView::InterfacePageView(QWidget* client, std::function<bool()> connected)
    : QObject(client), mConnected(std::move(connected))
{
    mPage = new QWidget(client);
    mPage->setObjectName(QStringLiteral("interfacePage"));
    QWidget* pg = mPage;

    tabInterface = new QTabBar(pg);
    tabInterface->setObjectName(QStringLiteral("tabInterface"));
    tabInterface->setExpanding(false);
    // The order matters: the tab index is the stored interface number (0 to 2), showInterfaceFrame
    // takes it plus one, and showConnectAllowed tests for index 2.
    for (const QString& k : {QStringLiteral("GPIB"), QStringLiteral("Serial"), QStringLiteral("Simulate")}) {
        const int i = tabInterface->addTab(k);
        tabInterface->setTabData(i, k);
    }

    fraGPIB = new QGroupBox(QStringLiteral("GPIB"), pg);
    auto* gl = new QFormLayout(fraGPIB);
    numBoard = new QSpinBox(fraGPIB);
    numBoard->setObjectName(QStringLiteral("numBoard"));
    numBoard->setRange(0, 100);
    numAddress = new QSpinBox(fraGPIB);
    numAddress->setObjectName(QStringLiteral("numAddress"));
    numAddress->setRange(0, 100);
    gl->addRow(QStringLiteral("Board Number:"), numBoard);
    gl->addRow(QStringLiteral("Device Primary Address:"), numAddress);

    // This sets the serial members, so it has to come before the connections and the grid that use
    // them.
    frmConnectSettings::buildSerialGroup(pg, fraSerial, numPort, cboBaud, cboParity, cboFlow, cboEOS);

    fraSimulate = new QGroupBox(QStringLiteral("Simulate"), pg);
    auto* ml = new QGridLayout(fraSimulate);
    lblDir = new QLabel(fraSimulate);
    cmdBrowse = new QPushButton(QStringLiteral("Browse..."), fraSimulate);
    fileList = new QListWidget(fraSimulate);
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    ml->addWidget(lblDir, 0, 0);
    ml->addWidget(cmdBrowse, 0, 1);
    ml->addWidget(fileList, 1, 0, 1, 2);
    frmConnectSettings::addNoSimulationFileLabel(ml, 2, 2);
    ml->setColumnStretch(0, 1);

    ckbAutoConnect = new QCheckBox(QStringLiteral("Automatically Connect at Startup"), pg);
    ckbAutoConnect->setObjectName(QStringLiteral("ckbAutoConnect"));

    fraFile = new QGroupBox(QStringLiteral("Cache Settings To File"), pg);
    auto* fl = new QHBoxLayout(fraFile);
    lblFilePath = new QLabel(fraFile);
    lblFilePath->setObjectName(QStringLiteral("lblFilePath"));
    lblFilePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFilePath->setMinimumWidth(10);
    lblFilePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmdChange = new QPushButton(QStringLiteral("Change..."), fraFile);
    fl->addWidget(lblFilePath, 1);
    fl->addWidget(cmdChange);

    fraConnectImage = new CablePicture(pg);
    fraConnectImage->setObjectName(QStringLiteral("fraConnectImage"));
    cmdConnect = new QPushButton(QStringLiteral("Connect"), pg);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    lblStatus = new QLabel(pg);
    prgStatus = new QProgressBar(pg);
    prgStatus->setTextVisible(false);
    prgStatus->setRange(0, 100);

    // Every change on the page is stored at once.
    connect(tabInterface, &QTabBar::currentChanged, this, [this](int qtIndex) {
        // The frame follows the tab even when the page itself moved it; only the announcement
        // after it is held back by mShowing.
        showInterfaceFrame(qtIndex + 1);
        userChanged();
    });
    for (QComboBox* c : {cboBaud, cboParity, cboFlow, cboEOS})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { userChanged(); });
    for (QSpinBox* s : {numPort, numAddress, numBoard})
        connect(s, &QSpinBox::valueChanged, this, [this] { userChanged(); });
    // clicked comes from the user alone, unlike toggled, so ticking the box from stored settings
    // announces nothing.
    connect(ckbAutoConnect, &QCheckBox::clicked, this, [this] { userChanged(); });
    connect(fileList, &QListWidget::itemSelectionChanged, this, [this] { userChanged(); });
    connect(cmdBrowse, &QPushButton::clicked, this, &InterfacePageView::cmdBrowse_Click);

    // Top to bottom: the interface tabs, the frame of the selected interface
    // (the picture beside it), the start-up check box, the cache file frame,
    // and the status line with the Connect button and the progress bar.
    mGrid = new QGridLayout(pg);
    mGrid->setContentsMargins(tw(120), tw(60), tw(120), tw(60));
    mGrid->addWidget(tabInterface, 0, 0, 1, 2);
    // The three frames share this row and one shows at a time. Simulate spans both columns because
    // the cable picture is hidden beside it.
    mGrid->addWidget(fraGPIB, 1, 0);
    mGrid->addWidget(fraSerial, 1, 0);
    mGrid->addWidget(fraSimulate, 1, 0, 1, 2);
    mGrid->addWidget(fraConnectImage, 1, 1);
    mGrid->addWidget(ckbAutoConnect, 2, 0, 1, 2);
    mGrid->addWidget(fraFile, 3, 0, 1, 2);
    mGrid->addWidget(lblStatus, 4, 0);
    mGrid->addWidget(cmdConnect, 4, 1, Qt::AlignRight);
    mGrid->addWidget(prgStatus, 5, 0, 1, 2);
    mGrid->setRowStretch(1, 1);
    mGrid->setRowStretch(6, 0);
    mGrid->setColumnStretch(0, 3);
    mGrid->setColumnStretch(1, 2);
    fileList->setMinimumHeight(tw(900));
    cmdConnect->setMinimumWidth(tw(1200));
    cmdConnect->setDefault(true);
    DefaultButton::install(pg, cmdConnect);
    // The simulation folder follows the width of its frame.
    fraSimulate->installEventFilter(this);
    lblFilePath->installEventFilter(this);

    mPage->hide();
}

// Only looks on: the base class returns false, so the watched widget still gets its resize.
bool InterfacePageView::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == fraSimulate && e->type() == QEvent::Resize)
        fitFolderLabel();
    else if (watched == lblFilePath && e->type() == QEvent::Resize)
        fitFilePathLabel();
    return QObject::eventFilter(watched, e);
}

// The one gate to Changed. Without the two flags, showing a stored choice or refilling the file
// list would look like an edit by the user and be stored again.
void InterfacePageView::userChanged()
{
    if (!mShowing && !mFileListFilling)
        emit Changed();
}

// Has to run after a change to what it reads: the selected tab, the file list or the enabled state
// of the tab strip.
void InterfacePageView::showConnectAllowed()
{
    // Connect stays disabled on the Simulate page while its folder holds no
    // simulation file; the page says so.
    frmConnectSettings::showSimulationFileState(fileList, cmdConnect, tabInterface->currentIndex() == 2,
                                                tabInterface->isEnabled());
}

void InterfacePageView::showInterfaceFrame(int tabIndex)
{
    frmConnectSettings::showInterfaceGroup(tabIndex, fraGPIB, fraSerial, fraSimulate);
    fraConnectImage->setVisible(tabIndex != 3 && !mConnected());
    showConnectAllowed();
}

// Setting the index a tab bar already has emits no signal, so the frame is then shown directly;
// otherwise the currentChanged handler shows it. Going from tab 0 to index 2, for example, reaches
// showInterfaceFrame(3) through the signal. The rollback puts back the earlier value of mShowing,
// so a caller that has set it already keeps it set.
void InterfacePageView::selectInterface(int index)
{
    const QScopedValueRollback showing(mShowing, true);
    if (tabInterface->currentIndex() == index)
        showInterfaceFrame(index + 1);
    else
        tabInterface->setCurrentIndex(index);
}

// Selects selectFile if the folder holds a file of exactly that name; an empty or missing name
// leaves the list without a selection. The folder is kept in mFileListFolder as the start of the
// next browse.
void InterfacePageView::fillFileList(const QString& folder, const QString& selectFile)
{
    mFileListFilling = true;
    mFileListFolder = folder;
    fileList->setProperty("Path", folder);
    fileList->clear();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name);
    fileList->addItems(files);
    for (int i = 0; i < fileList->count(); ++i)
        if (fileList->item(i)->text() == selectFile)
            fileList->setCurrentRow(i);
    mFileListFilling = false;
    showConnectAllowed();
}

QString InterfacePageView::UpdateInterface(QString& rsrcName)
{
    // The stored choice as the connection dialog reads it; the reader's own
    // VISA session is set up from the same settings when it connects.
    VisaSession scratch;
    const QString desc = frmConnectSettings::GetVISA(scratch, rsrcName);
    frmConnectSettings* dlg = frmConnectSettings::instance();
    // The dialog serves as the source even when it is not shown: its settings are loaded first,
    // then its fields, folder and selected file are copied from it.
    dlg->LoadSettings();
    {
        // Setting the boxes fires their change signals, so they are muted here; selectInterface
        // below does its own muting.
        const QScopedValueRollback showing(mShowing, true);
        dlg->showChoiceIn(numBoard, numAddress, numPort, cboBaud, cboParity, cboFlow, cboEOS, ckbAutoConnect);
    }
    selectInterface(frmConnectSettings::storedInterface());
    const QString folder = dlg->fileList->property("Path").toString();
    const QListWidgetItem* sel = dlg->fileList->currentItem();
    // In a Qt list the current item need not be selected, so both are checked before its name is
    // taken over.
    fillFileList(folder, sel && sel->isSelected() ? sel->text() : QString());
    fitPathToLabel(folder, lblDir);
    return desc;
}

// `list` may be the page's own list or another one. The page's own starts at the folder it shows
// and goes through fillFileList, which also updates the Connect button; another list is filled
// here and starts from no folder. Cancelling leaves list and label as they were.
void InterfacePageView::UpdateBrowse(QListWidget* list, QLabel* dirLabel)
{
    const QString start = list == fileList ? mFileListFolder : QString();
    auto chosen = DialogService::instance().chooseFolder(
        QStringLiteral("Specify folder containing simulation file:"), start);
    if (!chosen || chosen->isEmpty())
        return;
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(*chosen));
    if (list == fileList) {
        fillFileList(folder, QString());
    } else {
        list->clear();
        list->addItems(QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name));
        list->setProperty("Path", folder);  // where the settings code finds the folder
    }
    // No file is chosen in the new folder until the user picks one.
    list->clearSelection();
    list->setCurrentRow(-1);
    fitPathToLabel(folder, dirLabel);
}

void InterfacePageView::cmdBrowse_Click()
{
    // Clearing and refilling the list can fire selection signals, so they are muted and the change
    // is announced once at the end.
    mFileListFilling = true;
    UpdateBrowse(fileList, lblDir);
    mFileListFilling = false;
    userChanged();
}

void InterfacePageView::showProgress(int percent)
{
    QProgressBar* bar = prgStatus;
    // The shortcut below relies on %p in the format and ends by switching the text off, so a bar
    // that already shows text must not take it.
    if (bar->isVisible() || bar->isTextVisible() || !bar->format().contains(QLatin1String("%p"))) {
        ShowProgressValue(bar, percent);
        return;
    }
    // Out of sight the bar paints nothing, yet at each new value Qt works
    // out from the style whether its picture would change, unless it shows
    // its percent as text. Its text is on for the change only: the value is
    // the same, and the window paints it when it shows.
    bar->setTextVisible(true);
    bar->setValue(percent);
    bar->setTextVisible(false);
}

void InterfacePageView::EnableInterfaceControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cmdConnect, ckbAutoConnect, cmdChange, tabInterface, cboBaud,
                                                       numPort, cboEOS, cboFlow, cboParity, numBoard, numAddress})
        w->setEnabled(enable);
    // The loop has just enabled Connect without regard to the interface, so this comes after it to
    // disable the button again on a Simulate page with no file.
    showConnectAllowed();
    lblStatus->clear();
    prgStatus->setValue(prgStatus->minimum());
}

// Going back to unconnected does not show any of the three interface frames, and the cable picture
// comes back whatever the tab. showInterfaceFrame, reached through selectInterface, then settles
// both.
void InterfacePageView::ShowConnectedLayout(bool connected)
{
    mPage->setVisible(!connected);
    for (QWidget* w : std::initializer_list<QWidget*>{cmdConnect, cmdChange, fraFile, fraConnectImage, tabInterface,
                                                       lblStatus, ckbAutoConnect, prgStatus})
        w->setVisible(!connected);
    lblStatus->clear();
    if (connected) {
        fraGPIB->hide();
        fraSerial->hide();
        fraSimulate->hide();
    }
}

void InterfacePageView::putProgressOnPage()
{
    // Nothing to do while the bar is on the page. Otherwise setParent takes it from its present
    // place and hides it, which is why showForConnect calls show() afterwards.
    if (prgStatus->parentWidget() != mPage) {
        prgStatus->setParent(mPage);
        mGrid->addWidget(prgStatus, 5, 0, 1, 2);
    }
}

// The controls are hidden one by one as well as with the page, because a child hidden explicitly
// stays hidden when its parent shows again.
void InterfacePageView::hideForSettingsFile()
{
    for (QWidget* w : std::initializer_list<QWidget*>{tabInterface, fraSerial, fraGPIB, fraSimulate, fraFile, cmdConnect,
                                                       ckbAutoConnect, lblStatus, prgStatus})
        w->hide();
    mPage->hide();
}

void InterfacePageView::showForSession(const QString& filePath)
{
    mPage->show();
    fitFolderLabel();
    showFilePath(filePath);
}

void InterfacePageView::showFilePath(const QString& path)
{
    // The tool tip must be set first, since fitting reads the path from it.
    lblFilePath->setToolTip(path);
    fitFilePathLabel();
}

void InterfacePageView::fitFilePathLabel()
{
    // The label takes the width its frame leaves it (its own text counts
    // for nothing in the layout), so a new text never resizes it.
    const int room = lblFilePath->contentsRect().width();
    // Before the first layout there may be no width to fit to; the whole path then stands until
    // the next resize shortens it.
    if (room > 0)
        showTipShortened(lblFilePath, room);
    else
        lblFilePath->setText(lblFilePath->toolTip());
}

void InterfacePageView::fitFolderLabel()
{
    if (!lblDir->toolTip().isEmpty()) {
        // Measured from the frame, because the label's own width depends on its text. A frame of
        // 500 pixels, a button of 80 and a tw(400) of 27 leave 393; a very narrow frame still
        // gives 40.
        const int labelWidth = std::max(40, fraSimulate->width() - cmdBrowse->width() - tw(400));
        showTipShortened(lblDir, labelWidth);
    }
}

// The path is asked for, made absolute and compared with the files in use; only when no check
// refuses it do the label and the stored folder change. The result uses forward slashes, while the
// label shows the platform's own.
std::optional<QString> InterfacePageView::cmdChange_Click(const QWidget* window, const QString& fileTitle,
                                                          const QString& rsrcName)
{
    const QString sec = SettingsSection();
    FileDialogRequest req;
    req.title = QStringLiteral("Cache KIV Settings To:");
    req.initialDir = GetSetting(sec, QStringLiteral("Cache File Path"), AppInfo::programFolder());
    req.fileName = fileTitle;
    req.filter = SettingsFileFilter();
    req.overwritePrompt = false;
    std::optional<FileDialogResult> r;
    try {
        r = DialogService::instance().saveFile(req);
    } catch (...) {
        // A dialog that fails counts as cancelled.
        return std::nullopt;
    }
    if (!r || r->fileName.isEmpty())
        return std::nullopt;
    const QString chosen = QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(r->fileName)).absoluteFilePath());
    const QString chosenCmp = ComparablePath(chosen);
    const QString refusal = QStringLiteral("This file \"") + QDir::toNativeSeparators(chosen) +
                            QStringLiteral("\" is currently open and cannot be written over.");

    // Any other session window, hidden engines included, that holds the
    // file as its cache or simulates on it.
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>()) {
        // The page's own window is skipped, so choosing its present cache file again is allowed.
        if (w == window)
            continue;
        const bool cache = ComparablePath(w->sessionFileName()) == chosenCmp;
        // The resource name is compared as a path only if it names a simulation, since an
        // instrument's resource name is no file.
        const bool sim = w->sessionMode() == 2 && clsKiv::IsSimulationResource(w->sessionRsrcName()) &&
                         ComparablePath(w->sessionRsrcName()) == chosenCmp;
        if (cache || sim) {
            MsgBox(refusal, vbInformation, QStringLiteral("File Open"));
            // A hidden engine cannot be brought forward, so for it the message is the only sign.
            if (WindowRegistry::frameOf(w)->isVisible())
                WindowRegistry::activate(w);
            return std::nullopt;
        }
    }
    // Nor the simulation file this window is about to open.
    if (clsKiv::IsSimulationResource(rsrcName) && ComparablePath(rsrcName) == chosenCmp) {
        MsgBox(refusal, vbInformation, QStringLiteral("File Open"));
        return std::nullopt;
    }

    showFilePath(QDir::toNativeSeparators(chosen));
    // Only the folder is kept, as the dialog's next starting place: D:/Data/a.mdb stores D:/Data.
    SaveSetting(sec, QStringLiteral("Cache File Path"), QFileInfo(chosen).absolutePath());
    return chosen;
}

void InterfacePageView::showForConnect()
{
    putProgressOnPage();
    prgStatus->setValue(prgStatus->minimum());
    prgStatus->show();
    bool ok = false;
    const int iface = GetSetting(SettingsSection(), QStringLiteral("Interface"),
                                 QString::number(frmConnectSettings::gpibAvailable() ? 0 : 2)).toInt(&ok);
    // With nothing stored the default is 0 if GPIB is available and 2 if not. A stored number out
    // of range is pulled in, so 5 becomes 2 and -1 becomes 0, and text that is no number gives 0.
    selectInterface(ok ? std::clamp(iface, 0, 2) : 0);
}
