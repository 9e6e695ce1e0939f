#pragma once

// What a session window is, by the mode it is opened with: 0 views a
// settings file, 1 edits one, 2 controls a controller, 3 is the engine of a
// ZAD window and 6 the engine of a Studio (both live and editable); any
// other mode views, and is kept as given.
struct SessionKind {
    int mode = 0;
    int slaveMode = 0;
    bool editable = false;

    static SessionKind of(int openMode);
};
