#pragma once

// A sequence editor with its stand-in windows, and helpers to fill it.

#include "OutputSeqStore.h"
#include "SeqTestParts.h"
#include "TestEnv.h"

#include <QDir>
#include <cmath>
#include <memory>

struct SeqFixture {
    OutputSeqModel model;
    OutputSeqStore store{model};
    TestSessionEngine engine;
    TestStudio studio{&engine};
    RecordingWaveLibrary waves;
    RecordingTransientView trans;
    RecordingAdjustPanel adjust;

    explicit SeqFixture(int maxWaveforms = 4, const QString& model_ = "KIV-54")
    {
        engine.mModel = model_;
        engine.mMaxWaveforms = maxWaveforms;
        engine.mHasPHAS1 = true;
        engine.mHasCurrProt = true;
        engine.mTransRmsMode = 1;
        engine.num[6] = "0.5";
        engine.num[7] = "45";
        engine.num[8] = "65";
        engine.num[9] = "0";
        engine.num[10] = "300";
        engine.num[11] = "2.5";   // transformer ratio
        store.mFrmKiv = &engine;
        store.mFrmKivStudio = &studio;
        store.mFrmWaves = &waves;
        store.mFrmTrans = &trans;
        model.InitWaveCombos(maxWaveforms);
        waves.InitWaves(&engine, 0);
        for (int n = 1; n <= maxWaveforms; ++n) {
            SeqWaveRow& w = waves.row(n);
            w.title = QString("Wave %1").arg(n);
            w.source = "Test";
            w.date = QDateTime(QDate(2024, 1, n), QTime(12, 0));
            w.crcText = QString::number(-n * 1000);
            w.preview = QByteArray("BM") + QByteArray::number(n);
            // Near full-scale sines, each of its own size, with two decimals
            // as the library keeps samples; their numbers as a read gives them.
            w.samples.resize(1024);
            for (int i = 0; i < 1024; ++i)
                w.samples[size_t(i)] = std::round(float(100 - n) * std::sin(float(i) * float(2 * M_PI) / 1024.0f) * 100.0f) / 100.0f;
            float dc = 0;
            CalcWaveRmsFactor(w.samples, dc, w.rmsFactor);
        }
    }

    // A three-phase sequence: nominal 60 Hz, 120 V, and `segments` segments of
    // 50 Hz (cycle based when `cycleBased`, else 0.5 s each plus the cycle
    // reset row).
    void fill(int segments, bool cycleBased)
    {
        OutputSeqModel& m = model;
        m.mKivForm = 3;
        m.cbo[1].listIndex = 1;
        m.lbl[2].caption = "2.5";
        m.num[0].text = "60.000000";
        m.num[1].text = "10.000000";
        m.num[2].text = "7";
        m.num[3].text = "12.000000";
        m.num[4].text = "2.5";
        m.setEventMode(2);
        m.ckbAutoRms = 0;
        m.setProgComments("");
        for (int p = 1; p <= 3; ++p) {
            m.tblProgram.setText(p, 1, "120.000000");
            m.cboWave[p - 1].selected = p - 1;   // waveforms 1, 2, 3
            m.tblProgram.setText(p, 3, QString::number((p - 1) * 120));
            m.tblProgram.setValue(p, 3, (p - 1) * 120);
        }
        m.tblProgram.setValue(1, 3, 10);   // phase A angle kept in the cell value
        m.mTimeBased = !cycleBased;
        m.ckbCycleBased = cycleBased ? 1 : 0;
        const int rows = segments + (cycleBased || segments == 0 ? 0 : 1);
        m.tblSegments.setRows(2 + rows);
        for (int s = 1; s <= segments; ++s) {
            const int r = s + 1;
            m.tblSegments.setValue(r, 0, s == 2 ? 5 : 0);
            m.tblSegments.setText(r, 0, QString::number(s));
            m.tblSegments.setText(r, 1, "50.000000");
            for (int k = 0; k < 3; ++k) {
                m.tblSegments.setValue(r, 2 + k, QString("%1.000000").arg(100 + s));
                m.tblSegments.setValue(r, 5 + k, 1 + (s + k) % 3);
            }
            m.tblSegments.setValue(r, 8, "0.500000");
        }
        if (rows > segments)
            m.tblSegments.setValue(rows + 1, 8, "0.010000");
        m.mSegmentRows = rows;
        m.mTotalTime = 1.5f;
    }
};
