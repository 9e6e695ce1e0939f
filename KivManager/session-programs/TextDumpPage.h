#pragma once

#include "SessionPage.h"

class QTextEdit;

// The Text Dump page: the window's settings as text, which File > Save As
// Text and Print write out.
class TextDumpPage : public SessionPage {
    Q_OBJECT
public:
    explicit TextDumpPage(QWidget* parent = nullptr);

    void setDumpText(const QString& text);
    void databaseClosed() override;

    QTextEdit* rtfDump = nullptr;
};
