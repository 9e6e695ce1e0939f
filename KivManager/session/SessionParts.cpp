#include "SessionParts.h"

#include "ReadWindowReader.h"
#include "frmViewEdit.h"

#include <QTableWidget>
#include <QVBoxLayout>

namespace {
SessionParts::ReaderFactory gReader;
SessionParts::WriterFactory gWriter;
SessionParts::MeterFactory gMeter;
SessionParts::TransientFactory gTransient;

// The transient view until the transient simulation part provides its own:
// a hidden window that knows its owner and can be shown.
class TransientStandIn : public SessionTransient {
public:
    TransientStandIn()
    {
        mWindow = std::make_unique<QWidget>();
        mWindow->setWindowTitle(QStringLiteral("KIV Transient"));
        auto* l = new QVBoxLayout(mWindow.get());
        auto* grid = new QTableWidget(mWindow.get());
        l->addWidget(grid);
        mWindow->hide();
    }
    QWidget* window() override { return mWindow.get(); }
    void Init(frmViewEdit* owner, int tag) override
    {
        mOwner = owner;
        mTag = tag;
    }
    void ClearWaves() override { mLoaded.fill(false); }

private:
    std::unique_ptr<QWidget> mWindow;
    frmViewEdit* mOwner = nullptr;
    int mTag = 0;
    std::array<bool, 22> mLoaded{};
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
    return std::make_unique<ReadWindowReader>();
}
std::unique_ptr<SessionWriter> makeWriter(frmViewEdit* owner)
{
    if (gWriter)
        return gWriter(owner);
    return std::make_unique<WriteWindowWriter>();
}
std::unique_ptr<SessionMeter> makeMeter(frmViewEdit* owner)
{
    return gMeter ? gMeter(owner) : nullptr;
}
std::unique_ptr<SessionTransient> makeTransient(frmViewEdit* owner)
{
    if (gTransient)
        return gTransient(owner);
    return std::make_unique<TransientStandIn>();
}

} // namespace SessionParts
