#pragma once

// The ring dialog of the waveform library: adds a ring (another waveform of
// the library at a higher frequency, with an amplitude, an envelope and a
// window of phase angles) to the waveform being edited. Every change
// computes the result and sends it with WaveformUpdated, so the library
// shows it at once; Accept makes the result the base for further rings;
// Cancel sends the base back and closes; OK closes and keeps the result.

#include "RingWave.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

class frmRing : public QDialog {
    Q_OBJECT
public:
    explicit frmRing(QWidget* parent = nullptr);

    // One waveform the ring may take: its text and picture in the chooser,
    // its samples.
    struct Choice {
        QString text;
        QIcon picture;
        std::vector<float> samples;
    };
    // Prepares the dialog on the base samples with the library's waveforms
    // (the first chosen) and computes once.
    void InitRing(const std::vector<float>& base, const QList<Choice>& waves);

    const std::vector<float>& baseWave() const { return mBaseWave; }
    const std::vector<float>& resultWave() const { return mResultWave; }

    QDoubleSpinBox* num[7] = {};
    QLabel* lbl[10] = {};
    QComboBox* cboEnvelope = nullptr;
    QComboBox* cboWave = nullptr;
    QPushButton* cmdAccept = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

signals:
    void WaveformUpdated(const std::vector<float>& samples);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    RingWave::Settings settings() const;
    void ComputeRing();
    void envelopeChosen();
    void checkPhases(int changed);

    std::vector<float> mBaseWave;
    std::vector<float> mResultWave;
    QList<Choice> mWaves;
    bool mInitialising = false;
    bool mRefused = false;
};
