#include "WaveformsPage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

WaveformsPage::WaveformsPage(QWidget* parent)
    : SessionPage(QStringLiteral("Waveforms"), QStringLiteral("Waveforms"), parent)
{
    setObjectName(QStringLiteral("pageWaveforms"));
    fraWaveButtons = new QFrame(this);
    fraWaveButtons->setObjectName(QStringLiteral("fraWaveButtons"));
    mButtons = new QGridLayout(fraWaveButtons);
    mButtons->setContentsMargins(0, 0, 0, 0);
    mButtons->setSpacing(2);
    auto* g = new QFrame(this);
    g->setObjectName(QStringLiteral("graph"));
    g->setFrameStyle(QFrame::Box);
    graph = g;
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(fraWaveButtons, 0, Qt::AlignTop);
    l->addWidget(graph, 1);
    setWaveformCount(1, false);
}

void WaveformsPage::setWaveformCount(int count, bool firstDown)
{
    count = std::max(1, count);
    while (int(optWave.size()) > count) {
        delete optWave.back();
        optWave.pop_back();
    }
    while (int(optWave.size()) < count) {
        const int j = int(optWave.size());
        auto* b = new QPushButton(QString::number(j + 1), fraWaveButtons);
        b->setObjectName(QStringLiteral("optWave%1").arg(j));
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // Small keys as wide as two digits need.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("00")) + 16);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(b, &QPushButton::clicked, this, [this, j] { emit waveformClicked(j); });
        mButtons->addWidget(b, j / 2, j % 2);
        optWave.push_back(b);
    }
    if (firstDown)
        optWave[0]->setChecked(true);
}

int WaveformsPage::checkedWaveform() const
{
    for (size_t i = 0; i < optWave.size(); ++i)
        if (optWave[i]->isChecked())
            return int(i);
    return -1;
}
