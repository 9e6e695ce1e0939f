#include "TransientViews.h"

#include "Database.h"
#include "KivError.h"
#include "NumberText.h"
#include "SessionParts.h"
#include "WindowRegistry.h"
#include "frmTransient.h"
#include "frmViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

namespace {

// The session window's transient view (its frmTrans).
class SessionTransientView : public SessionTransient {
public:
    SessionTransientView()
    {
        mView = new frmTransient;
        QObject::connect(mView, &frmTransient::Selected, this, &SessionTransient::Selected);
        QObject::connect(mView, &frmTransient::GetWaveform, this, &SessionTransient::GetWaveform);
    }
    ~SessionTransientView() override
    {
        if (mView) {
            mView->Unload();
            mView->disconnect(this);
            // Not while the view waits on a message box of its own (its
            // owner may go meanwhile): then once that has returned.
            if (mView->inNotice()) {
                mView->hide();
                mView->deleteLater();
            } else {
                delete mView.data();
            }
        }
    }

    QWidget* window() override { return mView; }

    void Init(frmViewEdit* owner, int tag) override
    {
        QPointer<frmViewEdit> o(owner);
        mView->Init(
            [o] {
                TransientOwnerInfo info;
                if (!o)
                    return info;
                info.firmware = o->mFirmwareRev;
                info.model = o->mModel;
                info.transRmsMode = o->mTransRmsMode;
                const SetupValues& setup = o->engine().setup();
                info.autoRmsChecked = setup.checked(5);
                info.bank = int(KivText::leadingNumber(setup.currentText(7)));
                return info;
            },
            tag);
    }

    void ClearWaves() override { mView->ClearWaves(); }

    void UpdateGrid(Database& db, int prog, Recordset* segRS, bool reset) override
    {
        std::optional<int> seg;
        try {
            if (segRS && segRS->isOpen() && !segRS->eof() && !segRS->isNull(QStringLiteral("SEG")))
                seg = int(segRS->toInteger16(QStringLiteral("SEG")));
        } catch (const KivError&) {
            seg.reset();
        }
        mView->UpdateGrid(db, prog, seg, reset);
    }

    void ExportData() override { mView->ExportData(); }
    void PrintData() override { mView->PrintData(); }

private:
    QPointer<frmTransient> mView;
};

} // namespace

namespace TransientViews {

void install()
{
    SessionParts::setTransientFactory([](frmViewEdit*) { return std::make_unique<SessionTransientView>(); });
}

} // namespace TransientViews
