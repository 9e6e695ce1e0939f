/*
 * Runs a tool tip of its own for one widget and holds small helpers for picking a folder, drawing
 * and trimming text. Create builds a top-level frame and installs an event filter on the widget.
 * From then on the pointer's entry starts the delay timer, its timeout shows the frame and starts
 * the hide timer, and leaving, pressing or hiding ends both. Setters store their value first, so
 * it also serves a later Create. The other functions stand alone, apart from the start folder two
 * of them share.
 */
#include "UiHelpers.h"

#include "DialogService.h"
#include "NumberText.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------- CToolTip

CToolTip::CToolTip()
{
    mShowTimer = new QTimer(this);
    mShowTimer->setSingleShot(true);
    connect(mShowTimer, &QTimer::timeout, this, &CToolTip::popup);
    mHideTimer = new QTimer(this);
    mHideTimer->setSingleShot(true);
    connect(mHideTimer, &QTimer::timeout, this, &CToolTip::hidePopup);
}

CToolTip::~CToolTip()
{
    // The frame has no parent that would delete it, so it is removed here, while the timers
    // Destroy stops still exist.
    Destroy();
}

void CToolTip::setIcon(int icon)
{
    mIcon = icon;
    applyTitle();
}

void CToolTip::setTitle(const QString& title)
{
    mTitle = title;
    applyTitle();
}

void CToolTip::setForeColor(const QColor& color)
{
    mForeColor = color;
    applyColors();
}

void CToolTip::setBackColor(const QColor& color)
{
    mBackColor = color;
    applyColors();
}

void CToolTip::setTipText(const QString& text)
{
    mTipText = text;
    if (mTip)
        mBody->setText(text);
}

void CToolTip::applyTitle()
{
    // Stricter than Create, which shows the title area when either the title or the icon is set.
    if (mTip && !mTitle.isEmpty() && mIcon != IconNone)
        showTitleArea();
}

void CToolTip::showTitleArea()
{
    if (!mTip)
        return;
    if (mIcon != IconNone) {
        QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
        if (mIcon == IconWarning)
            sp = QStyle::SP_MessageBoxWarning;
        else if (mIcon == IconError)
            sp = QStyle::SP_MessageBoxCritical;
        mTitleIcon->setPixmap(mTip->style()->standardIcon(sp).pixmap(16, 16));
    }
    mTitleIcon->setVisible(mIcon != IconNone);
    mTitleLabel->setText(mTitle);
    mTitleLabel->setVisible(!mTitle.isEmpty());
}

void CToolTip::applyColors()
{
    if (!mTip)
        return;
    QPalette pal = QApplication::palette(mTip);
    const QColor back = mBackColor.isValid() ? mBackColor : pal.color(QPalette::ToolTipBase);
    const QColor fore = mForeColor.isValid() ? mForeColor : pal.color(QPalette::ToolTipText);
    const int radius = mStyle == 1 ? 8 : 0;
    // The two-text arg fills %1 and both %2 places in one pass, which leaves %3 for the radius.
    mTip->setStyleSheet(QStringLiteral("QFrame#cToolTip { background: %1; border: 1px solid %2; border-radius: %3px; }"
                                       "QLabel { color: %2; background: transparent; }")
                            .arg(back.name(), fore.name())
                            .arg(radius));
}

void CToolTip::Create(QWidget* toolWindow)
{
    // Takes the filter off the previous window first, so Create with null amounts to Destroy.
    Destroy();
    mTool = toolWindow;
    if (!toolWindow)
        return;
    mTip = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    mTip->setObjectName(QStringLiteral("cToolTip"));
    mTip->setAttribute(Qt::WA_ShowWithoutActivating);
    mTitleIcon = new QLabel(mTip);
    mTitleLabel = new QLabel(mTip);
    QFont bold = mTitleLabel->font();
    bold.setBold(true);
    mTitleLabel->setFont(bold);
    mBody = new QLabel(mTipText, mTip);
    // Plain text keeps a tip holding "<b>" from being read as markup.
    mBody->setTextFormat(Qt::PlainText);
    auto* head = new QHBoxLayout;
    head->addWidget(mTitleIcon);
    head->addWidget(mTitleLabel, 1);
    auto* lay = new QVBoxLayout(mTip);
    lay->setContentsMargins(8, 6, 8, 6);
    lay->addLayout(head);
    lay->addWidget(mBody);
    mTitleIcon->setVisible(false);
    mTitleLabel->setVisible(false);
    if (!mTitle.isEmpty() || mIcon != IconNone)
        showTitleArea();
    applyColors();
    toolWindow->installEventFilter(this);
}

void CToolTip::Destroy()
{
    mShowTimer->stop();
    mHideTimer->stop();
    // Null when the window was destroyed before the tip.
    if (mTool)
        mTool->removeEventFilter(this);
    if (mTip)
        delete mTip.data();
    mTip = nullptr;
    // The labels died with the frame as its children; these plain pointers do not clear
    // themselves.
    mTitleIcon = mTitleLabel = mBody = nullptr;
}

void CToolTip::popup()
{
    if (!mTip || !mTool)
        return;
    // Sizes the frame before its width is used for centring: under a tool 100 wide, a tip 60 wide
    // starts 50 - 30 = 20 pixels from the tool's left edge.
    mTip->adjustSize();
    QPoint at;
    if (mCentered) {
        const QPoint bottom = mTool->mapToGlobal(QPoint(mTool->width() / 2, mTool->height()));
        at = QPoint(bottom.x() - mTip->width() / 2, bottom.y() + 2);
    } else {
        at = QCursor::pos() + QPoint(12, 18);
    }
    mTip->move(at);
    mTip->show();
    mHideTimer->start(std::max(mVisibleTime, 0));
}

void CToolTip::hidePopup()
{
    // Also cancels a tip still waiting for its delay, so a pointer that only passes over shows
    // nothing.
    mShowTimer->stop();
    mHideTimer->stop();
    if (mTip)
        mTip->hide();
}

bool CToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mTool) {
        switch (event->type()) {
        case QEvent::Enter:
            mShowTimer->start(std::max(mDelayTime, 0));
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            hidePopup();
            break;
        case QEvent::ToolTip:
            return true;  // this tip replaces the window's own
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- folders

QString& BrowseStartFolder()
{
    static QString folder;
    return folder;
}

QString BrowseForFolder(const QString& startFolder, const QString& title)
{
    // Keeps the folder passed in, not the one then chosen.
    BrowseStartFolder() = startFolder;
    const auto chosen = DialogService::instance().chooseFolder(title, BrowseStartFolder());
    if (!chosen || chosen->isEmpty() || !QFileInfo(*chosen).isDir())
        return QString();
    return *chosen;
}

// ---------------------------------------------------------------- drawing

void DrawTransparentBitmap(QPainter& dest, const QImage& src, int x, int y, int width, int height,
                           const QColor& transparentColor)
{
    if (width <= 0 || height <= 0 || src.isNull())
        return;
    // The copy leaves src untouched, and the 32-bit format lets each pixel be read as one QRgb.
    QImage part = src.copy(0, 0, width, height).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transparentColor.rgb() & 0xFFFFFF;
    for (int row = 0; row < part.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        // Alpha is left out of the comparison, so a pixel of the key colour matches however opaque
        // it is; 0 makes it fully transparent.
        for (int col = 0; col < part.width(); ++col)
            if ((line[col] & 0xFFFFFF) == key)
                line[col] = 0;
    }
    dest.drawImage(x, y, part);
}

void DrawWaveNumberLabel(QPainter& picture, int number)
{
    // A QRect made from two points includes both, so this one is 48 wide and 37 high.
    picture.drawText(QRect(QPoint(0, 18), QPoint(47, 54)), Qt::AlignRight | Qt::AlignTop,
                     QString::number(number) + u'-');
}

QString TrimAtNull(const QString& text)
{
    // Cutting comes before trimming, so blanks just ahead of the NUL go too: "ab", a blank, NUL,
    // "cd" gives "ab".
    const qsizetype nul = text.indexOf(QChar(0));
    QString out = nul >= 0 ? text.left(nul) : text;
    return KivText::trimBlanks(out).toString();
}
