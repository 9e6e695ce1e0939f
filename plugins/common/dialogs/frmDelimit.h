#pragma once

// Asks for the field separator of a harmonic file before it is written:
// Tab or Comma, remembered per user under the library's section. Only OK
// closes it.

#include <QDialog>

class QRadioButton;
class QGroupBox;
class QPushButton;

class frmDelimit : public QDialog {
    Q_OBJECT
public:
    // section: "Generic Preferences" or "Tessor Preferences".
    explicit frmDelimit(const QString& section, QWidget* parent = nullptr);

    bool tabChosen() const;

    QGroupBox* Frame1 = nullptr;
    QRadioButton* opt[2] = {nullptr, nullptr};
    QPushButton* cmdOK = nullptr;

    // The stored choice: true for tab (also when nothing is stored).
    static bool storedTab(const QString& section);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void reject() override {}
    QString mSection;
};
