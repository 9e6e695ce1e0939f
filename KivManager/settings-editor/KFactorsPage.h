#pragma once

#include "SessionPage.h"

class QTableWidget;

// The kFactors page: the calibration factors of table kFactors in one grid
// (the window's table(0)); the heading row is the grid's header, record k is
// grid row k.
class KFactorsPage : public SessionPage {
    Q_OBJECT
public:
    explicit KFactorsPage(QWidget* parent = nullptr);

    // Shows table kFactors of the database (the grid hidden when it has
    // none) and returns its text. In a live window the factors the shown
    // form does not use are gray.
    QString readKFactors(Database& db, const QString& model, int form, bool live);
    void databaseClosed() override;

    QTableWidget* grid = nullptr;  // the window's table(0)
};
