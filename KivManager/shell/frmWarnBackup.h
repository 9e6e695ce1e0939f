#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The backup reminder: shown before a window connects to a controller, it
// suggests reading the controller's settings into a file first. "Remind me
// later" is stored as "Prompt Backup" (1 or 0) whenever the dialog closes.
class frmWarnBackup : public QDialog {
    Q_OBJECT
public:
    explicit frmWarnBackup(QWidget* parent = nullptr);
    ~frmWarnBackup() override;

    // True when the user chose "Backup".
    bool mBackup = false;

    QLabel* lblMessage = nullptr;
    QCheckBox* ckbFuture = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdContinue = nullptr;

    void cmdSave_Click();
    void cmdContinue_Click();

    static QString messageText();

    void done(int result) override;

private:
    void Form_Load();
    void Form_Unload();

    bool mUnloaded = false;
};

// What a window about to connect to a real controller runs: when "Prompt
// Backup" (default "1") asks for it, the reminder is shown modally, and when
// the user chose "Backup" the main window's Read command runs. True when the
// user chose "Backup". A simulation needs no backup: nothing is shown.
bool RunBackupReminder(bool simulation);
