#pragma once

#include "SessionPage.h"

// The Text Dump page: the window's settings as text, which File > Save As
// Text and Print write out.
class TextDumpPage : public TextPage {
    Q_OBJECT
public:
    explicit TextDumpPage(QWidget* parent = nullptr);

    void setDumpText(const QString& text);

    QTextEdit* rtfDump = nullptr;
};
