/*
 * Builds the backup reminder and decides whether it has to appear. RunBackupReminder reads the
 * stored setting, shows the dialog modally and then acts on mBackup, which only the Backup button
 * sets to true. The tick box is loaded from the same setting when the dialog is built and written
 * back once when it closes, so the user's tick decides whether the next call shows the dialog
 * again.
 */
#include "frmWarnBackup.h"

#include "AppSettings.h"
#include "DialogService.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "frmMDI.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
const QString kKey = QStringLiteral("Prompt Backup");

// "Prompt Backup" as a whole number; `fallback` when it is no number.
int promptBackupValue(const QString& def, int fallback)
{
    // def stands in for a missing setting, fallback for one that can't be read as a 32-bit whole
    // number.
    const auto v = KivText::parseInvariant(GetSetting(SettingsSection(), kKey, def).trimmed());
    if (!v)
        return fallback;
    const auto i = KivText::toInt32(*v);
    return i ? *i : fallback;
}
} // namespace

frmWarnBackup::frmWarnBackup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWarnBackup"));
    setWindowTitle(QStringLiteral("Backup Reminder"));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* disk = new QLabel(this);
    disk->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(32, 32));
    lblMessage = new QLabel(this);
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumWidth(360);
    ckbFuture = new QCheckBox(QStringLiteral("Remind me later"), this);
    cmdSave = new QPushButton(QStringLiteral("Backup"), this);
    cmdSave->setDefault(true);
    cmdContinue = new QPushButton(QStringLiteral("Skip"), this);
    connect(cmdSave, &QPushButton::clicked, this, &frmWarnBackup::cmdSave_Click);
    connect(cmdContinue, &QPushButton::clicked, this, &frmWarnBackup::cmdContinue_Click);

    auto* pictures = new QVBoxLayout;
    pictures->addWidget(icon);
    pictures->addWidget(disk);
    pictures->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(pictures);
    top->addWidget(lblMessage, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ckbFuture);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdContinue);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(buttons);

    // Comes last because it fills the label and the tick box created above.
    Form_Load();
}

frmWarnBackup::~frmWarnBackup()
{
    // Catches a dialog destroyed without done(). The tick box still exists here, since child
    // widgets are deleted later, by the base class.
    Form_Unload();
}

QString frmWarnBackup::messageText()
{
    return QStringLiteral("Kiv Manager allows you to change values stored in your KIV. "
                          "It is strongly recommended that you save a backup copy of your settings now before "
                          "you continue.\r\n\r\nNote: You can backup your KIV anytime by pressing the \"Read "
                          "Settings From KIV\" icon in the toolbar.");
}

void frmWarnBackup::Form_Load()
{
    mBackup = false;
    lblMessage->setText(messageText());
    // The default is "0" here but "1" in RunBackupReminder. With nothing stored, the reminder
    // therefore appears with the box clear, and closing it stores "0": it stays away unless the
    // user ticks the box.
    ckbFuture->setChecked(promptBackupValue(QStringLiteral("0"), 0) != 0);
}

void frmWarnBackup::cmdSave_Click()
{
    mBackup = true;
    accept();
}

void frmWarnBackup::cmdContinue_Click()
{
    reject();
}

void frmWarnBackup::done(int result)
{
    // Accept, reject and Escape all end here, so the setting is stored however the dialog is
    // closed.
    Form_Unload();
    QDialog::done(result);
}

void frmWarnBackup::Form_Unload()
{
    if (mUnloaded)
        return;
    mUnloaded = true;
    SaveSetting(SettingsSection(), kKey, ckbFuture->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RunBackupReminder(bool simulation)
{
    if (simulation || promptBackupValue(QStringLiteral("1"), 1) != 1)
        return false;
    frmWarnBackup dlg(frmMDI::instance());
    ShowModal(dlg);
    // Stays false when the dialog was closed without a button.
    const bool backup = dlg.mBackup;
    if (backup)
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileRead_Click();
    return backup;
}
