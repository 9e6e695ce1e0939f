#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;

// What the About box asks the VISA layer. Each call may throw KivError;
// the box writes the error into its text instead.
struct VisaLibraryInfo {
    std::function<quint32()> version;              // ResourceImplVersion
    std::function<QString()> manufacturer;         // ResourceManufacturerName
    std::function<QStringList(const QString&)> findResource;
    // The program's own VISA layer. It looks only at this computer's serial
    // ports and USB test-and-measurement devices; nothing goes onto a network.
    static VisaLibraryInfo system();
};

// The About box: description and version, the trademark notice, and what
// the VISA layer reports about itself and the resources it can see.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr, VisaLibraryInfo visa = VisaLibraryInfo::system());

    // "5.1.0" for 0x00500100: top 12 bits, next 12 bits, low 8 bits.
    static QString VersionText(quint32 version);
    // The program's description and legal notice.
    static QString fileDescription();
    static QString legalCopyright();

    // Starts the desktop's system-information tool; says so when there is none.
    void StartSysInfo();
    // The tools StartSysInfo tries, in order (program names on the PATH).
    static QStringList& sysInfoTools();

    // The text of the resources box, lines joined by CR LF.
    QString resourcesText() const { return mResText; }

    QLabel* lblTitle = nullptr;
    QLabel* lblCopyright = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* picIcon = nullptr;
    QTextEdit* rtfRes = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

private:
    void Form_Load(const VisaLibraryInfo& visa);
    void append(const QString& text);

    QString mResText;
};
