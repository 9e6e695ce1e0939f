/*
 * Gathers the adapters between the ZAD window and its run in one object owned by the window, and
 * puts their addresses into the run's wiring. The same object filters the OK button's key events.
 */
#include "ZadCalibrationWiring.h"

#include "ZadDigitizerAdapter.h"
#include "ZadKivMeterAdapter.h"
#include "ZadSessionAdapter.h"
#include "ZadStationAdapter.h"
#include "frmZAD.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QPushButton>
#include <QObject>

namespace {

class Adapters : public QObject {
public:
    // The lambdas look up the digitizer and the engine at each call instead of keeping what the
    // window holds now.
    explicit Adapters(frmZAD& w)
        : QObject(&w), daq([&w] { return w.mFrmDaq6133(); }), session([&w] { return &w.mFrmKiv(); }), station(w),
          kivMeter([&w] { return &w.mFrmKiv(); },
                   [&w](const QString& text) { w.mFrmKiv_Error(text, QDateTime::currentDateTime()); })
    {
        w.cmdOK->installEventFilter(this);
    }
    // Enter on OK is the operator's OK too, as it would be in a dialog.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            auto* ok = qobject_cast<QPushButton*>(watched);
            if (ok && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                ok->click();
                // Returning true ends the event here, so the button does not handle the same key
                // again.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }
    ZadDigitizerAdapter daq;
    ZadSessionAdapter session;
    ZadStationAdapter station;
    ZadKivMeterAdapter kivMeter;
};

} // namespace

void ZadCalibrationWiring::wire(frmZAD& window, ZadWiring& wiring)
{
    auto* a = new Adapters(window);
    // One adapter serves two roles here, as the session adapter does below.
    wiring.digitizer = &a->daq;
    wiring.digitizerMeter = &a->daq;
    wiring.session = &a->session;
    wiring.kFactors = &a->session;
    wiring.station = &a->station;
    wiring.kivMeter = &a->kivMeter;
}
