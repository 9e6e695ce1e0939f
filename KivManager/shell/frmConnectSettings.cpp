/*
 * Keeps the choice of connection (GPIB, serial or simulation file) in the settings, lets the user
 * edit it in a dialog, and turns it into a resource name and session parameters. The settings are
 * the only link between the two halves: OK writes the controls there through SaveSettings, and
 * GetVISA reads them back without looking at the dialog. LoadSettings and GetVISA both read the
 * line values through storedLine, so the dialog shows the same corrected values that a connection
 * uses. Other windows share the static helpers, which rely on fixed object names and list
 * positions.
 */
#include "frmConnectSettings.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "GpibTransport.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "UiHelpers.h"
#include "VisaSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLibrary>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

// A QPointer turns null when the dialog is destroyed, so instance() then builds a new one instead
// of returning a dangling pointer.
QPointer<frmConnectSettings> frmConnectSettings::sInstance;

namespace {

// These texts are the storage format: after renaming one, existing values are no longer found and
// the defaults apply. storedInterface spells out "Interface" itself and has to change along with
// this key.
const QString kInterface = QStringLiteral("Interface");
const QString kBoard = QStringLiteral("Board Number");
const QString kAddress = QStringLiteral("Primary Address");
const QString kPort = QStringLiteral("COM Port");
const QString kBaud = QStringLiteral("Baud");
const QString kParity = QStringLiteral("Parity");
const QString kFlow = QStringLiteral("Flow Control");
const QString kEOS = QStringLiteral("Termination Character");
const QString kSimPath = QStringLiteral("Simulation File Path");
const QString kAutoConnect = QStringLiteral("Auto Connect");
// Dynamic property of a file list that carries its folder. setFileListFolder writes it;
// SaveSettings and cmdBrowse_Click read it, as the list items hold bare file names only.
const char* const kPathProperty = "Path";

// A stored whole number; a missing key or a text that is no whole number
// gives the default.
int storedInt(const QString& key, int def)
{
    const std::optional<double> v = KivText::parseInvariant(GetSetting(SettingsSection(), key));
    // Both conversions can refuse a value, and either refusal ends in def, so callers need no
    // error path of their own.
    if (!v)
        return def;
    const std::optional<std::int32_t> i = KivText::toInt32(*v);
    return i ? *i : def;
}

// A list position that lies in the list, else the default.
int inList(int position, int count, int def)
{
    return position >= 0 && position < count ? position : def;
}

// The line settings as stored, each brought into what its control takes:
// a number into its box's range, a list position into its list (else the
// default). The dialog shows these; a connection is made with these.
struct StoredLine {
    // These three are the numbers themselves, while the fields below index the lists of
    // fillSerialLists; baud 4, for example, means 9600.
    int board, address, port;
    int baud, parity, flow, eos; // list positions
};

// Shared by the spin boxes and the clamps in storedLine. If the two differed, a box could show
// another number than the one GetVISA connects with.
constexpr int kBoardMax = 100, kAddressMax = 100;
constexpr int kPortMin = 1, kPortMax = 255;
// Indexed by the EOS list position, so the order must match fillSerialLists and writeTerms in
// GetVISA. CR/LF reads up to LF, the last character of the pair.
constexpr int kEosTerminators[] = {13, 10, 10}; // CR, LF, CR/LF

StoredLine storedLine()
{
    // "Baud" keeps the list position plus one.
    const int baudKey = storedInt(kBaud, 6);
    // The values follow the member order of StoredLine. Numbers are clamped (port 300 becomes
    // 255), but a bad list position falls back to its default (parity 7 becomes 0, None). A stored
    // baud of 6 gives position 5, 19200; 0 or 8 also gives 5, the first by the test for a positive
    // key and the second because position 7 is past the seven entries.
    return {std::clamp(storedInt(kBoard, 0), 0, kBoardMax),
            std::clamp(storedInt(kAddress, 1), 0, kAddressMax),
            std::clamp(storedInt(kPort, 1), kPortMin, kPortMax),
            baudKey > 0 ? inList(baudKey - 1, int(frmConnectSettings::baudItems().size()), 5) : 5,
            inList(storedInt(kParity, 0), 3, 0),
            inList(storedInt(kFlow, 0), 3, 0),
            inList(storedInt(kEOS, 2), 3, 2)};
}

// Overrides set by the two force functions; an empty value means no override.
std::optional<bool> gForcedGpib;
std::optional<int> gForcedTimeout;

// A new user on a system without GPIB starts on the simulator, with the
// first demo simulation file chosen; stored settings always win.
int defaultInterface()
{
    // 0 is GPIB and 2 the simulator, the same numbers as the dialog's tab positions and the cases
    // in GetVISA.
    return frmConnectSettings::gpibAvailable() ? 0 : 2;
}

QString defaultSimulationPath()
{
    const QString folder = AppInfo::programPath(QStringLiteral("Simulate"));
    if (!frmConnectSettings::gpibAvailable()) {
        // Sorting by name without regard to case settles which file is first: A.mdb comes before
        // b.mdb. A missing or empty folder gives an empty list and falls through to the plain
        // folder path.
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files,
                                                         QDir::Name | QDir::IgnoreCase);
        if (!files.isEmpty())
            return folder + QLatin1Char('/') + files.first();
    }
    // The trailing slash marks a folder with no file chosen, the same form SaveSettings stores
    // when nothing is selected.
    return folder + QLatin1Char('/');
}

} // namespace

// Settings store positions in this list, so inserting or reordering entries changes the meaning of
// stored values. GetVISA converts the texts to numbers, which therefore must be plain digits, and
// uses the last entry as the reference rate for its timeout.
const QStringList& frmConnectSettings::baudItems()
{
    static const QStringList items{QStringLiteral("300"),  QStringLiteral("1200"),  QStringLiteral("2400"),
                                   QStringLiteral("4800"), QStringLiteral("9600"),  QStringLiteral("19200"),
                                   QStringLiteral("38400")};
    return items;
}

void frmConnectSettings::fillSerialLists(QComboBox* baud, QComboBox* parity, QComboBox* flow, QComboBox* eos)
{
    // The items are appended without clearing, so a second call on the same boxes would double
    // them. GetVISA hands the parity and flow positions to the session unchanged, and storedLine
    // accepts exactly three positions for parity, flow and EOS.
    baud->addItems(baudItems());
    parity->addItems({QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")});
    flow->addItems({QStringLiteral("None"), QStringLiteral("Xon Xoff"), QStringLiteral("Hardware (RTS/CTS)")});
    // LF and CR/LF both carry 10 as item data, so only the list position tells them apart; that is
    // why the position is what gets stored.
    eos->addItem(QStringLiteral("CR"), kEosTerminators[0]);
    eos->addItem(QStringLiteral("LF"), kEosTerminators[1]);
    eos->addItem(QStringLiteral("CR/LF"), kEosTerminators[2]);
}

// The pointers are output parameters, overwritten with new widgets that belong to box and, through
// it, to parent. The object names given here are the ones SaveSettings searches for, so a panel
// built this way can be saved without further wiring.
void frmConnectSettings::buildSerialGroup(QWidget* parent, QGroupBox*& box, QSpinBox*& port, QComboBox*& baud,
                                          QComboBox*& parity, QComboBox*& flow, QComboBox*& eos)
{
    box = new QGroupBox(QStringLiteral("Serial"), parent);
    box->setObjectName(QStringLiteral("fraSerial"));
    auto* l = new QGridLayout(box);
    // Returns the widget with its own type, so creating, naming and assigning fit in one
    // statement.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    port = named(new QSpinBox(box), "numPort");
    port->setRange(kPortMin, kPortMax);
    baud = named(new QComboBox(box), "cboBaud");
    parity = named(new QComboBox(box), "cboParity");
    flow = named(new QComboBox(box), "cboFlow");
    eos = named(new QComboBox(box), "cboEOS");
    fillSerialLists(baud, parity, flow, eos);
    const std::pair<const char*, QWidget*> rows[] = {
        {"COM Port:", port}, {"Baud:", baud}, {"Parity:", parity}, {"Flow Control:", flow}, {"EOS:", eos}};
    int row = 0;
    for (const auto& [caption, w] : rows) {
        l->addWidget(new QLabel(QString::fromLatin1(caption), box), row, 0);
        // The row advances only here, after the caption has been placed, which keeps caption and
        // control on the same line.
        l->addWidget(w, row++, 1);
    }
}

bool frmConnectSettings::showInterfaceGroup(int tabIndex, QWidget* gpib, QWidget* serial, QWidget* simulate)
{
    // Tabs count from 1 here but from 0 in showFrame. An index outside 1 to 3 leaves the
    // visibility of all three groups as it was.
    if (tabIndex < 1 || tabIndex > 3)
        return false;
    gpib->setVisible(tabIndex == 1);
    serial->setVisible(tabIndex == 2);
    simulate->setVisible(tabIndex == 3);
    return true;
}

int frmConnectSettings::storedInterface()
{
    bool ok = false;
    const int iface = GetSetting(SettingsSection(), QStringLiteral("Interface")).trimmed().toInt(&ok);
    // Empty text and text that is no whole number both leave ok false, and so take the same
    // default as a number outside 0 to 2.
    if (!ok || iface < 0 || iface > 2)
        return gpibAvailable() ? 0 : 2;
    return iface;
}

void frmConnectSettings::showChoiceIn(QSpinBox* board, QSpinBox* address, QSpinBox* port, QComboBox* baud,
                                      QComboBox* parity, QComboBox* flow, QComboBox* eos,
                                      QCheckBox* autoConnect) const
{
    // Copies what the controls show now, including edits not yet stored. The lists are matched by
    // position, so the receiving boxes must have been filled in the order of fillSerialLists. The
    // interface tab and the simulation file are not copied.
    board->setValue(numBoard->value());
    address->setValue(numAddress->value());
    port->setValue(numPort->value());
    baud->setCurrentIndex(cboBaud->currentIndex());
    parity->setCurrentIndex(cboParity->currentIndex());
    flow->setCurrentIndex(cboFlow->currentIndex());
    eos->setCurrentIndex(cboEOS->currentIndex());
    autoConnect->setChecked(ckbAutoConnect->isChecked());
}

frmConnectSettings::frmConnectSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConnectSettings"));
    setWindowTitle(QStringLiteral("Kiv Interface Connection"));
    setModal(true);

    // Names are part of the behaviour: SaveSettings finds the controls by them, and a control with
    // another name would silently not be stored.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };

    // The tab order is the stored "Interface" number: 0 GPIB, 1 serial, 2 simulate.
    tabInterface = named(new QTabBar(this), "tabInterface");
    tabInterface->addTab(QStringLiteral("GPIB"));
    tabInterface->addTab(QStringLiteral("Serial"));
    tabInterface->addTab(QStringLiteral("Simulate"));

    fraGPIB = named(new QGroupBox(QStringLiteral("GPIB"), this), "fraGPIB");
    auto* gl = new QGridLayout(fraGPIB);
    lblBoardNum = named(new QLabel(QStringLiteral("Board Number:"), fraGPIB), "lblBoardNum");
    numBoard = named(new QSpinBox(fraGPIB), "numBoard");
    numBoard->setRange(0, kBoardMax);
    lblAddress = named(new QLabel(QStringLiteral("Device Primary Address:"), fraGPIB), "lblAddress");
    numAddress = named(new QSpinBox(fraGPIB), "numAddress");
    numAddress->setRange(0, kAddressMax);
    gl->addWidget(lblBoardNum, 0, 0);
    gl->addWidget(numBoard, 0, 1);
    gl->addWidget(lblAddress, 1, 0);
    gl->addWidget(numAddress, 1, 1);

    buildSerialGroup(this, fraSerial, numPort, cboBaud, cboParity, cboFlow, cboEOS);

    fraSimulate = named(new QGroupBox(QStringLiteral("Simulate"), this), "fraSimulate");
    auto* ml = new QGridLayout(fraSimulate);
    lblDir = named(new QLabel(fraSimulate), "lblDir");
    // With a small minimum and an ignored size hint, a long folder path cannot widen the dialog;
    // the text is fitted to the label instead.
    lblDir->setMinimumWidth(10);
    lblDir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmdBrowse = named(new QPushButton(QStringLiteral("Browse..."), fraSimulate), "cmdBrowse");
    fileList = named(new QListWidget(fraSimulate), "fileList");
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    ml->addWidget(lblDir, 0, 0);
    ml->addWidget(cmdBrowse, 0, 1);
    ml->addWidget(fileList, 1, 0, 1, 2);
    addNoSimulationFileLabel(ml, 2, 2);
    ml->setColumnStretch(0, 1);

    ckbAutoConnect = named(new QCheckBox(QStringLiteral("Automatically Connect at Startup"), this), "ckbAutoConnect");
    cmdOK = named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");

    // The three groups share one column. A hidden widget takes no room in a layout, so the visible
    // group gets the space.
    auto* frames = new QVBoxLayout;
    frames->addWidget(fraGPIB);
    frames->addWidget(fraSerial);
    frames->addWidget(fraSimulate);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ckbAutoConnect);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(tabInterface);
    top->addLayout(frames, 1);
    top->addLayout(buttons);
    resize(420, 360);

    connect(cmdOK, &QPushButton::clicked, this, &frmConnectSettings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmConnectSettings::cmdCancel_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmConnectSettings::cmdBrowse_Click);
    connect(tabInterface, &QTabBar::currentChanged, this, &frmConnectSettings::tabInterface_Click);

    // Load: the stored interface's tab, then the stored settings.
    const int iface = storedInt(kInterface, defaultInterface());
    {
        // The signal is held back and showFrame called directly, because currentChanged would not
        // come at all when the stored tab is already the current one, and all three groups would
        // stay visible.
        const QSignalBlocker block(tabInterface);
        tabInterface->setCurrentIndex(inList(iface, 3, 0));
    }
    showFrame(tabInterface->currentIndex());
    // Must come after all controls exist, since it writes to them without checking for null.
    LoadSettings();
}

frmConnectSettings::~frmConnectSettings() = default;

frmConnectSettings* frmConnectSettings::instance()
{
    // Built without a parent, so no other window's destruction takes the dialog along.
    if (!sInstance)
        sInstance = new frmConnectSettings;
    return sInstance;
}

void frmConnectSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The folder was first fitted before the layout had given the label its width. It is fitted
    // again here, with the tool tip serving as the source of the path.
    showFolder(lblDir->toolTip());
}

void frmConnectSettings::showFrame(int qtIndex)
{
    // Takes positions from 0, as QTabBar reports them.
    fraGPIB->setVisible(qtIndex == 0);
    fraSerial->setVisible(qtIndex == 1);
    fraSimulate->setVisible(qtIndex == 2);
}

void frmConnectSettings::tabInterface_Click(int qtIndex)
{
    showFrame(qtIndex);
}

bool frmConnectSettings::setFileListFolder(const QString& folder, const QString& selectName)
{
    const QDir dir(folder);
    // The test for empty text is needed because QDir takes an empty path as the current directory,
    // which exists. Returning before the list is touched keeps the previous files and folder after
    // a failure.
    if (folder.isEmpty() || !dir.exists())
        return false;
    fileList->clear();
    fileList->addItems(dir.entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
    // No button is passed, so this call only shows or hides the label for an empty folder.
    showSimulationFileState(fileList, nullptr, true, true);
    fileList->setProperty(kPathProperty, dir.path());
    // Current item and selection are separate states in Qt, and SaveSettings looks at both, so
    // both are reset. If no name matches below, nothing is selected and a save stores the folder
    // alone.
    fileList->setCurrentRow(-1);
    fileList->clearSelection();
    if (!selectName.isEmpty())
        for (int i = 0; i < fileList->count(); ++i)
            if (fileList->item(i)->text() == selectName) {   // letter case counts
                fileList->setCurrentRow(i);
                break;
            }
    return true;
}

namespace {
// Links the label's creation to the lookup in showSimulationFileState.
const char* const kNoFileLabel = "lblNoSimulationFile";
}

QLabel* frmConnectSettings::addNoSimulationFileLabel(QGridLayout* grid, int row, int columnSpan)
{
    auto* label = new QLabel(QStringLiteral("This folder holds no simulation file (*.mdb)."));
    label->setObjectName(QString::fromLatin1(kNoFileLabel));
    label->setWordWrap(true);
    // The label is created without a parent and becomes a child of the page through the grid;
    // findChild can reach it only then.
    grid->addWidget(label, row, 0, 1, columnSpan);
    label->hide();
    return label;
}

bool frmConnectSettings::showSimulationFileState(const QListWidget* list, QPushButton* connectButton, bool simulate,
                                                 bool enabled)
{
    const bool empty = list->count() == 0;
    // The label is searched for below the list's direct parent, so both must sit on the same page.
    // A page without the label is skipped.
    if (QWidget* page = list->parentWidget())
        if (auto* label = page->findChild<QLabel*>(QString::fromLatin1(kNoFileLabel)))
            label->setVisible(empty);
    // The label depends on the list alone, the button also on the page: with an empty list and
    // GPIB chosen, Connect stays available. The result leaves `enabled` out, so it can be true
    // while the button is disabled.
    const bool blocked = simulate && empty;
    if (connectButton) {
        connectButton->setEnabled(enabled && !blocked);
        connectButton->setToolTip(blocked ? QStringLiteral("Connect needs a simulation file (*.mdb) in the "
                                                           "folder of the Simulate page.")
                                          : QString());
    }
    return !blocked;
}

void frmConnectSettings::showFolder(const QString& folder)
{
    FitPathToLabel(folder, QFontMetrics(lblDir->font()), lblDir);
}

void frmConnectSettings::LoadSettings()
{
    // Fills the controls only; the interface tab keeps its current position.
    const StoredLine line = storedLine();
    numBoard->setValue(line.board);
    numAddress->setValue(line.address);
    numPort->setValue(line.port);
    cboBaud->setCurrentIndex(line.baud);
    cboParity->setCurrentIndex(line.parity);
    cboFlow->setCurrentIndex(line.flow);
    cboEOS->setCurrentIndex(line.eos);
    // Any whole number other than 0 counts as on.
    ckbAutoConnect->setChecked(storedInt(kAutoConnect, 0) != 0);

    QString folder, name;
    SplitPath(GetSetting(SettingsSection(), kSimPath, defaultSimulationPath()), folder, name);
    showFolder(folder);
    if (!setFileListFolder(folder, name)) {
        // A folder that cannot be shown: the program folder instead; the
        // label still shows the stored folder.
        setFileListFolder(AppInfo::programFolder());
    }
}

void frmConnectSettings::SaveSettings(QWidget* window)
{
    if (!window)
        return;
    const QString section = SettingsSection();
    // The first argument is a null pointer that only carries the wanted type. The window itself is
    // tested first because findChild looks only at descendants; a matching name with the wrong
    // type gives null, and the key is left alone.
    auto find = [window](auto* typeTag, const char* name) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        if (window->objectName() == QLatin1String(name))
            return qobject_cast<T*>(window);
        return window->findChild<T*>(QString::fromLatin1(name));
    };
    if (auto* tab = find(static_cast<QTabBar*>(nullptr), "tabInterface"))
        SaveSetting(section, kInterface, QString::number(tab->currentIndex()));
    if (auto* n = find(static_cast<QSpinBox*>(nullptr), "numBoard"))
        SaveSetting(section, kBoard, QString::number(n->value()));
    if (auto* n = find(static_cast<QSpinBox*>(nullptr), "numAddress"))
        SaveSetting(section, kAddress, QString::number(n->value()));
    if (auto* n = find(static_cast<QSpinBox*>(nullptr), "numPort"))
        SaveSetting(section, kPort, QString::number(n->value()));
    if (auto* c = find(static_cast<QComboBox*>(nullptr), "cboBaud"))
        SaveSetting(section, kBaud, QString::number(c->currentIndex() + 1));
    if (auto* c = find(static_cast<QComboBox*>(nullptr), "cboParity"))
        SaveSetting(section, kParity, QString::number(c->currentIndex()));
    if (auto* c = find(static_cast<QComboBox*>(nullptr), "cboFlow"))
        SaveSetting(section, kFlow, QString::number(c->currentIndex()));
    if (auto* c = find(static_cast<QComboBox*>(nullptr), "cboEOS"))
        SaveSetting(section, kEOS, QString::number(c->currentIndex()));
    if (auto* list = find(static_cast<QListWidget*>(nullptr), "fileList")) {
        // The folder comes from the property, as the label's text may be fitted to its width. A
        // list that was never given a folder stores the Simulate folder.
        QString folder = list->property(kPathProperty).toString();
        if (folder.isEmpty())
            folder = AppInfo::programPath(QStringLiteral("Simulate"));
        const QListWidgetItem* item = list->currentItem();
        // A current item can be unselected, so both are required. Without a name the stored path
        // ends in the slash.
        const QString name = item && item->isSelected() ? item->text() : QString();
        SaveSetting(section, kSimPath, folder + QLatin1Char('/') + name);
    }
    if (auto* c = find(static_cast<QCheckBox*>(nullptr), "ckbAutoConnect"))
        SaveSetting(section, kAutoConnect, c->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmConnectSettings::cmdOK_Click()
{
    // Stored before accept(), so code that reacts to the dialog's acceptance already reads the new
    // settings.
    SaveSettings(this);
    accept();
}

void frmConnectSettings::cmdCancel_Click()
{
    // Nothing is written, so the next GetVISA uses the settings as they were.
    reject();
}

void frmConnectSettings::cmdBrowse_Click()
{
    const QString chosen = BrowseForFolder(fileList->property(kPathProperty).toString(),
                                           QStringLiteral("Specify folder containing simulation file:"));
    // The label changes only after the list has taken the folder, so the two stay in step. No name
    // is passed, so the new folder starts without a selected file.
    if (!chosen.isEmpty() && setFileListFolder(chosen))
        showFolder(QDir(chosen).path());
}

QString frmConnectSettings::GetVISA(VisaSession& visa, QString& resource)
{
    // Straight from the stored settings: the dialog (open or not) is left
    // as it is, and no folder is listed for a connection.
    const StoredLine line = storedLine();
    // Indexing needs no check here because storedLine yields only positions inside the list.
    const QString baudText = baudItems()[line.baud];
    const int baud = baudText.toInt();
    visa.Asrl().BaudRate = baud;
    visa.Asrl().Parity = line.parity;
    visa.Asrl().FlowControl = line.flow;
    // Set before the switch because the serial case adds to Timeout(); without this fresh start,
    // repeated calls on one session would keep adding.
    visa.setTimeout(25000);
    // Only the serial case sets a write terminator, so one left from an earlier serial setup of
    // the same session has to be removed.
    visa.RdWrt().WriteTermination.clear();

    QString description;
    // A stored number outside 0 to 2 reaches the default case, which gives an empty description.
    switch (storedInt(kInterface, defaultInterface())) {
    case 0:
        resource = QStringLiteral("GPIB%1::%2").arg(line.board).arg(line.address);
        description = QStringLiteral("GPIB Board %1, Primary Address %2").arg(line.board).arg(line.address);
        visa.RdWrt().TerminationCharacter = 10;
        break;
    case 1: {
        resource = QStringLiteral("ASRL%1::INSTR").arg(line.port);
        description = QStringLiteral("Serial COM%1, %2 Baud").arg(line.port).arg(baudText);
        visa.RdWrt().TerminationCharacter = kEosTerminators[line.eos];
        static const char* const writeTerms[] = {"\r", "\n", "\r\n"};
        visa.RdWrt().WriteTermination = QByteArray(writeTerms[line.eos]);
        // Slow lines get longer: 1000 x (38400 / (4 x baud)) ms more.
        const double lastBaud = baudItems().last().toDouble();
        // At 9600 baud this adds 1000 x 38400 / 38400 = 1000 ms, for 26000 in all; at 300 baud it
        // adds 32000, for 57000. The test keeps a list text that is no number, which converts to
        // 0, from causing a division by zero.
        if (baud > 0)
            visa.setTimeout(visa.Timeout() + static_cast<int>(KivText::roundHalfEven(1000.0 * (lastBaud / (4.0 * baud)))));
        break;
    }
    case 2: {
        // For the simulator the resource is the file path itself; the split serves only to get the
        // name for the description.
        resource = GetSetting(SettingsSection(), kSimPath, defaultSimulationPath());
        QString folder, name;
        SplitPath(resource, folder, name);
        description = QStringLiteral("Simulate: ") + (name.isEmpty() ? QStringLiteral("File not specified") : name);
        break;
    }
    default:
        break;   // resource stays as the caller passed it
    }
    visa.RdWrt().DefaultBufferSize = 8192;
    visa.Asrl().StopBits = 20;
    // Applied last, so it replaces the whole sum, including the extra time for slow lines.
    if (gForcedTimeout)
        visa.setTimeout(*gForcedTimeout);
    return description;
}

bool frmConnectSettings::gpibAvailable()
{
    // Tested before the probe, so a forced answer loads no library and can be changed or withdrawn
    // at any time.
    if (gForcedGpib)
        return *gForcedGpib;
    // Runs once per process: a library installed later is noticed only after a restart. Only
    // loading is tried, so true says nothing about a board or device being connected.
    static const bool present = [] {
        QLibrary lib(GpibTransport::libraryName());
        if (!lib.load())
            return false;
        lib.unload();
        return true;
    }();
    return present;
}

void frmConnectSettings::forceGpibAvailable(std::optional<bool> available)
{
    // An empty value returns to the probe's result.
    gForcedGpib = available;
}

void frmConnectSettings::forceTimeout(std::optional<int> ms)
{
    // Takes effect at the next GetVISA call; sessions already set up keep their timeout.
    gForcedTimeout = ms;
}
