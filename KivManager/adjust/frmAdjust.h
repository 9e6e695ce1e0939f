#pragma once

#include "AdjustPanel.h"

#include <QPointer>
#include <QWidget>
#include <array>

class MarkerSlider;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

// The adjust panel: a small floating window with up to three phase sliders
// and their value boxes, the scale limits, the voltage ramp with its Stop
// button, link check boxes and (for the Studio) the slew slider. Its logic
// lives in AdjustPanel; the window draws it and passes the user's gestures
// on. Its owner (the Studio or a sequence editor) creates it, sets Owner and
// connects the three events.
class frmAdjust : public QWidget {
    Q_OBJECT
public:
    explicit frmAdjust(QWidget* parent = nullptr);
    ~frmAdjust() override;

    AdjustPanel& panel() { return mPanel; }
    const AdjustPanel& panel() const { return mPanel; }

    // ---- owner ----
    void setOwner(AdjustOwner* owner);
    AdjustOwner* Owner() const { return mPanel.owner(); }
    // The widget whose top left corner is the origin of ShowAdjust's twips
    // (the owner's window container); none means the screen.
    void setPositionContainer(QWidget* container) { mContainer = container; }

    // ---- members the owners call ----
    void ShowAdjust(int centreY, int rightX, int mode, bool force, int index);
    void RefreshControls(int mode, bool force, int index) { mPanel.RefreshControls(mode, force, index); }
    int mode() const { return mPanel.mode(); }
    int seg() const { return mPanel.seg(); }
    QString PhaseVal(int phase) const { return mPanel.PhaseVal(phase); }
    void setPhaseVal(int phase, const QString& text) { mPanel.setPhaseVal(phase, text); }
    int CheckBoxState(int phase) const { return mPanel.CheckBoxState(phase); }
    void setCheckBoxState(int phase, int state) { mPanel.setCheckBoxState(phase, state); }
    void ButtonStatus(int button, bool state) { mPanel.ButtonStatus(button, state); }
    QString VoltLimMin() const { return mPanel.VoltLimMin(); }
    QString VoltLimMax() const { return mPanel.VoltLimMax(); }
    QString FreqLimMin() const { return mPanel.FreqLimMin(); }
    QString FreqLimMax() const { return mPanel.FreqLimMax(); }
    QString Ramp() const { return mPanel.Ramp(); }
    void SetupChanged(const QString& name, const QString& value) { mPanel.SetupChanged(name, value); }
    bool SetupState(const QString& name) const { return mPanel.SetupState(name); }
    void FlashChanges(bool phase) { mPanel.FlashChanges(phase); }
    QString GetAdjustParams() { return mPanel.GetAdjustParams(); }
    QString BumpValue() const { return mPanel.BumpValue(); }
    void setBumpValue(const QString& text) { mPanel.setBumpValue(text); }

    // ---- controls (the window's own names) ----
    // Made when the panel first opens (ShowAdjust, or a refresh that shows
    // it): until then they are null. isBuilt() tells; ensureBuilt() makes
    // them at once.
    bool isBuilt() const;
    void ensureBuilt();
    std::array<MarkerSlider*, 3> slide{};
    std::array<QLineEdit*, 7> num{};       // index 5 unused
    std::array<QCheckBox*, 3> ckb{};
    MarkerSlider* slideSlew = nullptr;
    QLabel* lblMax = nullptr;
    QLabel* lblMin = nullptr;
    QLabel* lblRamp = nullptr;
    QLabel* lblSec = nullptr;
    QLabel* lblSlew = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer* tmrRefresh = nullptr;
    QMenu* mPopupMenu = nullptr;

    // Draws the panel's state (after every change of it).
    void showState();

signals:
    void CheckBoxChanged(int phase, int mode, int state);
    void PhaseChanged(int phase, int mode, const QString& data);
    void AdjustChanged(const QString& field, const QString& data);

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void build();
    // The layout's hint of a panel just built (see build()).
    QSize builtSizeHint() const;
    void openSliderMenu(int k, const QPoint& trackPos);
    int boxIndex(QObject* o) const;

    AdjustPanel mPanel;
    QPointer<QWidget> mContainer;
    bool mShowing = false;
};
