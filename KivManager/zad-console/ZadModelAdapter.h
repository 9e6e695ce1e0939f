#pragma once

// The selected model's record of the ZAD window's models file, as the test
// run reads it.

#include "ZadInterfaces.h"
#include "ZadModels.h"

class ZadModelAdapter : public ZadModelRecord {
public:
    explicit ZadModelAdapter(const ZadModels& models) : mModels(models) {}
    QString text(const QString& field) const override { return mModels.text(field); }
    float number(const QString& field) const override { return mModels.number(field); }

private:
    const ZadModels& mModels;
};
