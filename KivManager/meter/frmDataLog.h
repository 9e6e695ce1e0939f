#pragma once

// "Data Log Setup": where a meter data log goes, how many samples it takes
// and how many seconds lie between them. The meter shows it modally and
// reads mFilePath (empty: no log), mSamples and mInterval after it closes.
// The dialog asks before a file is replaced but deletes nothing: the log's
// new file takes the old one's place once it has been made.

#include <QDialog>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;

class frmDataLog : public QDialog {
    Q_OBJECT
public:
    explicit frmDataLog(QWidget* parent = nullptr);
    ~frmDataLog() override;

    QString mFilePath;
    qint64 mSamples = 0;
    QString mInterval;

    // The parts, as the keyboard and the tests reach them.
    QComboBox* cboFolder() const { return mCboFolder; }
    QToolButton* cmdUp() const { return mUp; }
    QToolButton* cmdNewFolder() const { return mNew; }
    QToolButton* cmdView() const { return mView; }
    QListView* fileView() const { return mFiles; }
    QLineEdit* txtFileName() const { return mTxtFileName; }
    QComboBox* cboFileType() const { return mCboFileType; }
    QLineEdit* txt(int i) const { return i == 0 ? mTxtSamples : mTxtInterval; }
    QToolButton* imgWarn() const { return mImgWarn; }
    QPushButton* cmdStart() const { return mCmdStart; }
    QPushButton* cmdCancel() const { return mCmdCancel; }
    QString currentFolder() const { return mFolder; }

    void setFolder(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int result) override;

private:
    void cboFileType_Click();
    void updateWarning();
    void settle(int box);
    void cmdStart_Click();
    void fillFolderList();
    bool commaDelimited() const;

    QString mFolder;
    QString mTag[2];
    QComboBox* mCboFolder = nullptr;
    QToolButton* mUp = nullptr;
    QToolButton* mNew = nullptr;
    QToolButton* mView = nullptr;
    QMenu* mViewMenu = nullptr;
    QFileSystemModel* mModel = nullptr;
    QListView* mFiles = nullptr;
    QLineEdit* mTxtFileName = nullptr;
    QComboBox* mCboFileType = nullptr;
    QLineEdit* mTxtSamples = nullptr;
    QLineEdit* mTxtInterval = nullptr;
    QToolButton* mImgWarn = nullptr;
    QPushButton* mCmdStart = nullptr;
    QPushButton* mCmdCancel = nullptr;
};
