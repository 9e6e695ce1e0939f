#pragma once

#include <QMainWindow>

class QMdiArea;

// The main window: the MDI frame every document and instrument window opens in.
class frmMDI : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMDI(QWidget* parent = nullptr);
    ~frmMDI() override;

    QMdiArea* mdiArea() const { return mMdiArea; }

private:
    QMdiArea* mMdiArea = nullptr;
};
