#include "ZadKivMeterAdapter.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "KivSessionLink.h"
#include "MeterEngine.h"
#include "SessionReads.h"
#include "VisaErrors.h"
#include "WaveGraphView.h"
#include "clsKiv.h"

#include <QImage>
#include <QPainter>

namespace {

[[noreturn]] void cannot(const QString& what) { throw KivError(KivErr::BadData, QStringLiteral("KIV"), what); }

} // namespace

ZadKivMeterAdapter::ZadKivMeterAdapter(std::function<ControllerEngine*()> engine,
                                       std::function<void(const QString&)> error)
    : mEngine(std::move(engine)), mError(std::move(error)), mMeter(std::make_unique<MeterEngine>())
{
    mMeter->mVIEnabled = VI::all();
    QObject::connect(mMeter.get(), &MeterEngine::Error, mMeter.get(), [this](const QString& text) {
        if (mError)
            mError(text);
    });
    // The waveform fetch reads its long replies a piece at a time from the
    // controller session the engine holds at that moment.
    mMeter->readChunk = [this](int count) {
        clsKiv* kiv = session();
        if (!kiv)
            cannot(QStringLiteral("The KIV meter has no controller session."));
        return kiv->ReadChunk(count);
    };
    mMeter->visaStatus = [this]() -> long {
        clsKiv* kiv = session();
        return kiv ? kiv->VisaStatus() : 0;
    };
    mMeter->dropReply = [this] {
        clsKiv* kiv = session();
        if (!kiv)
            return;
        if (kiv->SimMode) {
            while (kiv->VisaStatus() == VisaStatusCode::MoreData)
                kiv->ReadChunk(1 << 16);
        } else {
            kiv->MarkOutOfStep();
        }
    };
}

ZadKivMeterAdapter::~ZadKivMeterAdapter() = default;

clsKiv* ZadKivMeterAdapter::session() const
{
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    if (!e || !e->connected())
        return nullptr;
    if (e->reader())
        if (clsKiv* kiv = e->reader()->mKiv())
            return kiv;
    if (auto* link = dynamic_cast<KivSessionLink*>(e->link()))
        return &link->kiv();
    return nullptr;
}

void ZadKivMeterAdapter::attach()
{
    ControllerEngine* e = mEngine ? mEngine() : nullptr;
    SessionLink* link = e ? (e->link() ? e->link() : (e->reader() ? e->reader()->kiv() : nullptr)) : nullptr;
    mMeter->setLink(e && e->connected() ? link : nullptr);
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
    const QMetaObject::Connection c = QObject::connect(mMeter.get(), &MeterEngine::Error, mMeter.get(),
                                                       [&failure](const QString& text) { failure = text; });
    mMeter->RefreshWaveforms();
    QObject::disconnect(c);
    // The meter reported the failure as the controller's error; the step
    // stops here rather than read the angles of a part capture.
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
    // The graph as the meter's waveform view draws it, at the window's size
    // (15 twips a pixel).
    const QSize size(std::max(1, mWidthTwips / 15), std::max(1, mHeightTwips / 15));
    WaveGraphView view;
    view.setGraph(&mMeter->wave().graph);
    view.resize(size);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}
