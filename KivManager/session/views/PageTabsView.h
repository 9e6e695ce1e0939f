#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QTabBar;
class QVBoxLayout;
class QWidget;
class SessionPage;

// The tab strip of a session window and the place below it that its pages
// share: the selected tab's page is the one shown. Tabs are named by key
// (the page's) and show a caption. A press on a page's frame or label gives
// the keyboard focus to the tab strip, so the arrow keys go on to the next
// page.
class PageTabsView : public QObject {
    Q_OBJECT
public:
    explicit PageTabsView(QWidget* client);

    QTabBar* tabs() const { return mTabs; }
    QWidget* area() const { return mArea; }
    // The client's layout (the tab strip, then the pages).
    QVBoxLayout* clientLayout() const { return mClientLayout; }

    // The pages, placed one over another; none shows yet.
    void setPages(std::vector<SessionPage*> pages);
    const std::vector<SessionPage*>& pages() const { return mPages; }
    // Shows that page alone (none: every page hidden).
    void showPage(SessionPage* page);
    // Presses on these frames, and on every label of the pages, give the
    // keyboard focus to the tab strip.
    void focusTabsOnPress(const std::vector<QWidget*>& frames);

    QString selectedKey() const;
    QStringList captions() const;
    QStringList keys() const;
    // Selects the tab of that key (as a click would: a click on the
    // selected tab acts again); false when there is none.
    bool select(const QString& key);
    void removeTab(const QString& key);
    void addTab(const QString& key, const QString& caption);
    // A tab selected (the strip's index, -1 none): TabSelected for the tab
    // left and the tab taken, numbered from 1, then Shown with its key.
    void activate(int index);
    // The width at which every tab the window can have shows without
    // scroll arrows.
    int fullWidth() const;
    // The help context of a tab's page (a live window adds 100); 0 none.
    static int helpContextOf(const QString& key);

signals:
    void TabSelected(int index, bool selected);
    void Shown(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QTabBar* mTabs = nullptr;
    QWidget* mArea = nullptr;
    QVBoxLayout* mClientLayout = nullptr;
    std::vector<SessionPage*> mPages;
    std::vector<QWidget*> mFrames;
    int mPrevIndex = -1;
};
