#include "AppWindows.h"

#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace AppWindows {

QWidget* openSessionWindow(const QString& title, const QString& path, int mode)
{
    auto* w = new frmViewEdit;
    w->InitTable(title, path, mode);
    if (!w->Load())
        return nullptr;  // it has reported why and is on its way out
    w->ShowWindow();
    return w;
}

WindowFactories factories()
{
    WindowFactories f;
    f.openSessionWindow = &openSessionWindow;
    f.openStudio = []() -> QWidget* {
        auto* s = new frmKivStudio;
        WindowRegistry::add(s);
        WindowRegistry::showAsChild(s);
        return s;
    };
    return f;
}

} // namespace AppWindows

// ---------------------------------------------------------------- stand-ins

frmKivStudio::frmKivStudio(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmKivStudio"));
    setWindowTitle(QStringLiteral("KIV Studio"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(QStringLiteral("The Studio's live controls are not part of this version.\n"
                                           "Use File > KIV Control for a live controller session."),
                            this);
    text->setAlignment(Qt::AlignCenter);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(text);
    resize(420, 160);
}

frmKivStudio::~frmKivStudio()
{
    WindowRegistry::remove(this);
}

void frmKivStudio::unloadStudio()
{
    WindowRegistry::remove(this);
    WindowRegistry::frameOf(this)->close();
}
