/*
 * Adapts the frmTransient window to the two interfaces through which the session window and the
 * output sequence editor use it. Each adapter creates its own view and hands it a callback that
 * collects the owner's current settings, so the view need not know which kind of owner it has.
 * Owners and views are held by QPointer, since either may be destroyed before the other. install
 * registers the factories that create the adapters.
 */
#include "TransientViews.h"

#include "Database.h"
#include "KivError.h"
#include "NumberText.h"
#include "OutputSeqEditor.h"
#include "SeqTransientFactory.h"
#include "SequenceServices.h"
#include "SessionParts.h"
#include "WindowRegistry.h"
#include "frmTransient.h"
#include "frmViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// The session window's transient view (its frmTrans).
class SessionTransientView : public SessionTransient {
public:
    SessionTransientView()
    {
        mView = new frmTransient;
        // Both signals are passed straight on, so whoever listens to this object receives the
        // view's selections and answers its waveform requests.
        QObject::connect(mView, &frmTransient::Selected, this, &SessionTransient::Selected);
        QObject::connect(mView, &frmTransient::GetWaveform, this, &SessionTransient::GetWaveform);
    }
    ~SessionTransientView() override
    {
        // The pointer is null if the view has already been destroyed elsewhere, for instance along
        // with a parent widget; then there is nothing left to delete.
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
        // The callback may be called after the owner has gone; it then returns the default
        // settings instead of following a dead pointer.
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
            // A segment is passed on only from an open recordset that stands on a row with a SEG
            // value. In other cases, and when reading raises a KivError, the grid is still updated
            // but without a chosen segment.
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


// The output sequence editor's transient view (its "Details").
class EditorTransientView : public SeqTransient {
public:
    explicit EditorTransientView(OutputSeqEditor* editor) : mEditor(editor)
    {
        mView = new frmTransient;
        QPointer<OutputSeqEditor> e(editor);
        mView->Init(
            [e] {
                TransientOwnerInfo info;
                const SeqSession* s = e ? e->mFrmKiv() : nullptr;
                if (!s)
                    return info;
                info.firmware = s->mFirmwareRev;
                info.model = s->mModel;
                info.transRmsMode = s->mTransRmsMode;
                // In mode 1 the editor's own check box decides; in other modes the session's box
                // does. The bank is not set here and keeps its default of 1.
                info.autoRmsChecked = s->mTransRmsMode == 1 ? e->model.ckbAutoRms != 0 : s->ckbTransientAutoRms;
                return info;
            },
            6);
        // The samples of a waveform are the ones the editor holds.
        QObject::connect(mView, &frmTransient::GetWaveform, mView, [e](int bank, int wfNum, QList<float>* samples) {
            // The request is answered through the pointer, so the list must be filled before the
            // signal returns. Without an editor it is left as it came. Using the view as context
            // ends the connection when the view is destroyed.
            if (!e || !samples)
                return;
            const std::vector<float> held = e->mFrmTrans_GetWaveform(bank, wfNum);
            *samples = QList<float>(held.begin(), held.end());
        });
    }
    ~EditorTransientView() override
    {
        if (!mView)
            return;
        mView->Unload();
        // Drops the connections of the view's signals, the waveform handler included, before the
        // view is hidden or deleted.
        mView->disconnect();
        if (mView->inNotice()) {
            mView->hide();
            mView->deleteLater();
        } else {
            // Deleting the frame also destroys a view that is its child. The QPointer is then null
            // and the next delete does nothing; a view outside the frame is deleted there.
            delete WindowRegistry::frameOf(mView);
            delete mView.data();
        }
    }

    void UpdateGrid(Database& db, int program, Recordset* segmentRows, bool reset) override
    {
        if (!mView)
            return;
        std::optional<int> seg;
        try {
            if (segmentRows && segmentRows->isOpen() && !segmentRows->eof() && !segmentRows->isNull(QStringLiteral("SEG")))
                seg = int(segmentRows->toInteger16(QStringLiteral("SEG")));
        } catch (const KivError&) {
            seg.reset();
        }
        mView->UpdateGrid(db, program, seg, reset);
    }
    QString caption() const override { return mCaption; }
    void setCaption(const QString& caption) override
    {
        // Kept here as well as in the window title, so caption() still answers once the view has
        // gone.
        mCaption = caption;
        if (mView)
            mView->setWindowTitle(caption);
    }
    void Activate() override
    {
        if (!mView)
            return;
        WindowRegistry::showAsChild(mView);
        mView->show();
        WindowRegistry::activate(mView);
    }
    void hide() override
    {
        if (!mView)
            return;
        // Inside an MDI area the view sits in a frame of its own, which would stay on screen empty
        // if the view alone were hidden.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(mView->parentWidget()))
            frame->hide();
        mView->hide();
    }
    bool isVisible() const override { return mView && mView->isVisible(); }

    frmTransient* view() const { return mView; }

private:
    QPointer<OutputSeqEditor> mEditor;
    QPointer<frmTransient> mView;
    QString mCaption;
};

} // namespace

namespace TransientViews {

void install()
{
    // The session's factory ignores its argument because the owner arrives later through Init,
    // whereas the editor's view is bound to its owner on construction. Both factories must be set
    // before a view is requested through them.
    SessionParts::setTransientFactory([](frmViewEdit*) { return std::make_unique<SessionTransientView>(); });
    SeqParts::setTransientFactory(
        [](OutputSeqEditor* editor) -> std::unique_ptr<SeqTransient> { return std::make_unique<EditorTransientView>(editor); });
}

} // namespace TransientViews
