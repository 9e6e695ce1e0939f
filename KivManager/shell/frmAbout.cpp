/*
 * Shows a modal box with the program's version and a report on the VISA library: its version,
 * manufacturer and the resources it finds. The library is reached only through the functions in
 * VisaLibraryInfo, which system() binds to VisaSession and a caller can replace. The constructor
 * builds the widgets and then runs Form_Load, which gathers the report in mResText and shows it in
 * one go. A KivError from the library becomes text in the report instead of keeping the box from
 * opening. The System Info button starts an external tool.
 */
#include "frmAbout.h"

#include "AppInfo.h"
#include "DialogService.h"
#include "KivError.h"
#include "Twips.h"
#include "VisaSession.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Line break of the collected report; Form_Load turns it into a plain newline for display.
const QString kCrLf = QStringLiteral("\r\n");

QString errorText(long number, const QString& description)
{
    // Number 5 with the description "No device" gives "Error 5 (No device)".
    return QStringLiteral("Error ") + QString::number(number) + QStringLiteral(" (") + description + u')';
}
} // namespace

VisaLibraryInfo VisaLibraryInfo::system()
{
    // Only the functions are stored here; the library is first called when Form_Load runs them.
    VisaLibraryInfo v;
    v.version = [] { return VisaSession::ResourceImplVersion(); };
    v.manufacturer = [] { return VisaSession::ResourceManufacturerName(); };
    v.findResource = [](const QString& q) { return VisaSession::FindResource(q); };
    return v;
}

QString frmAbout::VersionText(quint32 version)
{
    // The top 12 bits are the major number, the next 12 the minor and the low 8 the sub-minor.
    // 0x00500800 gives 5, then 0x5008 & 0xFFF = 8, then 0, so "5.8.0".
    return QStringLiteral("%1.%2.%3").arg(version >> 20).arg((version >> 8) & 0xFFF).arg(version & 0xFF);
}

QString frmAbout::fileDescription()
{
    return QStringLiteral("View, Edit and Control Kiv Settings");
}

QString frmAbout::legalCopyright()
{
    return QStringLiteral("Copyright \u00A9 the Kiv Manager developers. All rights reserved.");
}

QStringList& frmAbout::sysInfoTools()
{
    // Listed in order of preference. The list is returned by reference, so a change made by a
    // caller lasts for the rest of the run.
    static QStringList tools = {QStringLiteral("hardinfo2"), QStringLiteral("hardinfo"),
                                QStringLiteral("gnome-system-monitor"), QStringLiteral("plasma-systemmonitor"),
                                QStringLiteral("ksysguard"), QStringLiteral("xfce4-taskmanager")};
    return tools;
}

frmAbout::frmAbout(QWidget* parent, VisaLibraryInfo visa) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setModal(true);

    picIcon = new QLabel(this);
    picIcon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    lblTitle = new QLabel(this);
    lblTitle->setWordWrap(true);
    lblTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCopyright = new QLabel(this);
    lblCopyright->setWordWrap(true);
    lblDescription = new QLabel(QStringLiteral("Available Resources:"), this);
    rtfRes = new QTextEdit(this);
    rtfRes->setReadOnly(true);
    rtfRes->setMinimumHeight(140);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    auto* top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblDescription);
    // The stretch gives spare height to the resource list instead of the labels.
    texts->addWidget(rtfRes, 1);
    top->addLayout(texts, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    buttons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCopyright, 1);
    auto* outer = new QGridLayout(this);
    outer->addLayout(top, 0, 0);
    outer->addLayout(buttons, 0, 1);
    // Row 1 spans both columns, so the notice runs below the buttons as well.
    outer->addLayout(bottom, 1, 0, 1, 2);
    resize(560, 380);

    // Must come after the widgets are made, since it fills them. The resource search runs inside
    // the constructor, so the box can appear only once it has finished.
    Form_Load(visa);
}

void frmAbout::append(const QString& text)
{
    // Only the buffer grows; the text box is not touched until Form_Load sets its text.
    mResText += text;
}

void frmAbout::Form_Load(const VisaLibraryInfo& visa)
{
    setWindowTitle(QStringLiteral("About ") + AppInfo::title());
    lblTitle->setText(fileDescription() + kCrLf + kCrLf + QStringLiteral("Version ")
                      + QStringLiteral("%1.%2.%3")
                            .arg(AppInfo::versionMajor())
                            .arg(AppInfo::versionMinor())
                            .arg(AppInfo::versionRevision())
                      + kCrLf + legalCopyright());
    // The third-party parts this program is built on, and nothing else.
    lblCopyright->setText(QStringLiteral(
        "Built with Qt, SQLite, SQLiteCpp, libsodium, libtirpc and KissFFT, each under its own "
        "licence. Qt is a trademark of The Qt Company Ltd. Other brands or products are trademarks of "
        "their respective holders."));

    // Override cursors are stacked, so this call needs the matching restoreOverrideCursor() at the
    // end; a return added in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mResText.clear();
    rtfRes->clear();
    // The indented lines start with a tab, so this distance is their indent: 400 twips, or 20
    // points.
    rtfRes->setTabStopDistance(Twips::toPixels(400));
    append(QStringLiteral("Visa: "));
    // A flag of its own tells success from failure, so no version number has to serve as an error
    // value.
    bool haveVersion = false;
    quint32 version = 0;
    try {
        // A function that is not set is reported the same way as a library that fails.
        if (!visa.version)
            throw KivError(VisaErr::LibraryNotFound, VisaErr::source(), QStringLiteral("No VISA library"));
        version = visa.version();
        haveVersion = true;
    } catch (const KivError& e) {
        append(errorText(e.number(), e.description()));
    } catch (const std::exception& e) {
        // Other exceptions carry no VISA error number, so a fixed one is shown with their text.
        append(errorText(VisaErr::LibraryNotFound, QString::fromLocal8Bit(e.what())));
    }
    // When the version cannot be read, the manufacturer and resources are not asked for, and the
    // report ends with the error.
    if (haveVersion) {
        append(kCrLf + u'\t' + QStringLiteral("Version: ") + VersionText(version) + kCrLf);
        QString maker;
        try {
            // An unset function leaves the name blank, and a KivError puts its text in the name's
            // place; the resource search follows in both cases.
            maker = visa.manufacturer ? visa.manufacturer() : QString();
        } catch (const KivError& e) {
            maker = errorText(e.number(), e.description());
        }
        append(u'\t' + QStringLiteral("Manufacturer: ") + maker + kCrLf + kCrLf);
        append(QStringLiteral("Resources:") + kCrLf);
        try {
            if (!visa.findResource)
                throw KivError(VisaErr::NotSupported, VisaErr::source(), QStringLiteral("Resource search not available"));
            // In a VISA search expression "?" is any one character and "*" repeats it, so every
            // resource matches.
            const QStringList found = visa.findResource(QStringLiteral("?*"));
            QStringList lines;
            for (const QString& r : found)
                lines << u'\t' + r;
            // Joining puts breaks only between the lines: A and B become tab A, break, tab B. An
            // empty result adds nothing below the heading.
            append(lines.join(kCrLf));
        } catch (const KivError& e) {
            append(u'\t' + errorText(e.number(), e.description()));
        } catch (const std::exception& e) {
            append(u'\t' + errorText(VisaErr::Io, QString::fromLocal8Bit(e.what())));
        }
    }
    QString shown = mResText;
    // The replacement works on a copy, so mResText keeps its original line breaks.
    shown.replace(kCrLf, QStringLiteral("\n"));
    rtfRes->setPlainText(shown);
    QApplication::restoreOverrideCursor();
}

void frmAbout::StartSysInfo()
{
    for (const QString& tool : sysInfoTools()) {
        const QString exe = QStandardPaths::findExecutable(tool);
        // A tool that is not installed gives an empty path, and one that fails to start is passed
        // over too; the message below appears only when the whole list is used up. A detached tool
        // keeps running after this program ends.
        if (!exe.isEmpty() && QProcess::startDetached(exe, {}))
            return;
    }
    MsgBox(QStringLiteral("System Information Is Unavailable At This Time"), vbOKOnly, AppInfo::title());
}
