/*
 * Constructors append to and destructors remove from one static list, made on first use; the
 * lookup also passes over a connected lender that has no controller session.
 */
#include "SettingsLender.h"

namespace {
QList<SettingsLender*>& registry()
{
    static QList<SettingsLender*> list;
    return list;
}
} // namespace

SettingsLender::SettingsLender()
{
    registry().append(this);
}

SettingsLender::~SettingsLender()
{
    registry().removeAll(this);
}

QList<SettingsLender*> SettingsLender::all()
{
    return registry();
}

SettingsLender* SettingsLender::findConnected(const QString& rsrcName)
{
    for (SettingsLender* l : registry())
        if (l->lenderConnected() && l->lenderRsrcName() == rsrcName && l->lenderKiv())
            return l;
    return nullptr;
}
