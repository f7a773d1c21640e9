// The application object: creates the one application context, applies the start-up language,
// loads the brand list and runs the main window until it closes.
#pragma once

class CAppContext;

class CTovanixApp {
public:
    // Runs the program on an existing QApplication; returns when the main window has closed.
    void InitInstance();

    // The context of this process, created by InitInstance and never freed.
    static CAppContext* Context();
};
