#include "frmMDI.h"

#include "AppInfo.h"

#include <QMdiArea>

frmMDI::frmMDI(QWidget* parent) : QMainWindow(parent)
{
    mMdiArea = new QMdiArea(this);
    setCentralWidget(mMdiArea);
    setWindowTitle(QStringLiteral("%1 v%2.%3.%4")
                       .arg(AppInfo::title())
                       .arg(AppInfo::versionMajor())
                       .arg(AppInfo::versionMinor())
                       .arg(AppInfo::versionRevision()));
    resize(800, 600);
}

frmMDI::~frmMDI() = default;
