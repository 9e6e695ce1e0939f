#pragma once

// The import preview: reads an outside waveform file with its library's
// reader, plots one channel (or segment) at a time, and takes the part
// between two cursors as a 1024-sample waveform scaled to 100 % on OK.

#include "PluginFormats.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <vector>

class PreviewGraph;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolBar;

class frmPreview : public QDialog {
    Q_OBJECT
public:
    explicit frmPreview(PluginFormats::Format format, QWidget* parent = nullptr);
    ~frmPreview() override;

    // Reads the file: 0 when it is of the format, -123 when not (after the
    // message), -100 when it cannot be opened (no message).
    int Init(const QString& path, QDateTime& dateTime, QString& comments);
    // The 1024 samples OK built (zeros before).
    void GetData(QList<float>& waveform) const;
    // 1 accepted, 2 cancelled.
    int mResult = 2;

    QToolBar* toolBar = nullptr;
    QAction* actPan = nullptr;
    QAction* actZoom = nullptr;
    QAction* actCursor1 = nullptr;
    QAction* actCursor2 = nullptr;
    QLineEdit* txtCursor[2] = {nullptr, nullptr};
    PreviewGraph* graph = nullptr;
    QWidget* fraSeg = nullptr;
    QLabel* lblSegment = nullptr;
    QComboBox* cboSeg = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QMenu* popup = nullptr;
    QAction* actDefault = nullptr;

    int pointCount() const { return mLayout.pointCount; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void readChannel(int index);
    void validateCursor(int box);
    void updateReadout();
    void toolPressed(QAction* a);
    void plotMouse(int button, Qt::KeyboardModifiers modifiers, double x, bool press);
    void viewKey(int step);
    void refreshPointer();
    void accept() override;
    void reject() override;

    PluginFormats::Format mFormat;
    QStringList mLines;
    PluginFormats::Layout mLayout;
    std::vector<float> mOutput = std::vector<float>(1024, 0.0f);
    int mTag[2] = {0, 0};
    int mAnchor = 0;
    QTimer* tmrRefresh = nullptr;
};
