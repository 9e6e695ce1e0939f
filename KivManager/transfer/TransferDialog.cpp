/*
 * Carries the part of a transfer run that does not depend on its direction: the window, the link
 * and the frame around the steps. Start() marks the run, calls the derived class's runSteps() and
 * closes the window when it returns. The running flag decides what Cancel and a close mean: a
 * request to stop during a run, a real close with unload() otherwise. openLink() gives the steps
 * either a borrowed link or their own, and the grid methods keep each step's picture and colours
 * in line with its state.
 */
#include "TransferDialog.h"

#include "DialogService.h"
#include "KivError.h"
#include "NumberText.h"
#include "SettingsLender.h"
#include "clsKiv.h"
#include "StepGrid.h"
#include "TransferPictures.h"
#include "ProgressValue.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

void TransferDialog::cancelClicked()
{
    // During a run this only asks. The window closes later, when the steps have returned to
    // Start().
    if (mRunning)
        requestCancel();
    else
        close();
}

void TransferDialog::closeEvent(QCloseEvent* event)
{
    if (mRunning) {
        requestCancel();
        // The event is refused because runSteps() is still on the stack and uses the window and
        // its link.
        event->ignore();
        return;
    }
    unload();
    QDialog::closeEvent(event);
}

void TransferDialog::Start()
{
    // The steps may let events through, so a second Start during a run has to be turned away here.
    if (mRunning)
        return;
    // The window can be destroyed while the steps run. The pointer then turns null, and no member
    // may be touched after that.
    QPointer<TransferDialog> self(this);
    mRunning = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cmdStart->setEnabled(false);
    cmdChange->setEnabled(false);
    try {
        runSteps();
    } catch (const std::exception& e) {
        // Nothing leaves the button's handler: what the steps did not report
        // is reported here.
        const KivError* k = dynamic_cast<const KivError*>(&e);
        MsgBox(k ? k->description() : QString::fromLocal8Bit(e.what()), vbOKOnly | vbCritical, QStringLiteral("Error"));
    }
    if (!self)
        return;
    QApplication::restoreOverrideCursor();
    // The flag must be cleared before close(), or closeEvent() would take the close for a cancel
    // and refuse it.
    mRunning = false;
    close();
}

void TransferDialog::buildControls(const QPixmap& banner, int iconSize, int defaultHeight)
{
    // The index is the picture number: 2 and 4 are ticked, 3 and 4 are grey. Slot 0 stays an empty
    // icon.
    for (int i = 1; i <= 4; ++i)
        mImages[i] = TransferPictures::checkImage(i == 2 || i == 4, i >= 3);
    auto* picLeft = new QLabel(this);
    picLeft->setObjectName(QStringLiteral("picLeft"));
    picLeft->setPixmap(banner);
    picLeft->setAlignment(Qt::AlignTop);

    fraConnect = new QGroupBox(QStringLiteral("KIV Interface Connection"), this);
    auto* image1 = new QLabel(fraConnect);
    image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(iconSize, iconSize));
    lblInterface = new QLabel(fraConnect);
    lblInterface->setObjectName(QStringLiteral("lblInterface"));
    cmdChange = new QPushButton(QStringLiteral("Change..."), fraConnect);
    auto* conn = new QHBoxLayout(fraConnect);
    conn->addWidget(image1);
    conn->addWidget(lblInterface, 1);
    conn->addWidget(cmdChange);

    auto* fraDivide = new QFrame(this);
    fraDivide->setFrameShape(QFrame::HLine);
    fraDivide->setFrameShadow(QFrame::Sunken);

    gridActions = new QTableWidget(9, 2, this);
    gridActions->setObjectName(QStringLiteral("gridActions"));
    gridActions->horizontalHeader()->hide();
    gridActions->verticalHeader()->hide();
    gridActions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridActions->setSelectionMode(QAbstractItemView::NoSelection);
    // This setting holds only until letKeyboardTick() below gives the grid a strong focus policy.
    gridActions->setFocusPolicy(Qt::NoFocus);
    gridActions->setIconSize(QSize(17, 14));
    gridActions->horizontalHeader()->setStretchLastSection(true);
    // Every cell gets its item now, because the methods that set text, pictures and colours use
    // item() without testing for null.
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 2; ++c)
            gridActions->setItem(r, c, new QTableWidgetItem());
    auto* h0 = gridActions->item(0, 0);
    h0->setText(QStringLiteral("Action"));
    h0->setTextAlignment(Qt::AlignCenter);
    auto* h1 = gridActions->item(0, 1);
    h1->setText(QStringLiteral("Result"));
    h1->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (auto* h : {h0, h1}) {
        QFont f = h->font();
        f.setBold(true);
        h->setFont(f);
        h->setBackground(palette().button());
    }

    prgStatus = new QProgressBar(this);
    prgStatus->setObjectName(QStringLiteral("prgStatus"));
    prgStatus->setRange(0, 100);
    prgStatus->setValue(0);

    cmdStart = new QPushButton(QStringLiteral("Start"), this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdStart->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdCancel);

    auto* right = new QVBoxLayout;
    right->addWidget(fraConnect);
    right->addWidget(fraDivide);
    right->addWidget(gridActions, 1);
    right->addWidget(prgStatus);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addWidget(picLeft);
    top->addLayout(right, 1);
    resize(560, defaultHeight);
    // At a width of 560, 560 / 3.1 is about 180.6, so the first column gets 181 pixels; the
    // stretched last column takes the rest.
    gridActions->setColumnWidth(0, int(KivText::roundHalfEven(width() / 3.1)));

    connect(gridActions, &QTableWidget::cellClicked, this, [this](int row, int column) { gridClicked(row, column); });
    // Space goes through the same virtual gridClicked() as the mouse, so a derived window has one
    // place for its ticking rules.
    StepGrid::letKeyboardTick(gridActions, [this](int row, int column) { gridClicked(row, column); });
    connect(cmdStart, &QPushButton::clicked, this, &TransferDialog::Start);
    connect(cmdCancel, &QPushButton::clicked, this, &TransferDialog::cancelClicked);
    connect(cmdChange, &QPushButton::clicked, this, [this] { changeInterface(); });
}

bool TransferDialog::openLink(const QString& rsrcName, clsKiv* own, ExchangeWait* wait,
                              std::optional<ExchangeWait::Lease>& waits,
                              const std::function<void(SettingsLender*)>& borrow)
{
    // A connected lender is preferred, and then `own` is not opened at all.
    if (SettingsLender* lender = SettingsLender::findConnected(rsrcName)) {
        // The caller switches to the lender's controller first. The lease is then taken on the
        // lender's VISA session, not on the window's own.
        borrow(lender);
        waits.emplace(lender->lenderKiv()->visa, wait, lender->lenderObject());
        // The "+" marks a borrowed link, once however often the window runs.
        fraConnect->setTitle(QStringLiteral("KIV Interface Connection+"));
        fraConnect->setToolTip(QStringLiteral("Uses the connection of the open KIV Control window"));
        return true;
    }
    // The lease is taken before the open, so that waits during the opening are shown too. It lives
    // in the caller's variable and so outlasts this method.
    waits.emplace(own->visa, wait);
    try {
        own->rsrcName(rsrcName);
        own->OpenRsrc();
        return true;
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Error Opening KIV Interface Connection.\r\n"
                              "Make sure you specify a valid GPIB address, serial port or simulation file.\r\n") +
                   e.description(),
               vbOKOnly | vbCritical, QStringLiteral("Error"));
        // The user has already been told, so the caller must not report the failure again.
        return false;
    }
}

void TransferDialog::SetActionImage(int image, int row)
{
    // The number is kept even when it has no picture: 0 shows an empty icon and marks a row that
    // cannot be ticked.
    mActionImage[row] = image;
    gridActions->item(row, 0)->setIcon(image >= 1 && image <= 4 ? mImages[image] : QIcon());
}

// Colours both cells of a row, so it must be called again for each change of state. Going back
// from done to plain restores the colours but not the picture, which needs its own
// SetActionImage() call.
void TransferDialog::SetActionState(int row, int state)
{
    for (int c = 0; c < 2; ++c) {
        QTableWidgetItem* it = gridActions->item(row, c);
        if (state == 2) {
            it->setBackground(QColor(255, 255, 0));
            it->setForeground(palette().text());
        } else {
            it->setBackground(palette().base());
            it->setForeground(state == 3 ? QBrush(QColor(128, 128, 128)) : palette().text());
        }
    }
    // Greying the picture also records that the step is over while keeping its tick: an unticked 1
    // becomes 3 and a ticked 2 becomes 4, while 0, 3 and 4 stay.
    if (state == 3) {
        if (mActionImage[row] == 1)
            SetActionImage(3, row);
        else if (mActionImage[row] == 2)
            SetActionImage(4, row);
    }
    // The current cell goes back to the rest row at each change, away from the step just coloured.
    gridActions->setCurrentCell(mRestRow, 0);
}

QString TransferDialog::actionText(int row, int column) const
{
    return gridActions->item(row, column)->text();
}

void TransferDialog::showProgress(int min, int max, int value)
{
    // A maximum below the minimum is raised to it, which also keeps the clamp's bounds in order:
    // min 1, max 0, value 5 gives the range 1 to 1 and the value 1.
    prgStatus->setRange(min, std::max(min, max));
    ShowProgressValue(prgStatus, std::clamp(value, prgStatus->minimum(), prgStatus->maximum()));
}
