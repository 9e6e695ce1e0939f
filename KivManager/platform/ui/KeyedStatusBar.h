#pragma once

#include <QFrame>
#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QString>

class QHBoxLayout;
class QProgressBar;
class KeyedStatusBar;

// One panel of a keyed status bar: a key, an optional picture (by key of the
// bar's image list), a bevel, an enabled state, a text, a tool tip and a free
// tag. A disabled panel ignores clicks. An enabled panel is reached with Tab
// like a button (Space or Enter click it) and shows when it has the focus.
class StatusPanel : public QLabel {
    Q_OBJECT
public:
    enum class Bevel { None, Inset, Raised };

    StatusPanel(KeyedStatusBar* bar, const QString& key);

    const QString& key() const { return mKey; }

    // Picture: the key of an image of the bar, or empty for none.
    const QString& picture() const { return mPicture; }
    void setPicture(const QString& imageKey);

    Bevel bevel() const { return mBevel; }
    void setBevel(Bevel b);

    bool panelEnabled() const { return isEnabled(); }
    void setPanelEnabled(bool enabled) { setEnabled(enabled); }

    const QString& tag() const { return mTag; }
    void setTag(const QString& tag) { mTag = tag; }

    const QString& panelText() const { return mText; }
    void setPanelText(const QString& text);

    // The panel's own visibility, whatever the bar's.
    bool panelVisible() const { return !isHidden(); }
    void setPanelVisible(bool visible) { setVisible(visible); }

    // The panel's place in the bar, in pixels from the bar's left edge.
    int panelLeft() const { return x(); }
    int panelWidth() const { return width(); }

    // Back to the reset state: no picture, inset, disabled (tag unchanged).
    void reset();

    // A panel whose width follows its text: at least `designWidth`, wide
    // enough for the whole text when the bar has room; narrower than its
    // text it ends the text with "..." and the tool tip shows it whole.
    void fitToText(int designWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked(StatusPanel* panel);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void refresh();
    void showFittedText();

    KeyedStatusBar* mBar;
    QString mKey;
    QString mPicture;
    QString mText;
    QString mTag;
    Bevel mBevel = Bevel::Inset;
    int mDesignWidth = 0;   // > 0 while the width follows the text
    QString mDesignTip;     // the tool tip while the text shows whole
};

// A status bar of panels addressed by key, with its own image list. Hosts
// that show another window's panels copy them by key with mirror().
class KeyedStatusBar : public QFrame {
    Q_OBJECT
public:
    explicit KeyedStatusBar(QWidget* parent = nullptr);

    // Adds a panel at the right end. width 0 lets the panel take the space left.
    StatusPanel* addPanel(const QString& key, const QString& toolTip = QString(),
                          const QString& text = QString(), int width = 0);
    // The panel of that key, or nullptr.
    StatusPanel* panel(const QString& key) const;
    QList<StatusPanel*> panels() const { return mPanels; }
    // A progress bar from 0 to 100 without text, named "prgStatus", laid
    // over the panel of that key inside `inset` pixels of its edges;
    // nullptr when the bar has no such panel.
    QProgressBar* addProgressBar(const QString& key, int insetX = 2, int insetY = 2);

    // The image list.
    void setImage(const QString& key, const QPixmap& pixmap) { mImages.insert(key, pixmap); }
    QPixmap image(const QString& key) const { return mImages.value(key); }
    bool hasImage(const QString& key) const { return mImages.contains(key); }
    const QMap<QString, QPixmap>& images() const { return mImages; }

    // Copies picture, bevel, enabled state, tool tip and tag of a panel of
    // another bar into this bar's panel of the same key; false when there is none.
    bool mirror(const StatusPanel& from);

    // A small square indicator picture: a coloured face with a short label.
    static QPixmap indicatorImage(const QColor& face, const QString& label, int size = 16);

signals:
    // A click on an enabled panel.
    void panelClicked(StatusPanel* panel);

private:
    QHBoxLayout* mLayout;
    QList<StatusPanel*> mPanels;
    QMap<QString, QPixmap> mImages;
};
