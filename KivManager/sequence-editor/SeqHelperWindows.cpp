#include "SeqHelperWindows.h"

#include "Durations.h"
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

SeqWavesView::SeqWavesView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWaves"));
    setWindowTitle(QStringLiteral("Output Sequence Waveforms"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tblWave = readOnlyTable(this, {QStringLiteral("Modified"), QStringLiteral("Title"), QStringLiteral("CRC"),
                                   QStringLiteral("Max Vrms"), QStringLiteral("DC Offset %"),
                                   QStringLiteral("Comments")});
    tblWave->setObjectName(QStringLiteral("tblWave"));
    tblWave->setIconSize(QSize(48, 32));
    layout->addWidget(tblWave, 1);
    staStatus = new KeyedStatusBar(this);
    staStatus->addPanel(QStringLiteral("PROG"), QStringLiteral("Program Executing"), QString(),
                        Twips::toPixels(2400));
    staStatus->addPanel(QStringLiteral("STATUS"));
    prgStatus = new QProgressBar(staStatus);
    prgStatus->setTextVisible(false);
    prgStatus->hide();
    layout->addWidget(staStatus);
    resize(Twips::toPixels(8520), Twips::toPixels(4200));
}

void SeqWavesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shown();
}

SeqWavesWindow::SeqWavesWindow()
{
    window();
}

SeqWavesWindow::~SeqWavesWindow()
{
    delete mView.data();
}

SeqWavesView* SeqWavesWindow::window()
{
    if (!mView) {
        mView = new SeqWavesView;
        if (!caption().isEmpty())
            mView->setWindowTitle(caption());
        QObject::connect(mView.data(), &SeqWavesView::shown, mView.data(), [this] { refreshRows(); });
    }
    return mView;
}

void SeqWavesWindow::InitWaves(SeqSession* session, int mode)
{
    MinimalWaveLibrary::InitWaves(session, mode);
    refreshRows();
}

void SeqWavesWindow::ReadWaveInfo(int n, const SeqWaveRow& row)
{
    MinimalWaveLibrary::ReadWaveInfo(n, row);
    if (mView && mView->isVisible())
        refreshRows();
}

void SeqWavesWindow::refreshRows()
{
    if (!mView)
        return;
    QTableWidget* t = mView->tblWave;
    const int n = waveCount();
    t->setRowCount(n);
    QStringList numbers;
    for (int i = 1; i <= n; ++i) {
        const SeqWaveRow w = waveRow(i);
        numbers << QString::number(i);
        t->setItem(i - 1, 0, cell(w.date.isValid() ? FormatTimeStamp(w.date) : QString()));
        auto* title = cell(w.title);
        QPixmap picture;
        if (!w.preview.isEmpty() && picture.loadFromData(w.preview))
            title->setIcon(QIcon(picture));
        title->setToolTip(w.source);
        t->setItem(i - 1, 1, title);
        t->setItem(i - 1, 2, cell(w.crcText, kRight));
        t->setItem(i - 1, 3, cell(w.maxVrms, kRight));
        // The mean of the samples (percent of full scale); a row that holds
        // no waveform shows none.
        QString offset;
        if (!w.samples.empty()) {
            double mean = 0;
            for (float s : w.samples)
                mean += s;
            offset = KivText::formatLocale(mean / double(w.samples.size()), u"0.0000");
        }
        t->setItem(i - 1, 4, cell(offset, kRight));
        t->setItem(i - 1, 5, cell(w.comment));
    }
    t->setVerticalHeaderLabels(numbers);
    t->resizeColumnsToContents();
}

void SeqWavesWindow::setCaption(const QString& caption)
{
    MinimalWaveLibrary::setCaption(caption);
    if (mView)
        mView->setWindowTitle(caption);
}

void SeqWavesWindow::Activate()
{
    MinimalWaveLibrary::Activate();
    SeqWavesView* v = window();
    refreshRows();
    WindowRegistry::showAsChild(v);
}

void SeqWavesWindow::HideWaves()
{
    MinimalWaveLibrary::HideWaves();
    hideWithFrame(mView);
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
    MinimalWaveLibrary::StatusMessage(text);
    if (StatusPanel* p = mView ? mView->staStatus->panel(QStringLiteral("STATUS")) : nullptr)
        p->setPanelText(text);
}

void SeqWavesWindow::progress(int percent)
{
    MinimalWaveLibrary::progress(percent);
    if (mView)
        mView->prgStatus->setValue(percent);
}

void SeqWavesWindow::EnableControls(bool enabled)
{
    MinimalWaveLibrary::EnableControls(enabled);
    if (mView)
        mView->tblWave->setEnabled(enabled);
}

void SeqWavesWindow::StatusEvent(const SeqPanelState& panel)
{
    MinimalWaveLibrary::StatusEvent(panel);
    if (StatusPanel* p = mView ? mView->staStatus->panel(panel.key) : nullptr) {
        p->setPicture(panel.picture);
        p->setBevel(static_cast<StatusPanel::Bevel>(panel.bevel));
        p->setPanelEnabled(panel.enabled);
        p->setToolTip(panel.toolTip);
        p->setTag(panel.tag);
    }
}

