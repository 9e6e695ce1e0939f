#include "SessionParts.h"

#include "KivError.h"

#include "LinkReader.h"
#include "frmReceiveSettings.h"
#include "VisaSession.h"
#include "frmConnectSettings.h"
#include "frmViewEdit.h"

namespace {
SessionParts::ReaderFactory gReader;
SessionParts::WriterFactory gWriter;
SessionParts::MeterFactory gMeter;
SessionParts::TransientFactory gTransient;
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
    // The meter comes from its own library, installed at the program's
    // start; a connect without one is a fault of the program's set-up, not
    // something to cover with a meter that takes no readings.
    if (!gMeter)
        throw KivError(KivErr::BadData, QStringLiteral("SessionParts.makeMeter"),
                       QStringLiteral("The program has no meter window installed."));
    return gMeter(owner);
}
std::unique_ptr<SessionTransient> makeTransient(frmViewEdit* owner)
{
    // The transient view comes from its own library (installed at start).
    return gTransient ? gTransient(owner) : nullptr;
}

} // namespace SessionParts
