#include "ZadKivMeterAdapter.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "MeterEngine.h"
#include "SessionReads.h"

#include <QImage>

ZadKivMeterAdapter::ZadKivMeterAdapter(std::function<ControllerEngine*()> engine,
                                       std::function<void(const QString&)> error)
    : mEngine(std::move(engine)), mMeter(std::make_unique<MeterEngine>())
{
    mMeter->mVIEnabled = VI::all();
    QObject::connect(mMeter.get(), &MeterEngine::Error, mMeter.get(), [error](const QString& text) {
        if (error)
            error(text);
    });
}

ZadKivMeterAdapter::~ZadKivMeterAdapter() = default;

void ZadKivMeterAdapter::RefreshVoltsAmps(bool readForm)
{
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    SessionLink* link = e ? (e->link() ? e->link() : (e->reader() ? e->reader()->kiv() : nullptr)) : nullptr;
    mMeter->setLink(e && e->connected() ? link : nullptr);
    if (e)
        mMeter->setModel(e->identity().mModel);
    // A reading that fails leaves no values of an earlier one behind.
    mMeter->mVIData.clear();
    mMeter->RefreshVoltsAmps(readForm);
}

QString ZadKivMeterAdapter::gridVI(int row, int column) const { return mMeter->grid().cell(row, column); }
QString ZadKivMeterAdapter::mVIData() const { return mMeter->mVIData; }

void ZadKivMeterAdapter::noWaveforms() const
{
    throw KivError(KivErr::BadData, QStringLiteral("KIV"),
                   QStringLiteral("The KIV meter's waveforms cannot be read in this version of the program."));
}

void ZadKivMeterAdapter::RefreshWaveforms() { noWaveforms(); }
float ZadKivMeterAdapter::GetPhaseAngle(int, int, QRgb&) const { noWaveforms(); }
QImage ZadKivMeterAdapter::graphImage() const { noWaveforms(); }
