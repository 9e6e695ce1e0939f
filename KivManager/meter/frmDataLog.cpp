/*
 * Lets the user choose folder, file name, type, sample count and interval for a data log, starting
 * from the values saved last. Folder changes go through one method that keeps the file list, the
 * folder box and the Up button in step. The two number boxes are watched by an event filter that
 * screens keys and settles the text when focus leaves. Start settles them again, checks the name,
 * asks before replacing a file, stores the results and accepts. On a result other than accepted
 * the file path is emptied, so an empty path tells the caller that nothing was chosen.
 */
#include "frmDataLog.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DataLogSetup.h"
#include "DialogService.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "Twips.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The names the values are saved under; load and save share them, so renaming one loses what users
// have stored.
const QString kPath = QStringLiteral("Data Log Path");
const QString kInterval = QStringLiteral("Data Log Interval");
const QString kSamples = QStringLiteral("Data Log Samples");
const QString kWidth = QStringLiteral("Data Log Width");
const QString kHeight = QStringLiteral("Data Log Height");
} // namespace

// Controls are built first and filled from the settings next. The text boxes are connected only
// after that, so the load has to set the Start button and the spreadsheet warning itself.
frmDataLog::frmDataLog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data Log Setup"));
    auto* top = new QVBoxLayout(this);

    auto* saveIn = new QHBoxLayout;
    auto* lblSaveIn = new QLabel(QStringLiteral("Save &In:"), this);
    mCboFolder = new QComboBox(this);
    mCboFolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mCboFolder->setMinimumContentsLength(12);
    mCboFolder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblSaveIn->setBuddy(mCboFolder);
    // The buttons show only an icon, so the tip doubles as the name for screen readers.
    auto tool = [this](const QString& tip, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setIcon(style()->standardIcon(icon));
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    mUp = tool(QStringLiteral("Up One Level"), QStyle::SP_FileDialogToParent);
    mNew = tool(QStringLiteral("Create New Folder"), QStyle::SP_FileDialogNewFolder);
    mView = tool(QStringLiteral("View Menu"), QStyle::SP_FileDialogDetailedView);
    mViewMenu = new QMenu(this);
    // The action group makes List and Icons exclude each other.
    auto* styles = new QActionGroup(this);
    QAction* list = mViewMenu->addAction(QStringLiteral("&List"));
    QAction* icons = mViewMenu->addAction(QStringLiteral("&Icons"));
    for (QAction* a : {list, icons}) {
        a->setCheckable(true);
        styles->addAction(a);
    }
    list->setChecked(true);
    mView->setMenu(mViewMenu);
    mView->setPopupMode(QToolButton::InstantPopup);
    saveIn->addWidget(lblSaveIn);
    saveIn->addWidget(mCboFolder, 1);
    saveIn->addWidget(mUp);
    saveIn->addWidget(mNew);
    saveIn->addWidget(mView);
    top->addLayout(saveIn);

    mModel = new QFileSystemModel(this);
    // AllDirs exempts folders from the name filter, so they stay reachable whichever file type is
    // picked.
    mModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Files that do not match the type are hidden rather than shown greyed.
    mModel->setNameFilterDisables(false);
    mFiles = new QListView(this);
    mFiles->setModel(mModel);
    mFiles->setMinimumHeight(60);
    top->addWidget(mFiles, 1);
    connect(list, &QAction::triggered, this, [this] { mFiles->setViewMode(QListView::ListMode); });
    connect(icons, &QAction::triggered, this, [this] { mFiles->setViewMode(QListView::IconMode); });

    auto* form = new QGridLayout;
    auto* lblFileName = new QLabel(QStringLiteral("File &Name:"), this);
    mTxtFileName = new QLineEdit(this);
    lblFileName->setBuddy(mTxtFileName);
    auto* lblFileType = new QLabel(QStringLiteral("File &Type:"), this);
    mCboFileType = new QComboBox(this);
    mCboFileType->addItems({QStringLiteral("Comma Delimited (*.csv)"), QStringLiteral("Text (*.txt)")});
    lblFileType->setBuddy(mCboFileType);
    auto* lblSamples = new QLabel(QStringLiteral("&Samples:"), this);
    mTxtSamples = new QLineEdit(this);
    lblSamples->setBuddy(mTxtSamples);
    mImgWarn = new QToolButton(this);
    mImgWarn->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    mImgWarn->setToolTip(QStringLiteral("Excel Limitation"));
    mImgWarn->setAccessibleName(QStringLiteral("Excel Limitation"));
    mImgWarn->setFocusPolicy(Qt::StrongFocus);
    mImgWarn->setAutoRaise(true);
    auto* lblInterval = new QLabel(QStringLiteral("Inter&val:"), this);
    mTxtInterval = new QLineEdit(this);
    lblInterval->setBuddy(mTxtInterval);
    auto* lblSeconds = new QLabel(QStringLiteral("Sec (approx)"), this);
    mCmdStart = new QPushButton(QStringLiteral("Start"), this);
    mCmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    mCmdStart->setDefault(true);
    form->addWidget(lblFileName, 0, 0);
    form->addWidget(mTxtFileName, 0, 1, 1, 3);
    form->addWidget(lblFileType, 1, 0);
    form->addWidget(mCboFileType, 1, 1, 1, 3);
    form->addWidget(lblSamples, 2, 0);
    form->addWidget(mTxtSamples, 2, 1);
    form->addWidget(mImgWarn, 2, 2);
    form->addWidget(mCmdStart, 2, 4);
    form->addWidget(lblInterval, 3, 0);
    form->addWidget(mTxtInterval, 3, 1);
    form->addWidget(lblSeconds, 3, 2, 1, 2);
    form->addWidget(mCmdCancel, 3, 4);
    form->setColumnStretch(3, 1);
    top->addLayout(form);

    // At least 5500 by 4300 twips outside, and never smaller than its
    // controls need.
    setMinimumSize(top->minimumSize().expandedTo(QSize(Twips::toPixels(5500) - 16, Twips::toPixels(4300) - 38)));

    // Load.
    const QString saved = GetSetting(SettingsSection(), kPath,
                                      AppInfo::programPath(QStringLiteral("Data Log")) + QDir::separator());
    // A saved path without a folder part falls back to the program's own log folder.
    QString folder, name;
    SplitPath(saved, folder, name);
    if (folder.isEmpty())
        folder = AppInfo::programPath(QStringLiteral("Data Log"));
    // Created before the list is rooted there, since a folder that does not exist has no entry in
    // the model. Folders already present are left as they are.
    QDir().mkpath(folder);
    connect(mCboFileType, &QComboBox::currentIndexChanged, this, [this] { cboFileType_Click(); });
    setFolder(folder);
    // Anything but a .txt ending, including no name at all, selects comma delimited.
    mCboFileType->setCurrentIndex(name.toLower().endsWith(QStringLiteral(".txt")) ? 1 : 0);
    // Called by hand because index 0 is already current after the items are added, and setting it
    // again sends no change signal. It must come before the name is filled in, as it clears that
    // box.
    cboFileType_Click();
    mTxtFileName->setText(name);
    mTxtInterval->setText(GetSetting(SettingsSection(), kInterval, QStringLiteral("1.0")));
    mTxtSamples->setText(GetSetting(SettingsSection(), kSamples, QStringLiteral("50")));
    mCmdStart->setEnabled(!mTxtFileName->text().trimmed().isEmpty());
    updateWarning();
    const double w = GetSetting(SettingsSection(), kWidth, QStringLiteral("7300")).toDouble();
    const double h = GetSetting(SettingsSection(), kHeight, QStringLiteral("5300")).toDouble();
    // A saved size smaller than the present minimum is raised to it.
    resize(QSize(Twips::toPixels(w), Twips::toPixels(h)).expandedTo(minimumSize()));

    connect(mTxtFileName, &QLineEdit::textChanged, this,
            [this](const QString& t) { mCmdStart->setEnabled(!t.trimmed().isEmpty()); });
    connect(mTxtSamples, &QLineEdit::textChanged, this, [this] { updateWarning(); });
    connect(mTxtInterval, &QLineEdit::textChanged, this,
            [this] { mCmdStart->setEnabled(!mTxtFileName->text().isEmpty()); });
    for (QLineEdit* box : {mTxtSamples, mTxtInterval})
        box->installEventFilter(this);
    // A single click on a file only takes over its name; a folder has to be activated to be
    // opened.
    connect(mFiles, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (!mModel->isDir(i))
            mTxtFileName->setText(mModel->fileName(i));
    });
    connect(mFiles, &QListView::activated, this, [this](const QModelIndex& i) {
        if (mModel->isDir(i))
            setFolder(mModel->filePath(i));
        else
            mTxtFileName->setText(mModel->fileName(i));
    });
    // The item's data holds the full path, while its text is just the last part.
    connect(mCboFolder, &QComboBox::activated, this,
            [this](int i) { setFolder(mCboFolder->itemData(i).toString()); });
    connect(mUp, &QToolButton::clicked, this, [this] {
        QDir d(mFolder);
        if (d.cdUp())
            setFolder(d.absolutePath());
    });
    connect(mNew, &QToolButton::clicked, this, [this] {
        QDir d(mFolder);
        QString name = QStringLiteral("New Folder");
        // Looks for the first free name: with "New Folder" and "New Folder (2)" present it creates
        // "New Folder (3)". If the folder cannot be created, the list stays as it was.
        for (int n = 2; d.exists(name); ++n)
            name = QStringLiteral("New Folder (%1)").arg(n);
        if (d.mkdir(name)) {
            const QModelIndex i = mModel->index(d.filePath(name));
            mFiles->setCurrentIndex(i);
            mFiles->scrollTo(i);
        }
    });
    connect(mImgWarn, &QToolButton::clicked, this, [] {
        DialogService::instance().msgBox(
            QStringLiteral("Keep in mind that Microsoft Excel cannot work with data log files containing more than "
                           "65532 samples."),
            vbInformation, QStringLiteral("Excel Limitation"));
    });
    connect(mCmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(mCmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each call continues the chain from the widget placed by the one before, so their order
    // matters. Start comes ahead of the interval box, following the rows of the grid.
    setTabOrder(mCboFolder, mUp);
    setTabOrder(mUp, mNew);
    setTabOrder(mNew, mView);
    setTabOrder(mView, mFiles);
    setTabOrder(mFiles, mTxtFileName);
    setTabOrder(mTxtFileName, mCboFileType);
    setTabOrder(mCboFileType, mTxtSamples);
    setTabOrder(mTxtSamples, mImgWarn);
    setTabOrder(mImgWarn, mCmdStart);
    setTabOrder(mCmdStart, mTxtInterval);
    setTabOrder(mTxtInterval, mCmdCancel);
}

frmDataLog::~frmDataLog() = default;

// The way to change folders: setting the member alone would leave list, folder box and Up button
// on the old one. The path is made absolute, which the climb to the root in the folder box relies
// on.
void frmDataLog::setFolder(const QString& folder)
{
    mFolder = QDir(folder).absolutePath();
    mModel->setRootPath(mFolder);
    mFiles->setRootIndex(mModel->index(mFolder));
    fillFolderList();
    mUp->setEnabled(!QDir(mFolder).isRoot());
}

void frmDataLog::fillFolderList()
{
    QSignalBlocker block(mCboFolder);
    mCboFolder->clear();
    QStringList chain;
    // Climbs from the folder to the root and puts each parent in front, so /data/logs gives "/",
    // "/data", "/data/logs". A failed step up ends the loop as well.
    for (QDir d(mFolder);; ) {
        chain.prepend(d.absolutePath());
        if (d.isRoot() || !d.cdUp())
            break;
    }
    for (const QString& path : chain) {
        // A root has no file name of its own, so its whole path is shown instead.
        const QString name = QFileInfo(path).fileName();
        mCboFolder->addItem(name.isEmpty() ? path : name, path);
    }
    // The last entry is the folder itself.
    mCboFolder->setCurrentIndex(mCboFolder->count() - 1);
    mCboFolder->setToolTip(mFolder);
}

bool frmDataLog::commaDelimited() const
{
    // Decided by the visible text, so the entry added in the constructor has to keep its "*.csv".
    return mCboFileType->currentText().contains(QStringLiteral("*.csv"));
}

// Runs on each change of type and once during the load. Clearing the name also disables Start
// through the text signal, so a name must be typed or picked again.
void frmDataLog::cboFileType_Click()
{
    mModel->setNameFilters({commaDelimited() ? QStringLiteral("*.csv") : QStringLiteral("*.txt")});
    updateWarning();
    mTxtFileName->clear();
}

void frmDataLog::updateWarning()
{
    // Depends on both the sample count and the type, which is why changes to either lead here.
    mImgWarn->setVisible(DataLogSetup::tooManyForSpreadsheet(mTxtSamples->text(), commaDelimited()));
}

// Box 0 is samples, box 1 the interval. The settled text is remembered in mTag, which Escape puts
// back. Setting the text also sends the change signal, so the warning follows a corrected sample
// count.
void frmDataLog::settle(int box)
{
    QLineEdit* t = txt(box);
    t->setText(box == 0 ? DataLogSetup::settleSamples(t->text()) : DataLogSetup::settleInterval(t->text()));
    mTag[box] = t->text();
}

bool frmDataLog::eventFilter(QObject* watched, QEvent* e)
{
    const int box = watched == mTxtSamples ? 0 : watched == mTxtInterval ? 1 : -1;
    if (box < 0)
        return QDialog::eventFilter(watched, e);
    if (e->type() == QEvent::FocusOut) {
        // The event still goes on to the base class below, so the box handles its loss of focus as
        // usual.
        settle(box);
    } else if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        // Enter leaves the box instead of starting the log: focus goes to Start, or to Cancel
        // while Start is disabled, and the box settles on the way. Returning true keeps the key
        // from the dialog, whose default button would otherwise be pressed.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            (mCmdStart->isEnabled() ? static_cast<QWidget*>(mCmdStart) : mCmdCancel)->setFocus(Qt::TabFocusReason);
            return true;
        // Undoes the typing and leaves the box. The key is swallowed because the dialog itself
        // would close on Escape.
        case Qt::Key_Escape:
            txt(box)->setText(mTag[box]);
            mCmdStart->setFocus(Qt::TabFocusReason);
            return true;
        // Editing and movement keys pass untouched; Backspace, for one, carries text that the
        // character check below would see.
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            // Shortcuts such as Ctrl+V pass through, so pasted text is not screened here but only
            // when the box settles.
            if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                return false;
            if (k->text().isEmpty())
                return false;
            // True swallows the character, so a refused one never reaches the box.
            return !DataLogSetup::numberBoxTakes(k->text().front());
        }
    }
    return QDialog::eventFilter(watched, e);
}

void frmDataLog::cmdStart_Click()
{
    // The number boxes settle first, as leaving them does.
    settle(0);
    settle(1);
    const QString name = mTxtFileName->text().trimmed();
    // A refused name leaves the dialog open with nothing stored, so the user can correct it.
    if (!DataLogSetup::nameIsValid(name)) {
        DialogService::instance().msgBox(QStringLiteral("A file cannot contain any of the following characters:\r\n\r\n") +
                                             DataLogSetup::forbiddenCharacters(),
                                         vbExclamation, QStringLiteral("Invalid File Name"));
        return;
    }
    const QString path = DataLogSetup::pathOf(mFolder, name, commaDelimited());
    if (QFileInfo::exists(path)) {
        const int answer = DialogService::instance().msgBox(
            u'"' + path + QStringLiteral("\" already exists. Do you want to replace it?"), vbYesNo | vbExclamation,
            QStringLiteral("Save Data Log to:"));
        // Any answer but Yes returns to the dialog before a result or setting is written.
        if (answer != vbYes)
            return;
        // The log replaces the file once its new file exists.
    }
    // The checks are passed from here on. The results have to be set before accepting, because
    // that closes the dialog.
    mFilePath = path;
    SaveSetting(SettingsSection(), kPath, path);
    mInterval = mTxtInterval->text();
    SaveSetting(SettingsSection(), kInterval, mInterval);
    // The conversion gives 0 for text that is not a whole number, so it relies on the box having
    // been settled above.
    mSamples = mTxtSamples->text().toLongLong();
    SaveSetting(SettingsSection(), kSamples, QString::number(mSamples));
    accept();
}

// Accepting, cancelling and closing the window all end here, which makes it the one place to save
// the size. The path is emptied unless the result is accepted, so a choice from an earlier run
// cannot linger.
void frmDataLog::done(int result)
{
    if (result != QDialog::Accepted)
        mFilePath.clear();
    // Saved in twips, the unit the constructor converts back to pixels.
    SaveSetting(SettingsSection(), kWidth, QString::number(Twips::fromPixels(width())));
    SaveSetting(SettingsSection(), kHeight, QString::number(Twips::fromPixels(height())));
    QDialog::done(result);
}
