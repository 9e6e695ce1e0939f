// Runs a test body under the "C" locale and again under one whose decimal
// sign is ","; a body that takes a QString is given that locale's decimal
// sign.
#pragma once

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>
#include <type_traits>

template <class F>
void inBothLocales(F&& body)
{
    const QLocale was;
    for (const QLocale& l : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(l);
        SCOPED_TRACE(l.name().toStdString());
        if constexpr (std::is_invocable_v<F&, QString>)
            body(QString(l.decimalPoint()));
        else
            body();
    }
    QLocale::setDefault(was);
}
