#pragma once

// The Studio's handle on a test window it owns (the test sequence window,
// the test plan window): it creates the window, passes the Studio's
// requests and its engine's status on to it while the window exists, and
// unloads the window when the Studio lets the handle go.
//
// `Window` offers Init(studio), the status relays, Form_QueryUnload(mode)
// (true to stay open), Form_Unload() and the File commands; `Interface` is
// the Studio's interface of that window.

#include "WindowRegistry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class StatusPanel;
class frmKivStudio;

template <class Window, class Interface>
class StudioWindowLink : public Interface {
public:
    StudioWindowLink(frmKivStudio* studio, Window* window) : mStudio(studio), mWindow(window) {}
    ~StudioWindowLink() override
    {
        if (!mWindow)
            return;
        mWindow->Form_Unload();
        QWidget* frame = WindowRegistry::frameOf(mWindow);
        if (frame && frame != mWindow.data())
            frame->deleteLater();
        else
            mWindow->deleteLater();
    }
    StudioWindowLink(const StudioWindowLink&) = delete;
    StudioWindowLink& operator=(const StudioWindowLink&) = delete;

    QWidget* window() override { return mWindow; }
    void Init() override
    {
        if (mWindow)
            mWindow->Init(mStudio);
    }
    void StatusEvent(StatusPanel* panel) override
    {
        if (mWindow)
            mWindow->StatusEvent(panel);
    }
    void StatusMessage(const QString& status) override
    {
        if (mWindow)
            mWindow->StatusMessage(status);
    }
    void progress(int percent) override
    {
        if (mWindow)
            mWindow->progress(percent);
    }
    void EnableControls(bool enable) override
    {
        if (mWindow)
            mWindow->EnableControls(enable);
    }
    void ButtonStatus(int item, bool value) override
    {
        if (mWindow)
            mWindow->ButtonStatus(item, value);
    }
    void setProgPanel(const QString& text, const QString& picture) override
    {
        if (mWindow)
            mWindow->setProgPanel(text, picture);
    }
    void Form_QueryUnload(bool* cancel, int unloadMode) override
    {
        if (mWindow && mWindow->Form_QueryUnload(unloadMode))
            *cancel = true;
    }
    void mnuFileNew_Click() override
    {
        if (mWindow)
            mWindow->mnuFileNew_Click();
    }
    void FileOpen(const QString& path) override
    {
        if (mWindow)
            mWindow->FileOpen(path);
    }
    void OpenFile(const QString& path) override
    {
        if (mWindow)
            mWindow->OpenFile(path);
    }

protected:
    frmKivStudio* mStudio = nullptr;
    QPointer<Window> mWindow;
};
