#include "ZadCalibrationWiring.h"

#include "ZadDigitizerAdapter.h"
#include "ZadSessionAdapter.h"
#include "ZadStationAdapter.h"
#include "frmZAD.h"

#include <QObject>

namespace {

class Adapters : public QObject {
public:
    explicit Adapters(frmZAD& w)
        : QObject(&w), daq([&w] { return w.mFrmDaq6133(); }), session([&w] { return &w.mFrmKiv(); }), station(w)
    {
    }
    ZadDigitizerAdapter daq;
    ZadSessionAdapter session;
    ZadStationAdapter station;
};

} // namespace

void ZadCalibrationWiring::wire(frmZAD& window, ZadWiring& wiring)
{
    auto* a = new Adapters(window);
    wiring.digitizer = &a->daq;
    wiring.digitizerMeter = &a->daq;
    wiring.session = &a->session;
    wiring.kFactors = &a->session;
    wiring.station = &a->station;
}
