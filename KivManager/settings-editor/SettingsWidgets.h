#pragma once

#include "InfoText.h"
#include "SetupText.h"

#include <span>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTextEdit;

// Showing the plain page models on the window's widgets.

// Replaces the text of the Info box: left indent 0, tab stops at 400, 800,
// 1200 and 1600 twips, the unqueried block red, the rest black.
void ShowInfoText(QTextEdit* box, const InfoText& text);

// The settings controls of a session window, by their array index.
struct SetupWidgets {
    std::span<QLineEdit* const> num;
    std::span<QCheckBox* const> ckb;
    std::span<QComboBox* const> cbo;
};

// The controls' present state (texts, values, items, enabled and visible
// as the widgets say, not as their parents show them).
SetupControls CaptureSetupControls(const SetupWidgets& w);
// Sets the controls to a state; a widget that already shows a value is not
// touched, so no change signal fires for it.
void ApplySetupControls(const SetupWidgets& w, const SetupControls& c);
