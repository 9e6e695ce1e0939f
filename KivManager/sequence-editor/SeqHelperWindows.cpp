#include "SeqHelperWindows.h"

#include "Durations.h"
#include "KivError.h"
#include "ProgramCrc.h"
#include "KeyedStatusBar.h"
#include "NumberText.h"
#include "Twips.h"
#include "WindowRegistry.h"

#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QTableWidget* readOnlyTable(QWidget* parent, const QStringList& headings)
{
    auto* t = new QTableWidget(0, int(headings.size()), parent);
    t->setHorizontalHeaderLabels(headings);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    return t;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    return item;
}

constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// Hides a window and its MDI frame.
void hideWithFrame(QWidget* w)
{
    if (!w)
        return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        frame->hide();
    w->hide();
}

} // namespace

// ---- waveform window ----------------------------------------------------------------------

SeqWavesWindow::SeqWavesWindow()
{
    window();
}

SeqWavesWindow::~SeqWavesWindow()
{
    delete mView.data();
}

frmWaves* SeqWavesWindow::window()
{
    if (!mView) {
        mView = new frmWaves;
        mView->setWindowTitle(mCaption.isEmpty() ? QStringLiteral("Output Sequence Waveforms") : mCaption);
        connectEvents();
    }
    return mView;
}

void SeqWavesWindow::connectEvents()
{
    QObject::connect(mView.data(), &frmWaves::WaveformImported, mView.data(),
                     [this](int n, const QString& title, const QString& source, const QDateTime& date,
                            const QString& comments, const std::vector<float>& data) {
                         SeqWaveRow row;
                         row.title = title;
                         row.source = source;
                         row.date = date;
                         row.comment = comments;
                         row.samples = data;
                         if (waveformImported)
                             waveformImported(n, row);
                     });
    QObject::connect(mView.data(), &frmWaves::WaveformUpdated, mView.data(),
                     [this](int n, const QString& title) {
                         if (waveformUpdated)
                             waveformUpdated(n, title);
                     });
    QObject::connect(mView.data(), &frmWaves::WaveformSaved, mView.data(), [this](int n) {
        if (waveformSaved)
            waveformSaved(n);
    });
}

void SeqWavesWindow::InitWaves(SeqSession* session, int mode)
{
    window()->InitWaves(this, session ? std::max(0, session->mMaxWaveforms) : 0, mode);
}

void SeqWavesWindow::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    if (!rs.isOpen() || rs.eof())
        return;
    window()->ReadWaveInfoDB(db, rs, n);
    // A hidden worker's rows reach the editor's lists all the same.
    if (mView->ownerMode() == 0 && titleWritten)
        titleWritten(n, mView->table().row(n).title);
}

void SeqWavesWindow::ReadWaveInfo(int n, const SeqWaveRow& row)
{
    WaveformValues v;
    v.title = row.title;
    v.source = row.source;
    v.date = row.date;
    v.comments = row.comment;
    v.preview = row.preview;
    v.samples = row.samples;
    bool ok = false;
    const int crc = row.crcText.toInt(&ok);
    v.crc = ok && crc >= -32768 && crc <= 32767
                ? qint16(crc)
                : CalcWaveformCRC(std::span<const float>(v.samples.data(), v.samples.size()));
    window()->ReadWaveInfo(n, v);
    if (mView->ownerMode() == 0 && titleWritten)
        titleWritten(n, mView->table().row(n).title);
}

SeqWaveRow SeqWavesWindow::waveRow(int n) const
{
    if (!mView)
        throw KivError(KivErr::BadData, QStringLiteral("Waveforms"), QStringLiteral("There is no waveform %1.").arg(n));
    const WaveformRow& r = mView->table().row(n);
    SeqWaveRow w;
    w.date = r.date;
    w.title = r.title;
    w.source = r.source;
    w.crcText = r.crcText;
    w.preview = r.preview;
    w.rmsFactor = r.rmsFactor;
    w.maxVrms = r.samples.empty() ? QString() : r.maxVrms;
    w.comment = r.comments;
    w.samples = r.samples;
    return w;
}

int SeqWavesWindow::waveCount() const
{
    return mView ? mView->table().rowCount() : 0;
}

QString SeqWavesWindow::caption() const
{
    return mCaption;
}

void SeqWavesWindow::setCaption(const QString& caption)
{
    mCaption = caption;
    if (mView)
        mView->setWindowTitle(caption);
}

void SeqWavesWindow::Activate()
{
    WindowRegistry::showAsChild(window());
}

void SeqWavesWindow::HideWaves()
{
    if (mView)
        mView->HideWaves();
}

void SeqWavesWindow::QueryUnload(int& cancel, int unloadMode)
{
    bool refuse = false;
    if (mView)
        mView->Form_QueryUnload(&refuse, unloadMode);
    if (refuse)
        cancel = -1;
}

void SeqWavesWindow::setProgPanel(const QString& text, const QString& picture)
{
    if (StatusPanel* p = mView ? mView->staStatus->panel(QStringLiteral("PROG")) : nullptr) {
        p->setPanelText(text);
        p->setPicture(picture);
    }
}

void SeqWavesWindow::StatusMessage(const QString& text)
{
    if (StatusPanel* p = mView ? mView->staStatus->panel(QStringLiteral("STATUS")) : nullptr)
        p->setPanelText(text);
}

void SeqWavesWindow::progress(int percent)
{
    if (auto* bar = mView ? mView->findChild<QProgressBar*>(QStringLiteral("prgStatus")) : nullptr)
        bar->setValue(percent);
}

void SeqWavesWindow::EnableControls(bool enabled)
{
    if (mView)
        mView->tblWave->setEnabled(enabled);
}

void SeqWavesWindow::StatusEvent(const SeqPanelState& panel)
{
    if (StatusPanel* p = mView ? mView->staStatus->panel(panel.key) : nullptr) {
        p->setPicture(panel.picture);
        p->setBevel(static_cast<StatusPanel::Bevel>(panel.bevel));
        p->setPanelEnabled(panel.enabled);
        p->setToolTip(panel.toolTip);
        p->setTag(panel.tag);
    }
}

void SeqWavesWindow::CalcMaxVrmsAll()
{
    if (mView)
        mView->CalcMaxVrmsAll();
}

WaveformSituation SeqWavesWindow::waveformSituation() const
{
    return ownerSituation ? ownerSituation() : WaveformSituation{};
}

void SeqWavesWindow::waveformTitle(int n, const QString& title)
{
    if (titleWritten)
        titleWritten(n, title);
}

// ---- transient view -----------------------------------------------------------------------

SeqTransientView::SeqTransientView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTransient"));
    setWindowTitle(QStringLiteral("Output Sequence Details"));
    auto* layout = new QVBoxLayout(this);
    const int m = Twips::toPixels(60);
    layout->setContentsMargins(m, m, m, m);
    lblSummary = new QLabel(this);
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);
    grid = readOnlyTable(this, {QStringLiteral("Seg"), QStringLiteral("Freq"), QStringLiteral("Volts A"),
                                QStringLiteral("Volts B"), QStringLiteral("Volts C"), QStringLiteral("Wave A"),
                                QStringLiteral("Wave B"), QStringLiteral("Wave C"),
                                QStringLiteral("Duration (Sec)")});
    grid->verticalHeader()->hide();
    layout->addWidget(grid, 1);
    resize(Twips::toPixels(9000), Twips::toPixels(4500));
}

SeqTransientWindow::SeqTransientWindow()
{
    window();
}

SeqTransientWindow::~SeqTransientWindow()
{
    delete mView.data();
}

SeqTransientView* SeqTransientWindow::window()
{
    if (!mView) {
        mView = new SeqTransientView;
        if (!caption().isEmpty())
            mView->setWindowTitle(caption());
    }
    return mView;
}

void SeqTransientWindow::UpdateGrid(Database& db, int program, Recordset* segmentRows, bool reset)
{
    MinimalTransientView::UpdateGrid(db, program, segmentRows, reset);
    SeqTransientView* v = window();
    const auto field = [this](const char* name) { return programRow.value(QString::fromLatin1(name)); };
    const int form = std::clamp(field("FORM").toInt(), 1, 3);
    v->grid->setRowCount(0);
    if (programRow.isEmpty()) {
        v->lblSummary->clear();
        return;
    }
    QString events = field("EVENTS");
    if (events == QLatin1String("0"))
        events = QStringLiteral("Infinite");
    v->lblSummary->setText(QStringLiteral("Program %1: Form %2, %3 Hz, %4 Segments, Events: %5")
                               .arg(program)
                               .arg(form)
                               .arg(field("FREQ"), QString::number(segmentCount), events));
    // The nominal values first, then the segments in their order.
    QList<QStringList> rows;
    rows << QStringList{QStringLiteral("Nominal"), field("FREQ"), field("VOLT1"), field("VOLT2"), field("VOLT3"),
                        field("WAVEFORM1"), field("WAVEFORM2"), field("WAVEFORM3"), QString()};
    if (db.tableExists(QStringLiteral("Segment"))) {
        Recordset seg = db.openRecordset(Query("Segment").where("Program", program).orderBy("SEG"));
        for (; !seg.eof(); seg.moveNext()) {
            QStringList r;
            for (const char* name : {"SEG", "FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3", "TSEG"}) {
                const QString f = QString::fromLatin1(name);
                r << (seg.isNull(f) ? QString() : seg.text(f));
            }
            rows << r;
        }
    }
    v->grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            v->grid->setItem(r, c, cell(rows[r][c], c == 0 ? Qt::AlignCenter : kRight));
    // Phases the form does not have stay out of sight.
    for (int phase = 2; phase <= 3; ++phase) {
        v->grid->setColumnHidden(1 + phase, phase > form);
        v->grid->setColumnHidden(4 + phase, phase > form);
    }
    v->grid->resizeColumnsToContents();
}

void SeqTransientWindow::setCaption(const QString& caption)
{
    MinimalTransientView::setCaption(caption);
    if (mView)
        mView->setWindowTitle(caption);
}

void SeqTransientWindow::Activate()
{
    MinimalTransientView::Activate();
    WindowRegistry::showAsChild(window());
}

void SeqTransientWindow::hide()
{
    MinimalTransientView::hide();
    hideWithFrame(mView);
}

bool SeqTransientWindow::isVisible() const
{
    return mView && mView->isVisible();
}
