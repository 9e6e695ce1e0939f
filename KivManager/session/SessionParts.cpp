#include "SessionParts.h"

#include "KivError.h"

#include "LinkReader.h"
#include "frmReceiveSettings.h"
#include "VisaSession.h"
#include "frmConnectSettings.h"
#include "frmViewEdit.h"

#include "PathHelpers.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
SessionParts::ReaderFactory gReader;
SessionParts::WriterFactory gWriter;
SessionParts::MeterFactory gMeter;
SessionParts::TransientFactory gTransient;

// The meter window until the meter part provides its own: a window with the
// meter's captions and toolbar that takes no readings of its own.
class MeterStandIn : public SessionMeter {
public:
    MeterStandIn()
    {
        mWindow = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(mWindow.get());
        tlbMeter = new QToolBar(mWindow.get());
        for (const char* key : {"VI", "VHARM", "AHARM", "REFRESH"}) {
            QAction* a = tlbMeter->addAction(QString::fromLatin1(key));
            a->setObjectName(QString::fromLatin1(key));
            a->setCheckable(QLatin1String(key) != QLatin1String("REFRESH"));
        }
        fraWavePhase = new QLabel(QStringLiteral("Volts and amps readings are shown by the meter."), mWindow.get());
        l->addWidget(tlbMeter);
        l->addWidget(fraWavePhase);
        mWindow->resize(360, 200);
        mWindow->hide();
    }
    QWidget* window() override { return mWindow.get(); }
    void Init(clsKiv*, const QString&, bool hasHarmonics, const QString& rsrcName, frmViewEdit*, int) override
    {
        mWindow->setWindowTitle(QStringLiteral("KIV Volts/Amps - ") + ResourceDisplayName(rsrcName));
        for (QAction* a : tlbMeter->actions())
            if (a->objectName() == QLatin1String("VHARM") || a->objectName() == QLatin1String("AHARM"))
                a->setVisible(hasHarmonics);
    }
    bool DataLogging() const override { return false; }
    void StopDataLog(int) override {}
    bool standIn() const override { return true; }
    void setToolbarEnabled(bool e) override { tlbMeter->setEnabled(e); }
    void setWavePhaseEnabled(bool e) override { fraWavePhase->setEnabled(e); }
    void pressVI() override
    {
        for (QAction* a : tlbMeter->actions())
            if (a->objectName() == QLatin1String("VI"))
                a->setChecked(true);
    }

    QToolBar* tlbMeter = nullptr;
    QLabel* fraWavePhase = nullptr;

private:
    std::unique_ptr<QWidget> mWindow;
};
} // namespace

namespace SessionParts {

void setReaderFactory(ReaderFactory f) { gReader = std::move(f); }
void setWriterFactory(WriterFactory f) { gWriter = std::move(f); }
void setMeterFactory(MeterFactory f) { gMeter = std::move(f); }
void setTransientFactory(TransientFactory f) { gTransient = std::move(f); }

std::unique_ptr<SessionReader> makeReader(frmViewEdit* owner)
{
    if (gReader)
        return gReader(owner);
    auto reader = std::make_unique<LinkReader>();
    reader->lineSettings = [](VisaSession& visa) {
        QString stored;
        frmConnectSettings::GetVISA(visa, stored);
    };
    reader->steps().confirm = frmReceiveSettings::confirmByMessageBox;
    return reader;
}
std::unique_ptr<SessionWriter> makeWriter(frmViewEdit* owner)
{
    if (gWriter)
        return gWriter(owner);
    return std::make_unique<LinkWriter>();
}
std::unique_ptr<SessionMeter> makeMeter(frmViewEdit* owner)
{
    if (gMeter)
        return gMeter(owner);
    return std::make_unique<MeterStandIn>();
}
std::unique_ptr<SessionTransient> makeTransient(frmViewEdit* owner)
{
    // The transient view comes from its own library (installed at start).
    return gTransient ? gTransient(owner) : nullptr;
}

} // namespace SessionParts
