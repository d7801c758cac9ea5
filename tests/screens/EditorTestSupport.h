// Fixtures for the window tests: a real processor with its editor, driven without
// a screen (panels ticked by hand), rendered into images, and PNGs written under
// the build folder for a person to look at.
#pragma once

#include "../instance/ConsoleTestSupport.h"
#include "../ui/WidgetTestSupport.h"

#include "MainScreen.h"
#include "PluginEditor.h"
#include "ScreenAutom.h"
#include "ScreenDyn.h"
#include "ScreenEQKest.h"
#include "ScreenEQTern.h"
#include "ScreenFader.h"
#include "ScreenMasterEvents.h"
#include "ScreenMasterFaders.h"

#include <memory>

namespace editorTest
{
using consoleTest::Instance;
using widgetTest::differingPixels;

// An instance on `channel` (claimed through the shared manager) with its window open.
class OpenWindow
{
public:
    explicit OpenWindow(int channel)
    {
        instance.state.firstTime = false; // no claim of its own: the test chooses the channel
        if (channel != ZCP::noChannel)
        {
            EXPECT_TRUE(instance.state.comms->lockChannel(channel, 1, true, false));
            instance.state.setNewChannel(channel, 1);
        }
        open();
    }

    ~OpenWindow()
    {
        close();
        const int channel = instance.state.channel.load();
        if (channel != ZCP::noChannel)
            instance.state.comms->lockChannel(channel, 1, false, false);
    }

    void open()
    {
        editor.reset(static_cast<ZemlarkControlAudioProcessorEditor*>(instance.processor.createEditorIfNeeded()));
    }

    void close()
    {
        if (editor != nullptr)
            instance.processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    MainScreen& main() { return editor->getMainScreen(); }

    // The screens the window shows, ticked once as their 40 ms timers would.
    std::vector<ScreenBase*> visibleScreens()
    {
        std::vector<ScreenBase*> all { &main().getAutom(),       &main().getDyn(),          &main().getEQTern(),
                                       &main().getEQKest(),      &main().getFader(),        &main().getMasterFaders(),
                                       &main().getMasterEvents() };
        std::vector<ScreenBase*> shown;
        for (auto* screen : all)
            if (screen->isVisible())
                shown.push_back(screen);
        return shown;
    }

    void tick()
    {
        for (auto* screen : visibleScreens())
            screen->refreshNow();
    }

    // Hands the host calls made so far to the host, as the message loop would.
    void deliver() { instance.state.deliverHostCalls(); }

    juce::Image render(float scale = 1.0f)
    {
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, scale);
    }

    Instance instance { ZCP::noChannel };
    std::unique_ptr<ZemlarkControlAudioProcessorEditor> editor;
};

// Writes a screenshot as <build>/window-screenshots/<name>.png.
inline juce::File writeScreenshot(const juce::Image& image, const juce::String& name)
{
    const juce::File dir(ZC_SCREENSHOT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

// Bounds of a component relative to the window.
inline juce::Rectangle<int> inWindow(juce::Component& window, juce::Component& component)
{
    return window.getLocalArea(&component, component.getLocalBounds());
}
} // namespace editorTest
