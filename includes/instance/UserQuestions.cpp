// What the console state asks the user (name and section resets, the store
// question) and the framework's dialogs that ask it. Message thread. The one file
// in includes/instance that reaches into includes/ui.
#include "ZCLocalProcessorData.h"

#include "ConsoleMessageWindow.h"
#include "ConsoleStateTables.h"
#include "DebugOutput.h"
#include "UsableDesktop.h"
#include "popupYesNo.h"

namespace
{
class FrameworkDialogs : public ConsoleDialogs
{
public:
    // Message thread. Without a usable desktop (no display, or no window manager: a
    // headless host, a render server) the framework cannot make the window: the
    // question goes to the log instead.
    void askYesNo(const juce::String& message, std::function<void()> onYes) override
    {
        if (!zcDesktop::isUsable())
        {
            korDebug::output("No desktop for the question \"" + message.toStdString() + "\": answered No");
            return;
        }
        juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, "Pell Zemlark", message, "Yes", "No",
                                           nullptr,
                                           juce::ModalCallbackFunction::create([onYes](int result) {
                                               if (result != 0 && onYes)
                                                   onYes();
                                           }));
    }

    void showConsoleMessage(const juce::String& text) override { ConsoleMessageWindow::shared().post(text); }

    void showStoreQuestion(popupYesNo& popup, const juce::String& message, std::function<void()> load) override
    {
        popup.setMessage(false, message, std::move(load));
        popup.setVisible(true);
    }
};
} // namespace

ConsoleDialogs& ConsoleDialogs::standard()
{
    static FrameworkDialogs dialogs;
    return dialogs;
}

// A window belongs to the message thread: hand it there when destroyed elsewhere.
void ZCLocalProcessorData::PopupDeleter::operator()(popupYesNo* window) const
{
    if (window == nullptr)
        return;
    if (!HostNotifier::onMessageThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        std::shared_ptr<popupYesNo> handed(window);
        if (!juce::MessageManager::callAsync([handed] {}))
            KOR_DEBUG_ASSERT_FALSE(); // no message loop any more: released here after all
        return;
    }
    delete window;
}

popupYesNo& ZCLocalProcessorData::ensurePopup()
{
    ZC_ASSERT_MESSAGE_THREAD();
    if (popup == nullptr)
        popup = Popup(new popupYesNo());
    return *popup;
}

// =====================================================================================
// Resets and the store question (message thread)

void ZCLocalProcessorData::resetNames(bool allInstances, bool)
{
    ZC_ASSERT_MESSAGE_THREAD();
    const juce::String message = allInstances ? "Reset All Channels Names?" : "Reset the Channel Names?";
    dialogs->askYesNo(message, whileAlive([this, allInstances] {
        if (allInstances)
            comms->sendChannelNameReset(false);
        else
            resetChannelNames();
    }));
}

void ZCLocalProcessorData::resetSection(pluginSection section, bool allInstances, bool ask)
{
    auto reset = whileAlive([this, section, allInstances] {
        if (allInstances)
            comms->resetPluginSection(ZCP::noChannel, section);
        else
            resetSectionLocal(section);
    });

    if (!ask)
    {
        reset();
        return;
    }
    const juce::String word(getSectionLabel(section));
    const juce::String message = allInstances ? "Reset the " + word + " section for ALL Plugins?"
                                              : "Reset the " + word + " section to its Default?";
    dialogs->askYesNo(message, std::move(reset));
}


void ZCLocalProcessorData::checkZemlarkStore()
{
    ZC_ASSERT_MESSAGE_THREAD();
    const std::string name = comms->storeCheck().takeDueQuestion();
    if (name.empty())
        return;

    const juce::String message = "Load Zemlark Store: " + juce::String(name) + "?";
    CommsManagerInterface* manager = &comms.get();
    dialogs->showStoreQuestion(ensurePopup(), message, whileAlive([manager, name] { manager->sendSetupLoadConsole(name); }));
}
