#pragma once

// The sequence browser's file list as the test sequence window keeps it in
// step: an exported program's entry renewed, the step files' folder listed
// again. The browser implements it beside StudioBrowser.

#include <QString>

class StudioBrowserFiles {
public:
    virtual ~StudioBrowserFiles() = default;
    // Drops the entry of a file (or of every file below a folder) from the
    // file list; the lowest index removed, or -1.
    virtual int FileListDeleteItem(const QString& path) = 0;
    // Reads a sequence file and adds its entry to the file list (or renews
    // it); its index, or -1 when the file cannot be read.
    virtual int FileListAddItem(const QString& path) = 0;
    // The folder whose files the browser lists now ("" when none), and the
    // re-reading of that listing.
    virtual QString listedFolder() const = 0;
    virtual void RefreshFileListing() = 0;
};
