#include "frmWaves.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "PluginHost.h"
#include "ProgramCrc.h"
#include "ProgramValues.h"
#include "Twips.h"
#include "UiHelpers.h"
#include "WaveformPreview.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSaveFile>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

enum Column { ColWave = 0, ColTitle, ColCrc, ColMaxVrms, ColDc, ColComments, ColPicture, ColCount };

// Built-in file type codes of the file dialogs.
constexpr int kDataFile = -1;
constexpr int kLibraryFile = -2;

QTableWidgetItem* textItem(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(align);
    return item;
}

QList<float> toList(const std::vector<float>& v) { return QList<float>(v.begin(), v.end()); }
std::vector<float> toVector(const QList<float>& v) { return std::vector<float>(v.begin(), v.end()); }

qint16 crcOf(const std::vector<float>& s) { return CalcWaveformCRC(std::span<const float>(s.data(), s.size())); }

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Import"), f.errorString());
    return f.readAll();
}

void writeWhole(const QString& path, const QByteArray& text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"), f.errorString());
}

} // namespace

frmWaves::frmWaves(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWaves"));
    setWindowTitle(QStringLiteral("Waveforms"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildTable();
    layout->addWidget(tblWave, 1);

    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actImport = toolBar->addAction(QStringLiteral("Import"), this, [this] { ImportWaveform(); });
    actImport->setObjectName(QStringLiteral("IMPORT"));
    actExport = toolBar->addAction(QStringLiteral("Export"), this, [this] { ExportWaveform(); });
    actExport->setObjectName(QStringLiteral("EXPORT"));
    actRevert = toolBar->addAction(QStringLiteral("Revert"), this, [this] { revertCurrent(); });
    actRevert->setObjectName(QStringLiteral("REVERT"));
    actSave = toolBar->addAction(QStringLiteral("Save"), this, [this] { saveCurrent(); });
    actSave->setObjectName(QStringLiteral("SAVE"));
    actRevert->setEnabled(false);
    actSave->setEnabled(false);
    layout->addWidget(toolBar);

    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    staStatus->addPanel(QStringLiteral("PROG"), QStringLiteral("Program Executing"), QStringLiteral("MANUAL MODE"),
                        Twips::toPixels(2400));
    staStatus->addPanel(QStringLiteral("STATUS"));
    auto* progress = new QProgressBar(staStatus);
    progress->setObjectName(QStringLiteral("prgStatus"));
    progress->setTextVisible(false);
    progress->hide();
    layout->addWidget(staStatus);

    buildMenus();
    resize(Twips::toPixels(8520), Twips::toPixels(7095));
    // One of the program's open windows (the Window lists name it while it shows).
    WindowRegistry::add(this);
}

frmWaves::~frmWaves()
{
    WindowRegistry::remove(this);
}

void frmWaves::buildTable()
{
    tblWave = new QTableWidget(0, ColCount, this);
    tblWave->setObjectName(QStringLiteral("tblWave"));
    tblWave->setHorizontalHeaderLabels({QStringLiteral("Waveform"), QStringLiteral("Title"), QStringLiteral("CRC"),
                                        QStringLiteral("Max Vrms"), QStringLiteral("DC Offset %"),
                                        QStringLiteral("Comments"), QString()});
    QFont bold = tblWave->horizontalHeader()->font();
    bold.setBold(true);
    tblWave->horizontalHeader()->setFont(bold);
    // The columns' widths, at least as wide as their bold headings; the
    // first holds the number and the thumbnail side by side.
    const int widths[] = {1100, 1400, 800, 975, 1145, 1400};
    const QFontMetrics heading(bold);
    for (int c = 0; c < ColPicture; ++c) {
        const QString text = tblWave->horizontalHeaderItem(c)->text();
        tblWave->setColumnWidth(c, std::max(Twips::toPixels(widths[c]), heading.horizontalAdvance(text) + 16));
    }
    tblWave->setColumnWidth(ColWave, std::max(tblWave->columnWidth(ColWave),
                                              48 + tblWave->fontMetrics().horizontalAdvance(QStringLiteral("  999")) + 24));
    tblWave->setColumnHidden(ColPicture, true);
    tblWave->horizontalHeader()->setStretchLastSection(true);
    tblWave->verticalHeader()->hide();
    tblWave->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tblWave->verticalHeader()->setDefaultSectionSize(std::max(Twips::toPixels(575), 34));
    tblWave->setIconSize(QSize(48, 32));
    tblWave->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblWave->setSelectionMode(QAbstractItemView::SingleSelection);
    tblWave->setSelectionBehavior(QAbstractItemView::SelectItems);
    tblWave->setTabKeyNavigation(false);
    tblWave->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(tblWave, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
        if (mRowGuard || row == oldRow)
            return;
        const int newRow = row + 1, leaving = oldRow + 1;
        if (leaving >= 1 && mWaveDirty && !askToLeaveRow(leaving)) {
            // Cancel: stay on the changed row.
            mRowGuard = true;
            tblWave->setCurrentCell(oldRow, tblWave->currentColumn());
            mRowGuard = false;
            return;
        }
        mPrevRow = leaving;
        if (mPrevRow > 0)
            ShowRowPicture(mPrevRow, false);
        if (newRow >= 1) {
            ShowRowPicture(newRow, true);
            if (newRow != mLoadedRow && !mWaveDirty)
                LoadWaveformIntoEditor(newRow);
        }
    });
    connect(tblWave, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        FilePopup->exec(tblWave->viewport()->mapToGlobal(pos));
    });
    // The keyboard opens the same menu at the current cell.
    auto* menuKey = new QAction(tblWave);
    menuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    menuKey->setShortcutContext(Qt::WidgetShortcut);
    tblWave->addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QRect cell = tblWave->visualRect(tblWave->currentIndex());
        FilePopup->exec(tblWave->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0)));
    });
}

void frmWaves::buildMenus()
{
    FilePopup = new QMenu(this);
    FilePopup->setObjectName(QStringLiteral("FilePopup"));
    QAction* a = FilePopup->addAction(QStringLiteral("Import..."), this, [this] { ImportWaveform(); });
    a->setData(24608);
    a = FilePopup->addAction(QStringLiteral("Export..."), this, [this] { ExportWaveform(); });
    a->setData(24609);
    // Printing a waveform is not there yet: the item shows but does nothing.
    a = FilePopup->addAction(QStringLiteral("Print..."));
    a->setData(24610);
    a->setEnabled(false);

    mnuFile = new QMenu(QStringLiteral("&File"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addAction(QStringLiteral("&Import..."), this, [this] { ImportWaveform(); })
        ->setObjectName(QStringLiteral("mnuFileImport"));
    mnuFile->addAction(QStringLiteral("&Export..."), this, [this] { ExportWaveform(); })
        ->setObjectName(QStringLiteral("mnuFileExport"));
    QAction* print = mnuFile->addAction(QStringLiteral("&Print..."));
    print->setObjectName(QStringLiteral("mnuFilePrint"));
    print->setEnabled(false);
    mnuFile->addSeparator();
    mnuFile->addAction(QStringLiteral("E&xit"), this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileExit_Click();
    });

    // The open windows, and the main window's help.
    mnuWindow = new QMenu(QStringLiteral("&Window"), this);
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    mnuWindowView = new WindowListMenu(mnuWindow);
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] { RefreshWindowList(*mnuWindowView, this); });
    mnuHelp = new QMenu(QStringLiteral("&Help"), this);
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuHelp->addAction(QStringLiteral("Help Topics"), this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuHelpTopics_Click();
    });
    mnuHelp->addSeparator();
    mnuHelp->addAction(QStringLiteral("About"), this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuHelpAbout_Click();
    });
}

QList<QMenu*> frmWaves::childMenus() const
{
    return {mnuFile, mnuWindow, mnuHelp};
}

// ---- binding and rows ------------------------------------------------------

void frmWaves::InitWaves(WaveformOwner* owner, int maxWaveforms, int mode)
{
    setWaveDirty(false);
    mOwner = owner;
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    const int before = mTable.rowCount();
    mTable.InitWaves(maxWaveforms, mode);
    mPlainPictures.resize(size_t(mTable.rowCount()));
    {
        const QSignalBlocker block(tblWave);
        tblWave->setRowCount(mTable.rowCount());
        for (int n = 1; n <= mTable.rowCount(); ++n)
            showRow(n);
    }
    if (before == 0 && mTable.rowCount() > 0 && tblWave->currentRow() < 0)
        mPrevRow = 0;
    mSequenceOwner = windowTitle().contains(QStringLiteral("Sequence"), Qt::CaseInsensitive);
}

void frmWaves::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    const WaveformValues v = mTable.valuesOfRecord(db, rs, n);
    try {
        ReadWaveInfo(n, v);
    } catch (const KivError&) {
        // The row fill stops at its failing step; the owner hears of the row all the same.
    }
    emit WaveformUpdated(n, v.title, v.source, v.date, v.comments, v.crc, v.preview, v.samples);
}

void frmWaves::ReadWaveInfo(int n, const WaveformValues& values)
{
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    tblWave->setUpdatesEnabled(false);
    const bool isNew = mTable.ReadWaveInfo(n, values);
    const WaveformRow& r = mTable.row(n);
    if (isNew && mTable.fullFill()) {
        SetRowPreview(n);
        if (mOwner) {
            QImage picture = mPlainPictures[size_t(n - 1)];
            if (!picture.isNull()) {
                picture = picture.convertToFormat(QImage::Format_RGB32);
                QPainter p(&picture);
                DrawWaveNumberLabel(p, n);
            }
            mOwner->waveformListItem(n, values.title, values.crc, picture);
            const int form = mTable.situation().form;
            if (mSequenceOwner && (form == 1 || form == 2))
                mOwner->sequenceWaveformText(n, QString::number(n) + QStringLiteral(" - ") + values.title);
        }
    }
    if (mTable.fullFill()) {
        std::vector<int> rows;
        for (int m = 1; m <= mTable.rowCount(); ++m)
            if (mTable.row(m).crcText == r.crcText)
                rows.push_back(m);
        carryTitles(rows);
    }
    showRow(n);
    if (mTable.fullFill() && tblWave->currentRow() + 1 == n)
        LoadWaveformIntoEditor(n);
    tblWave->setUpdatesEnabled(true);
}

void frmWaves::carryTitles(const std::vector<int>& rows)
{
    for (int m : rows) {
        showRow(m);
        if (mOwner)
            mOwner->waveformTitle(m, mTable.row(m).title);
    }
}

void frmWaves::UpdateWaveformDB(Database& db, int n, const WaveformDb::Description& d,
                                const std::vector<float>& samples)
{
    setWaveDirty(false);
    std::optional<Recordset> rs = UpdateWaveformRecord(db, d, samples);
    if (!rs)
        throw KivError(KivErr::BadData, QStringLiteral("Waveforms"),
                       QStringLiteral("Waveform #%1 could not be stored.").arg(n));
    ReadWaveInfoDB(db, *rs, n);
}

QByteArray frmWaves::CreatePreview(const std::vector<float>& samples)
{
    return ::CreatePreview(std::span<const float>(samples.data(), samples.size()));
}

void frmWaves::showRow(int n)
{
    const WaveformRow& r = mTable.row(n);
    const int i = n - 1;
    auto* wave = textItem(r.numberText(n));
    tblWave->setItem(i, ColWave, wave);
    tblWave->setItem(i, ColTitle, textItem(r.title));
    tblWave->setItem(i, ColCrc, textItem(r.crcText, Qt::AlignCenter));
    tblWave->setItem(i, ColMaxVrms, textItem(r.maxVrms, Qt::AlignRight | Qt::AlignVCenter));
    auto* dc = textItem(r.samples.empty() ? QString() : r.dcOffsetText(), Qt::AlignRight | Qt::AlignVCenter);
    if (!r.samples.empty() && r.dcWarning()) {
        dc->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        dc->setToolTip(QStringLiteral("The DC offset is larger than 1 %."));
    }
    tblWave->setItem(i, ColDc, dc);
    tblWave->setItem(i, ColComments, textItem(r.comments));
    if (mTable.fullFill())
        ShowRowPicture(n, tblWave->currentRow() == i);
}

void frmWaves::SetRowPreview(int n)
{
    QImage img;
    const QByteArray& bytes = mTable.row(n).preview;
    if (!bytes.isEmpty())
        img.loadFromData(bytes, "BMP");
    mPlainPictures[size_t(n - 1)] = img;
}

void frmWaves::ShowRowPicture(int n, bool isCurrent)
{
    QTableWidgetItem* item = tblWave->item(n - 1, ColWave);
    if (!item || n < 1 || n > int(mPlainPictures.size()))
        return;
    const QImage& plain = mPlainPictures[size_t(n - 1)];
    if (plain.isNull()) {
        item->setIcon(QIcon());
        return;
    }
    if (!isCurrent) {
        item->setIcon(QIcon(QPixmap::fromImage(plain)));
        return;
    }
    // The current row's curve on the selection colour.
    QImage target(plain.size(), QImage::Format_RGB32);
    target.fill(tblWave->palette().color(QPalette::Highlight));
    QPainter p(&target);
    DrawTransparentBitmap(p, plain, 0, 0, plain.width(), plain.height(), Qt::white);
    p.end();
    item->setIcon(QIcon(QPixmap::fromImage(target)));
}

void frmWaves::setWaveDirty(bool dirty)
{
    if (dirty && mWaveDirty)
        return;
    actRevert->setEnabled(dirty);
    actSave->setEnabled(dirty);
    mWaveDirty = dirty;
    UpdateGraphTitle();
}

void frmWaves::UpdateGraphTitle()
{
    const int r = currentWaveform();
    if (r < 1)
        return;
    QString title = QStringLiteral("Waveform #%1 - %2").arg(r).arg(mTable.row(r).title);
    if (mWaveDirty)
        title += QLatin1Char('*');
    tblWave->setAccessibleDescription(title);
}

void frmWaves::LoadWaveformIntoEditor(int n)
{
    const WaveformRow& r = mTable.row(n);
    mLoadedRow = n;
    mCrc = qint16(r.crcText.toInt());
    mTitle = r.title;
    mComments = r.comments;
    mSource = r.source;
    mDateTime = r.date;
    mPreview = r.preview;
    mSamples = r.samples;
    mAppliedSamples = mSamples;
    setWaveDirty(false);
}

void frmWaves::CalcMaxVrmsAll()
{
    if (mOwner)
        mTable.setSituation(mOwner->waveformSituation());
    mTable.CalcMaxVrmsAll();
    for (int n = 1; n <= mTable.rowCount(); ++n)
        if (QTableWidgetItem* item = tblWave->item(n - 1, ColMaxVrms))
            item->setText(mTable.row(n).maxVrms);
}

void frmWaves::clearRowCrc(int n)
{
    mTable.clearCrcText(n);
    if (QTableWidgetItem* item = tblWave->item(n - 1, ColCrc))
        item->setText(QString());
}

int frmWaves::currentWaveform() const
{
    return tblWave->currentRow() + 1;
}

void frmWaves::selectWaveform(int n)
{
    if (n >= 1 && n <= mTable.rowCount())
        tblWave->setCurrentCell(n - 1, ColWave);
}

// ---- saving, reverting, leaving a row -----------------------------------

bool frmWaves::askToLeaveRow(int row)
{
    const int answer = MsgBox(QStringLiteral("Save changes to Waveform #%1?").arg(row), vbYesNoCancel | vbQuestion,
                              QStringLiteral("Save Changes"));
    if (answer == vbCancel)
        return false;
    if (answer == vbYes)
        saveCurrent();
    else
        revertCurrent();
    return true;
}

void frmWaves::saveCurrent()
{
    const int r = mLoadedRow;
    if (r < 1)
        return;
    if (mOwner && mOwner->CheckWaveRms(r, mSamples, QStringLiteral("save")))
        return;
    mTable.setWaveform(r, mSamples, CreatePreview(mSamples));
    emit WaveformSaved(r);
    setWaveDirty(false);
}

void frmWaves::revertCurrent()
{
    const int r = mLoadedRow;
    if (r < 1)
        return;
    mSamples = mTable.row(r).samples;
    mAppliedSamples = mSamples;
    showRow(r);
    setWaveDirty(false);
}

void frmWaves::Form_QueryUnload(bool* cancel, int unloadMode)
{
    if (unloadMode < 1 && mWaveDirty && mLoadedRow >= 1 && !askToLeaveRow(mLoadedRow) && cancel)
        *cancel = true;
}

void frmWaves::setVisible(bool visible)
{
    if (visible && !mAdopting && frmMDI::instance() && !qobject_cast<QMdiSubWindow*>(parentWidget())) {
        mAdopting = true;
        WindowRegistry::showAsChild(this);
        mAdopting = false;
        return;
    }
    QWidget::setVisible(visible);
}

void frmWaves::closeEvent(QCloseEvent* event)
{
    // The close box hides the window; its owner ends it.
    event->ignore();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->hide();
    hide();
}

void frmWaves::Activate()
{
    WindowRegistry::showAsChild(this);
}

void frmWaves::HideWaves()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->hide();
    hide();
    mTable.InitWaves(mTable.rowCount(), 0);
    mLoadedRow = 0;
}

void frmWaves::Form_Activate()
{
    mActive = true;
    RefreshWindowList(*mnuWindowView, this);
    frmMDI* main = frmMDI::instance();
    if (!main)
        return;
    ToolbarSet set;
    set.newState = 2;
    set.openState = 0;
    set.openTip = QStringLiteral("Import");
    set.saveState = 0;
    set.saveTip = QStringLiteral("Export");
    set.saveAsState = 2;
    set.revertState = 2;
    set.printState = 1;
    set.printTip.clear();
    main->FormActivate(true, 10, set);
}

void frmWaves::Form_Deactivate()
{
    mActive = false;
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        main->FormActivate(false, 10, set);
    }
}

// ---- files -----------------------------------------------------------------

QString frmWaves::waveformFolder() const
{
    return GetSetting(SettingsSection(), QStringLiteral("Waveform Path"), AppInfo::programPath(QStringLiteral("Waveforms")));
}

void frmWaves::ImportWaveform()
{
    const int r = std::max(1, currentWaveform());
    PluginHost::FileTypes types(this);
    FileDialogRequest req;
    if (r == 1) {
        req.title = QStringLiteral("Import Waveform Library from:");
        types.addBuiltIn(QStringLiteral("Waveform Library (*.wfl)|*.wfl"), kLibraryFile);
    } else {
        req.title = QStringLiteral("Import Waveform #%1 or Waveform Library from:").arg(r);
        types.addBuiltIn(QStringLiteral("Waveform Data (*.wfd)|*.wfd"), kDataFile);
        types.addBuiltIn(QStringLiteral("Waveform Library (*.wfl)|*.wfl"), kLibraryFile);
        types.addPluginFolder(PluginHost::pluginFolder(), 1);
    }
    QStringList filter;
    for (const PluginHost::Filter& f : types.filters())
        filter << f.filterText;
    req.filter = filter.join(QLatin1Char('|'));
    req.initialDir = waveformFolder();
    const std::optional<FileDialogResult> chosen = DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    SaveSetting(SettingsSection(), QStringLiteral("Waveform Path"),
                QDir::toNativeSeparators(QFileInfo(chosen->fileName).absolutePath()));
    const PluginHost::Filter* type = types.byNumber(chosen->filterIndex);
    if (!type)
        return;
    try {
        importFile(chosen->fileName, type->fileIndex < 0 ? type->fileIndex : 0, type->fileIndex,
                   types.pluginOf(chosen->filterIndex));
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to Import \"%1\". Make sure this file is not currently in use or is the right "
                              "format.\n%2")
                   .arg(QFileInfo(chosen->fileName).fileName(), e.description()),
               vbCritical, QStringLiteral("Error"));
    }
}

void frmWaves::importFile(const QString& path, int code, int fileIndex, WaveformPlugin* plugin)
{
    const int r = std::max(1, currentWaveform());
    const QFileInfo info(path);
    if (code == kDataFile) {
        const WaveformFile::Record w = WaveformFile::readDataFile(readWhole(path), info.fileName(), info.lastModified());
        emit WaveformImported(r, w.title, w.source, w.date, w.comments, toVector(w.samples));
        return;
    }
    if (code == kLibraryFile) {
        const QList<WaveformFile::Record> columns =
            WaveformFile::readLibraryFile(readWhole(path), info.fileName(), info.lastModified());
        for (int k = 0; k < columns.size() && k + 1 <= mTable.rowCount(); ++k) {
            const WaveformFile::Record& w = columns[k];
            const std::vector<float> samples = toVector(w.samples);
            if (k == 0) {
                // Waveform 1 cannot change; only its texts follow when the file holds the same waveform.
                const qint16 crc = crcOf(samples);
                if (mTable.row(1).crcText != QString::number(crc))
                    continue;
                const QByteArray preview = mTable.row(1).preview;
                ReadWaveInfo(1, {w.title, w.source, w.date, w.comments, crc, preview, samples});
                emit WaveformUpdated(1, w.title, w.source, w.date, w.comments, crc, preview, samples);
                continue;
            }
            selectWaveform(k + 1);
            emit WaveformImported(k + 1, w.title, w.source, w.date, w.comments, samples);
        }
        return;
    }
    if (!plugin)
        return;
    const std::optional<WaveformFile::Record> w = PluginHost::importWave(*plugin, path, fileIndex);
    if (!w)
        return;
    emit WaveformImported(r, w->title, w->source, w->date, w->comments, toVector(w->samples));
}

void frmWaves::ExportWaveform()
{
    const int r = std::max(1, currentWaveform());
    PluginHost::FileTypes types(this);
    types.addBuiltIn(QStringLiteral("Waveform Data (*.wfd)|*.wfd"), kDataFile);
    types.addBuiltIn(QStringLiteral("Waveform Library (*.wfl)|*.wfl"), kLibraryFile);
    types.addPluginFolder(PluginHost::pluginFolder(), 1);
    QStringList filter;
    for (const PluginHost::Filter& f : types.filters())
        filter << f.filterText;
    FileDialogRequest req;
    req.title = QStringLiteral("Export Waveform #%1 or Waveform Library to:").arg(r);
    req.filter = filter.join(QLatin1Char('|'));
    req.initialDir = waveformFolder();
    const std::optional<FileDialogResult> chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    SaveSetting(SettingsSection(), QStringLiteral("Waveform Path"),
                QDir::toNativeSeparators(QFileInfo(chosen->fileName).absolutePath()));
    const PluginHost::Filter* type = types.byNumber(chosen->filterIndex);
    if (!type)
        return;
    try {
        exportFile(chosen->fileName, type->fileIndex < 0 ? type->fileIndex : 0, type->fileIndex,
                   types.pluginOf(chosen->filterIndex));
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to Export \"%1\". Make sure this file is not currently in use.\n%2")
                   .arg(QFileInfo(chosen->fileName).fileName(), e.description()),
               vbCritical, QStringLiteral("Error"));
    }
}

void frmWaves::exportFile(const QString& path, int code, int fileIndex, WaveformPlugin* plugin)
{
    const int r = std::max(1, currentWaveform());
    if (r > mTable.rowCount())
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"), QStringLiteral("There is no waveform to export."));
    const WaveformRow& row = mTable.row(r);
    // The samples being edited, unsaved changes included.
    std::vector<float> current = (mLoadedRow == r && !mSamples.empty()) ? mSamples : row.samples;
    current.resize(WaveformDb::kSamples, 0.0f);
    const WaveformFile::Record record{toList(current), row.title, row.comments, row.source, row.date};
    if (code == kDataFile) {
        writeWhole(path, WaveformFile::dataFileText(record));
        return;
    }
    if (code == kLibraryFile) {
        QList<WaveformFile::Record> all;
        for (int n = 1; n <= mTable.rowCount(); ++n) {
            const WaveformRow& w = mTable.row(n);
            std::vector<float> s = w.samples;
            s.resize(WaveformDb::kSamples, 0.0f);
            all.append({toList(s), w.title, w.comments, w.source, w.date});
        }
        writeWhole(path, WaveformFile::libraryFileText(all));
        return;
    }
    if (plugin)
        PluginHost::exportWave(*plugin, path, fileIndex, record);
}
