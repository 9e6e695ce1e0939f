#include "ZadKivMeterAdapter.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "KivSessionLink.h"
#include "MeterEngine.h"
#include "SessionReads.h"
#include "Twips.h"
#include "WaveGraphView.h"
#include "clsKiv.h"

#include <QImage>
#include <QPainter>
#include <QScopeGuard>

namespace {

[[noreturn]] void cannot(const QString& what) { throw KivError(KivErr::BadData, QStringLiteral("KIV"), what); }

} // namespace

ZadKivMeterAdapter::ZadKivMeterAdapter(std::function<ControllerEngine*()> engine,
                                       std::function<void(const QString&)> error)
    : mEngine(std::move(engine)), mError(std::move(error)), mMeter(std::make_unique<MeterEngine>())
{
    mMeter->mVIEnabled = VI::all();
    // A failed reading is the controller's error; a failed waveform fetch
    // is raised to the step instead (RefreshWaveforms).
    QObject::connect(mMeter.get(), &MeterEngine::Error, mMeter.get(), [this](const QString& text) {
        if (mFetchFailure)
            *mFetchFailure = text;
        else if (mError)
            mError(text);
    });
    // The waveform fetch reads its long replies a piece at a time from the
    // controller session the engine holds at that moment.
    mMeter->readRepliesFrom([this] { return present().kiv; }, QStringLiteral("KIV"));
}

ZadKivMeterAdapter::~ZadKivMeterAdapter() = default;

ZadKivMeterAdapter::Present ZadKivMeterAdapter::present() const
{
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    if (!e || !e->connected())
        return {};
    SessionReader* reader = e->reader();
    Present p;
    p.link = e->link() ? e->link() : (reader ? reader->kiv() : nullptr);
    p.kiv = reader ? reader->mKiv() : nullptr;
    if (!p.kiv)
        if (auto* link = dynamic_cast<KivSessionLink*>(p.link))
            p.kiv = &link->kiv();
    return p;
}

void ZadKivMeterAdapter::attach()
{
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    mMeter->setLink(present().link);
    if (e) {
        mMeter->setModel(e->identity().mModel);
        mMeter->setResourceName(e->session().rsrcName);
    }
}

void ZadKivMeterAdapter::RefreshVoltsAmps(bool readForm)
{
    attach();
    // A reading that fails leaves no values of an earlier one behind.
    mMeter->mVIData.clear();
    mMeter->RefreshVoltsAmps(readForm);
}

QString ZadKivMeterAdapter::gridVI(int row, int column) const { return mMeter->grid().cell(row, column); }
QString ZadKivMeterAdapter::mVIData() const { return mMeter->mVIData; }

int ZadKivMeterAdapter::rowCount() const { return mMeter->grid().rows(); }
int ZadKivMeterAdapter::columnCount() const { return mMeter->grid().columns(); }
bool ZadKivMeterAdapter::rowHidden(int row) const { return mMeter->grid().rowHidden(row); }
QString ZadKivMeterAdapter::cellText(int row, int column) const { return mMeter->grid().cell(row, column); }

void ZadKivMeterAdapter::RefreshWaveforms()
{
    attach();
    mCaptured = false;
    QString failure;
    {
        mFetchFailure = &failure;
        const auto done = qScopeGuard([this] { mFetchFailure = nullptr; });
        mMeter->RefreshWaveforms();
    }
    // The step stops here rather than read the angles of a part capture.
    if (!failure.isEmpty())
        cannot(failure);
    if (!mMeter->wave().mDateTime.isValid())
        cannot(QStringLiteral("The KIV meter's waveforms were not read."));
    mCaptured = true;
}

void ZadKivMeterAdapter::tick(int trace, bool on)
{
    WaveCapture& w = mMeter->wave();
    // As the trace's check box: a change of its tick shows or hides it.
    if (w.PlotVisible(trace) != on)
        w.selectTrace(trace);
}

void ZadKivMeterAdapter::setCkbVoltPhase(int phase, bool on)
{
    if (phase >= 0 && phase < 3)
        tick(2 * phase, on);
}

void ZadKivMeterAdapter::setCkbAmpPhase(int phase, bool on)
{
    if (phase >= 0 && phase < 3)
        tick(2 * phase + 1, on);
}

void ZadKivMeterAdapter::requireCapture() const
{
    if (!mCaptured)
        cannot(QStringLiteral("The KIV meter holds no waveforms: they have not been read."));
}

float ZadKivMeterAdapter::GetPhaseAngle(int kind, int phase, QRgb& colour) const
{
    requireCapture();
    QColor c;
    const float angle = mMeter->wave().GetPhaseAngle(kind, phase, &c);
    colour = c.rgb();
    return angle;
}

void ZadKivMeterAdapter::setWindowSize(int widthTwips, int heightTwips)
{
    mWidthTwips = widthTwips;
    mHeightTwips = heightTwips;
}

QImage ZadKivMeterAdapter::graphImage() const
{
    requireCapture();
    // The graph as the meter's waveform view draws it, at the window's size.
    const QSize size(std::max(1, Twips::toPixels(mWidthTwips)), std::max(1, Twips::toPixels(mHeightTwips)));
    WaveGraphView view;
    view.setGraph(&mMeter->wave().graph);
    view.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}
