#pragma once

// Program 0 of a controller simulator as the simulated bench reads it: one
// field as text or as a number.

#include "NumberText.h"
#include "SimController.h"
#include "SimStore.h"

#include <QString>

struct SimProgramZero {
    SimTable* table = nullptr;
    int row = -1;

    explicit SimProgramZero(SimController* sim)
    {
        if (!sim || !sim->isOpen())
            return;
        table = sim->store()->table(u"Program");
        if (table) {
            const int f = table->fieldIndex(u"Program");
            row = f < 0 ? -1 : table->findRow(f, 0);
        }
    }
    bool valid() const { return row >= 0; }
    QString text(const char* field) const
    {
        const int f = table->fieldIndex(QString::fromLatin1(field));
        if (f < 0 || !table->value(row, f).isValid())
            return QString();
        return table->text(row, f);
    }
    // 0 when missing or no number.
    double number(const char* field) const { return KivText::parseInvariant(text(field)).value_or(0.0); }
};
