/*
 * Keeps the tab strip above the page area and turns tab changes into events. A change by the user
 * or through select ends in activate, which emits TabSelected for the tab left and the tab
 * entered, then Shown with the key; it does not switch the page, which is showPage's work.
 * mPrevIndex remembers the tab left, so code that alters the tabs with signals blocked has to
 * update it. Tabs are found by the key in their tab data, not by caption.
 */
#include "PageTabsView.h"

#include "ControlShow.h"
#include "SessionPage.h"
#include "Twips.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {
int tw(double twips) { return Twips::toPixels(twips); }
} // namespace

PageTabsView::PageTabsView(QWidget* client) : QObject(client)
{
    mTabs = new QTabBar(client);
    mTabs->setObjectName(QStringLiteral("tabGroup"));
    mTabs->setExpanding(false);
    mTabs->setDrawBase(true);
    for (const QString& k : {QStringLiteral("Info"), QStringLiteral("Setup"), QStringLiteral("kFactors"),
                             QStringLiteral("Programs"), QStringLiteral("Waveforms")})
        addTab(k, k);
    connect(mTabs, &QTabBar::currentChanged, this, &PageTabsView::activate);
    mPrevIndex = mTabs->currentIndex();

    mArea = new QWidget(client);
    mArea->setObjectName(QStringLiteral("pageArea"));
    auto* stack = new QGridLayout(mArea);
    // The top margin is what the strip leaves of 360 twips: if those are 24 pixels, a strip of 20
    // leaves 4 and one of 30 leaves none.
    stack->setContentsMargins(tw(60), std::max(0, tw(360) - mTabs->sizeHint().height()), tw(60), tw(60));

    mClientLayout = new QVBoxLayout(client);
    mClientLayout->setContentsMargins(0, 0, 0, 0);
    mClientLayout->setSpacing(0);
    mClientLayout->addWidget(mTabs);
    mClientLayout->addWidget(mArea, 1);
    // The pages come and go with the tab strip.
    mTabs->installEventFilter(this);
}

void PageTabsView::setPages(std::vector<SessionPage*> pages)
{
    mPages = std::move(pages);
    auto* stack = static_cast<QGridLayout*>(mArea->layout());
    // The pages lie on top of each other in one cell, so showPage hides the others before it shows
    // one; a null page hides them all.
    for (SessionPage* page : mPages)
        stack->addWidget(page, 0, 0);
}

void PageTabsView::showPage(SessionPage* page)
{
    for (SessionPage* p : mPages)
        if (p != page)
            p->hide();
    if (page)
        ShowControl(page);
}

void PageTabsView::focusTabsOnPress(const std::vector<QWidget*>& frames)
{
    mFrames = frames;
    for (QWidget* f : mFrames)
        f->installEventFilter(this);
    // Only labels that exist now get the filter, so the pages must be built before this call.
    for (QLabel* l : mArea->findChildren<QLabel*>())
        l->installEventFilter(this);
}

bool PageTabsView::eventFilter(QObject* watched, QEvent* e)
{
    // isHidden tells the strip's own state even while the window is not shown; isVisible would be
    // false then and hide the area.
    if (watched == mTabs && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        mArea->setVisible(!mTabs->isHidden());
    if (e->type() == QEvent::MouseButtonPress && mTabs->isEnabled()) {
        auto* label = qobject_cast<QLabel*>(watched);
        if (std::find(mFrames.begin(), mFrames.end(), watched) != mFrames.end()
            || (label && mArea->isAncestorOf(label)))
            mTabs->setFocus(Qt::MouseFocusReason);
    }
    return QObject::eventFilter(watched, e);
}

QString PageTabsView::selectedKey() const
{
    const int i = mTabs->currentIndex();
    return i < 0 ? QString() : mTabs->tabData(i).toString();
}

QStringList PageTabsView::captions() const
{
    QStringList out;
    for (int i = 0; i < mTabs->count(); ++i)
        out << mTabs->tabText(i);
    return out;
}

QStringList PageTabsView::keys() const
{
    QStringList out;
    for (int i = 0; i < mTabs->count(); ++i)
        out << mTabs->tabData(i).toString();
    return out;
}

bool PageTabsView::select(const QString& key)
{
    for (int i = 0; i < mTabs->count(); ++i) {
        if (mTabs->tabData(i).toString() == key) {
            if (mTabs->currentIndex() == i)
                activate(i);  // a click on the selected tab acts again
            else
                mTabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void PageTabsView::removeTab(const QString& key)
{
    // Removing the selected tab moves the selection, which would run activate in the middle of the
    // loop. The loop goes backwards because a removal shifts the later indexes.
    QSignalBlocker block(mTabs);
    for (int i = mTabs->count() - 1; i >= 0; --i)
        if (mTabs->tabData(i).toString() == key)
            mTabs->removeTab(i);
    mPrevIndex = mTabs->currentIndex();
}

void PageTabsView::addTab(const QString& key, const QString& caption)
{
    // The first tab added becomes current at once and would otherwise be announced as a selection.
    QSignalBlocker block(mTabs);
    const int i = mTabs->addTab(caption);
    mTabs->setTabData(i, key);
    mPrevIndex = mTabs->currentIndex();
}

// Going from Info (0) to Programs (3) emits TabSelected(1, false), TabSelected(4, true) and
// Shown("Programs"). Selecting the same tab again skips the first, and an index of -1, with no tab
// left, ends after it.
void PageTabsView::activate(int index)
{
    // Tab indexes in the events count from 1, as the tab strip numbers its tabs.
    if (mPrevIndex >= 0 && mPrevIndex < mTabs->count() && mPrevIndex != index)
        emit TabSelected(mPrevIndex + 1, false);
    mPrevIndex = index;
    if (index < 0)
        return;
    emit TabSelected(index + 1, true);
    emit Shown(mTabs->tabData(index).toString());
}

int PageTabsView::fullWidth() const
{
    // A separate strip with a fixed set of captions is measured, so the width does not depend on
    // which tabs are present now.
    QTabBar probeTabs;
    probeTabs.setFont(mTabs->font());
    probeTabs.setExpanding(false);
    for (const char* caption : {"Info", "Setup", "kFactors", "Programs", "Waveforms", "ProgZo Cal", "Text Dump",
                                "Probe"})
        probeTabs.addTab(QString::fromLatin1(caption));
    return probeTabs.sizeHint().width() + tw(120);
}

// Looked up by key, not caption; an unknown key gives 0.
int PageTabsView::helpContextOf(const QString& key)
{
    static const QList<QPair<QString, int>> table{
        {"Info", 1202}, {"Setup", 1203}, {"kFactors", 1204}, {"Programs", 1205},
        {"Waveforms", 1206}, {"ProgZo Cal", 1207}, {"Dump", 1208}, {"Probe", 1209}};
    for (const auto& [k, v] : table)
        if (k == key)
            return v;
    return 0;
}
