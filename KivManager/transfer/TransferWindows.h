#pragma once

struct WindowFactories;

// Registers the settings read and write windows with the main window's
// File Read and File Write commands, and lets a finished read open its file
// in a session window (through the factories' openSessionWindow).
void RegisterTransferWindows(WindowFactories& factories);
