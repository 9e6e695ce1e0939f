#pragma once

// The ZAD console's small dialogs: where its instruments are (Interface),
// where its results go and which models file it reads (Path), and the
// fields of one model's record (Edit Model).

#include "ZadInterface.h"

#include <QDialog>
#include <array>

class QComboBox;
class QLineEdit;
class QTableWidget;
class ZadModels;

class frmZADInterface : public QDialog {
    Q_OBJECT
public:
    explicit frmZADInterface(const ZadInterface& choices, QWidget* parent = nullptr);
    ZadInterface choices() const;

    // KIV, oscillator, load, digitizer, multimeter.
    std::array<QComboBox*, 5> cboResource{};

private:
    void browse(int index);
};

class frmZADPath : public QDialog {
    Q_OBJECT
public:
    explicit frmZADPath(QWidget* parent = nullptr);
    // Stores the two paths in the settings.
    void store() const;

    QLineEdit* txtResults = nullptr;
    QLineEdit* txtModels = nullptr;
};

class frmZADModel : public QDialog {
    Q_OBJECT
public:
    explicit frmZADModel(ZadModels& models, QWidget* parent = nullptr);

    QTableWidget* gridFields = nullptr;
    void accept() override;

private:
    ZadModels& mModels;
    QStringList mShown;
};
