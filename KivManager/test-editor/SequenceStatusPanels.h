#pragma once

class KeyedStatusBar;

// The status panels of the test windows (the test sequence window and its
// operator prompt), in their order: the controller's eight indicators
// (CAPTURE, ERR, PON, SHUTDOWN, URQ, PROT, REM, PROG), then PROGRESS and
// STATUS, with the session window's images, so that relayed panels show
// their pictures.
void AddSequenceStatusPanels(KeyedStatusBar* bar);
