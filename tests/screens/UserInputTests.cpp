// The window under a user's hands: real mouse and keyboard input (xdotool, through
// the X server) on a private Xvfb display with a window manager, in a window of its
// own (as the Standalone) and inside a host's window (as a plug-in format embeds
// it). Framework-made events would skip what goes wrong here: keyboard focus moving
// between windows and components, the window manager's click-to-focus, wheel events
// as the X server reports them, and Tab as the window's peer handles it.
// Screenshots go to <build>/window-screenshots/input-*.png for a person to look at.
#include "EditorTestSupport.h"

#include "../support/PrivateDesktop.h"
#include "ScreenChannelOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace editorTest;
using consoleTest::HostEvent;
using consoleTest::pumpMessagesFor;
using consoleTest::pumpMessagesUntil;

namespace
{
// Listing the tests needs no display; anything else gets its own desktop before JUCE connects.
bool onlyListing()
{
    std::ifstream cmdline("/proc/self/cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    return args.find("--gtest_list_tests") != std::string::npos;
}

xTest::PrivateDesktop* desktop()
{
    static std::unique_ptr<xTest::PrivateDesktop> own =
        onlyListing() ? nullptr : std::make_unique<xTest::PrivateDesktop>();
    return own.get();
}

const bool desktopStarted = desktop() != nullptr;

constexpr int testChannel = 4;
constexpr int actionSettleMs = 150;

enum class Frame
{
    ownWindow,  // a top-level window of its own, as the Standalone shows it
    hostWindow  // a child of a window another toolkit made, as a host embeds a plug-in
};

const char* frameName(Frame frame)
{
    return frame == Frame::ownWindow ? "own window" : "host's window";
}

// The plug-in window on the private desktop, driven through xdotool.
class DesktopWindow
{
public:
    DesktopWindow(int channel, Frame frame) : window(channel)
    {
        auto& editor = *window.editor;
        if (frame == Frame::ownWindow)
        {
            editor.setTopLeftPosition(60, 60);
            editor.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        }
        else
        {
            host = desktop()->makeHostWindow(60, 60, editor.getWidth(), editor.getHeight());
            editor.addToDesktop(0, reinterpret_cast<void*>(host));
        }
        editor.setVisible(true);
        pumpMessagesUntil([&] { return editor.isShowing(); }, 3000);
        pumpMessagesFor(400); // mapped, framed and painted
    }

    ~DesktopWindow()
    {
        // Out of the way of the next test's window.
        desktop()->xdotool({ "mousemove", "0", "0" });
    }

    std::string windowId() const
    {
        return std::to_string(reinterpret_cast<uintptr_t>(window.editor->getWindowHandle()));
    }

    void moveTo(juce::Component& component, juce::Point<int> local)
    {
        const auto at = window.editor->getLocalPoint(&component, local);
        desktop()->xdotool({ "mousemove", "--window", windowId(), std::to_string(at.x), std::to_string(at.y) });
        pumpMessagesFor(actionSettleMs);
    }
    void moveTo(juce::Component& component) { moveTo(component, component.getLocalBounds().getCentre()); }

    void click(juce::Component& component, juce::Point<int> local)
    {
        moveTo(component, local);
        desktop()->xdotool({ "click", "1" });
        pumpMessagesFor(actionSettleMs);
    }
    void click(juce::Component& component) { click(component, component.getLocalBounds().getCentre()); }

    // The window's own background, where no control is: the EQ row's (or the master
    // events panel's) top-left corner.
    void clickBackground() { click(window.main(), { 4, 4 }); }

    void key(const std::string& name)
    {
        desktop()->xdotool({ "key", name });
        pumpMessagesFor(actionSettleMs);
    }
    void type(const std::string& text)
    {
        desktop()->xdotool({ "type", "--delay", "40", text });
        pumpMessagesFor(actionSettleMs);
    }
    void wheel(bool up, int notches)
    {
        desktop()->xdotool({ "click", "--repeat", std::to_string(notches), "--delay", "40", up ? "4" : "5" });
        pumpMessagesFor(actionSettleMs);
    }

    ZCLocalProcessorData& state() { return window.instance.state; }
    std::vector<HostEvent> hostHeard()
    {
        window.deliver();
        return window.instance.host.take();
    }

    // The X server's picture of the window (with pop-ups and tooltips over it), as a PNG.
    void screenshot(const juce::String& name, juce::Rectangle<int> margin = {})
    {
        const auto area = window.editor->getScreenBounds()
                              .expanded(margin.getWidth(), margin.getHeight())
                              .getIntersection(juce::Desktop::getInstance().getDisplays().getTotalBounds(true));
        const auto pixels = desktop()->grab(area.getX(), area.getY(), area.getWidth(), area.getHeight());
        if (pixels.size() != size_t(area.getWidth() * area.getHeight()))
            return;
        juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt(x, y, juce::Colour(0xff000000u | pixels[size_t(y * area.getWidth() + x)]));
        writeScreenshot(image, "input-" + name);
    }

    OpenWindow window;
    unsigned long host = 0;
};

class UserInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (desktop() == nullptr || !desktop()->ready())
            GTEST_SKIP() << (desktop() == nullptr ? "no desktop" : desktop()->whyNot());
    }
    void TearDown() override
    {
        juce::SharedResourcePointer<CommsManagerInterface> comms;
        for (auto panel : { ZCP::panelDynamics, ZCP::panelEQKest, ZCP::panelEQTern })
            comms->setPanelPresent(testChannel, panel, false);
    }
};

bool isButton(juce::Component* c)
{
    return dynamic_cast<juce::Button*>(c) != nullptr;
}

// ---- Renaming a fader ----

struct RenameStep
{
    const char* what;
    const char* typed;     // "" deletes the selected name instead
    const char* finishKey; // xdotool key name
    const char* nameAfter;
};

// Every step starts with a click on the name display and is followed by a stray
// Return and Space, which must reach no control.
const RenameStep renameSteps[] = {
    { "a typed name and Return stores it", "Kick", "Return", "Kick" },
    { "a second rename gets the keyboard too", "Bass", "Return", "Bass" },
    { "Escape puts the stored name back and leaves", "Zz", "Escape", "Bass" },
    { "an empty name keeps the stored one", "", "Return", "Bass" },
};

struct RenameWindow
{
    int channel;
    int control;  // the renamed fader
    int cut;      // the button beside its name
    int display;  // index of its name display
};

const RenameWindow renameWindows[] = {
    { testChannel, ChFader, ChCut, 0 },
    { ZCP::masterChannel, MasterFader3, MasterCut3, 2 },
};

LumetraDisplay& nameDisplay(OpenWindow& window, const RenameWindow& w)
{
    if (w.channel == ZCP::masterChannel)
        return window.main().getMasterFaders().getNameDisplay(w.display);
    return window.main().getFader().getNameDisplay(w.display);
}

juce::TextEditor& nameEditor(OpenWindow& window, const RenameWindow& w)
{
    if (w.channel == ZCP::masterChannel)
        return window.main().getMasterFaders().getNameEditor(w.display);
    return window.main().getFader().getNameEditor(w.display);
}
} // namespace

TEST_F(UserInput, RenamingAFaderTakesTheKeyboardAndHandsItBackToNoControl)
{
    for (const Frame frame : { Frame::ownWindow, Frame::hostWindow })
        for (const auto& w : renameWindows)
        {
            DesktopWindow window(w.channel, frame);
            auto& state = window.state();
            auto& display = nameDisplay(window.window, w);
            auto& editor = nameEditor(window.window, w);
            const auto cutBefore = state.getVal(w.cut);
            for (const auto& step : renameSteps)
            {
                SCOPED_TRACE(std::string(frameName(frame)) + ", channel " + std::to_string(w.channel) + ": "
                             + step.what);
                window.click(display);
                ASSERT_TRUE(pumpMessagesUntil([&] { return editor.isVisible() && editor.hasKeyboardFocus(false); },
                                              2000))
                    << "the editor opens with the keyboard";
                if (juce::String(step.typed).isEmpty())
                    window.key("BackSpace");
                else
                    window.type(step.typed);
                if (juce::String(step.what).startsWith("a second"))
                    window.screenshot(juce::String("rename-") + (frame == Frame::ownWindow ? "own" : "hosted") + "-"
                                      + juce::String(w.channel));
                window.key(step.finishKey);
                EXPECT_TRUE(pumpMessagesUntil([&] { return !editor.isVisible(); }, 2000)) << "the editor closes";
                EXPECT_EQ(state.getChannelName(static_cast<ZemControls>(w.control)), step.nameAfter);
                pumpMessagesFor(100); // a refresh tick
                EXPECT_EQ(display.getText(), step.nameAfter);

                window.key("Return");
                window.key("space");
                EXPECT_EQ(state.getVal(w.cut), cutBefore) << "a stray key pressed the cut button";
                EXPECT_FALSE(isButton(juce::Component::getCurrentlyFocusedComponent()));
            }
        }
}

TEST_F(UserInput, OnTheMasterWindowOneNameEditorIsOpenAtATimeInsideItsColumn)
{
    DesktopWindow window(ZCP::masterChannel, Frame::hostWindow);
    auto& faders = window.window.main().getMasterFaders();
    window.click(faders.getNameDisplay(2));
    ASSERT_TRUE(pumpMessagesUntil([&] { return faders.getNameEditor(2).hasKeyboardFocus(false); }, 2000));
    window.type("Gtr");
    window.click(faders.getNameDisplay(4));
    ASSERT_TRUE(pumpMessagesUntil([&] { return faders.getNameEditor(4).hasKeyboardFocus(false); }, 2000));
    EXPECT_FALSE(faders.getNameEditor(2).isVisible()) << "opening another editor ends the first edit";
    EXPECT_EQ(window.state().getChannelName(MasterFader3), "Gtr");
    window.screenshot("master-rename");
    for (int j = 0; j < 8; ++j)
    {
        auto& editor = faders.getNameEditor(j);
        EXPECT_LE(editor.getWidth(), ScreenMasterFaders_NS::columnPitch);
        for (int other = 0; other < 9; ++other)
            if (other != j)
            {
                EXPECT_FALSE(editor.getBounds().withPosition(faders.getNameDisplay(j).getPosition())
                                 .intersects(faders.getNameDisplay(other).getBounds()))
                    << "editor " << j << " over display " << other;
            }
    }
    window.clickBackground();
    EXPECT_FALSE(faders.getNameEditor(4).isVisible()) << "a click on the background ends the edit";
}

TEST_F(UserInput, ChoosingAnotherChannelWhileRenamingLeavesTheEditAndShowsTheNewName)
{
    DesktopWindow window(testChannel, Frame::hostWindow);
    auto& strip = window.window.main().getFader();
    window.click(strip.getNameDisplay(0));
    ASSERT_TRUE(pumpMessagesUntil([&] { return strip.getNameEditor(0).hasKeyboardFocus(false); }, 2000));
    window.type("Xy");
    auto& box = window.window.main().getChannelOptions().getChannelBox();
    box.setSelectedId(ZCP::channelChoice::encodeClaim(testChannel + 3, 1), juce::sendNotificationSync);
    // The window's refresh ends the edit and shows the new channel's name (bounded wait: a
    // sanitizer build on a busy machine can take a few ticks longer than 200 ms).
    pumpMessagesUntil([&] {
        return !strip.getNameEditor(0).isVisible()
               && strip.getNameDisplay(0).getText() == window.state().getChannelName(ChFader);
    }, 5000);
    EXPECT_FALSE(strip.getNameEditor(0).isVisible());
    EXPECT_EQ(window.state().channel.load(), testChannel + 3);
    EXPECT_EQ(strip.getNameDisplay(0).getText(), window.state().getChannelName(ChFader));
    EXPECT_NE(strip.getNameDisplay(0).getText(), "Xy");
    EXPECT_FALSE(strip.getNameDisplay(0).getText().isEmpty());
    window.state().comms->lockChannel(testChannel + 3, 1, false, false);
    window.state().setNewChannel(ZCP::noChannel, -1);
}

TEST_F(UserInput, TheSettingsDialogOpensOverTheWindowAfterTheHostsWindowMoved)
{
    // A plug-in window inside a host's window is not itself moved when the host's window
    // moves; the dialog still opens over the strip, where the user clicked.
    DesktopWindow window(testChannel, Frame::hostWindow);
    desktop()->xdotool({ "windowmove", "--sync", std::to_string(window.host), "450", "250" });
    pumpMessagesFor(400);

    auto& strip = window.window.main().getChannelOptions();
    window.click(strip.getConfigButton());
    ASSERT_TRUE(pumpMessagesUntil([&] { return strip.getOptionsDialog() != nullptr; }, 3000));
    pumpMessagesFor(300);
    const auto pointer = juce::Desktop::getMousePosition();
    const auto dialog = strip.getOptionsDialog()->getScreenBounds();
    EXPECT_TRUE(dialog.contains(pointer)) << "dialog " << dialog.toString() << ", click at " << pointer.toString();
    EXPECT_LT(dialog.getCentre().getDistanceFrom(pointer), 80);
    const auto pixels = desktop()->grab(0, 0, 1280, 1024);
    if (pixels.size() == size_t(1280 * 1024))
    {
        juce::Image image(juce::Image::RGB, 1280, 1024, true);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1280; ++x)
                image.setPixelAt(x, y, juce::Colour(0xff000000u | pixels[size_t(y * 1280 + x)]));
        writeScreenshot(image, "input-settings-dialog");
    }
    strip.getOptionsDialog()->exitModalState(1);
    pumpMessagesFor(100);
}

// ---- The wheel ----

namespace
{
enum class Row
{
    tern,
    kest,
    fader
};

struct WheelCase
{
    const char* what;
    Row row;
    int control;
    bool up;
};

const WheelCase wheelCases[] = {
    { "wheel up on an EQ knob raises it", Row::tern, LoFreqTn, true },
    { "wheel down on an EQ knob lowers it", Row::tern, LoFreqTn, false },
    { "wheel up on the fader raises it", Row::fader, ChFader, true },
    { "wheel down on the fader lowers it", Row::fader, ChFader, false },
    { "wheel up on a Kest frequency ring raises it", Row::kest, LoFreqKest, true },
    { "wheel up on a Kest level cap raises it", Row::kest, LoLevelKest, true },
};

ConsoleSlider& widgetFor(OpenWindow& window, const WheelCase& c)
{
    switch (c.row)
    {
        case Row::tern: return *window.main().getEQTern().findKnob(c.control);
        case Row::kest: return *window.main().getEQKest().findKnob(c.control);
        case Row::fader: break;
    }
    return *window.main().getFader().findKnob(c.control);
}

// Where the pointer goes on the widget: a ring is hit around its cap, not in its middle.
juce::Point<int> wheelPoint(ConsoleSlider& widget, const WheelCase& c)
{
    if (c.control == LoFreqKest)
        return { widget.getWidth() / 2, 8 };
    return widget.getLocalBounds().getCentre();
}
} // namespace

TEST_F(UserInput, TheWheelMovesEveryControlItsWayAndABurstIsOneGesture)
{
    for (const auto& c : wheelCases)
    {
        SCOPED_TRACE(c.what);
        juce::SharedResourcePointer<CommsManagerInterface> comms;
        comms->setPanelPresent(testChannel, ZCP::panelEQKest, c.row == Row::kest);
        DesktopWindow window(testChannel, Frame::ownWindow);
        // Off the ends, so both directions can move.
        window.state().getControl(c.control)->setValueNotifyingHost(0.5f);
        pumpMessagesFor(100);
        window.hostHeard();
        auto& widget = widgetFor(window.window, c);
        ASSERT_TRUE(widget.isShowing());
        const double before = widget.getValue();

        window.moveTo(widget, wheelPoint(widget, c));
        window.wheel(c.up, 3);
        const float after = window.state().getVal(c.control);
        if (c.up)
            EXPECT_GT(after, before);
        else
            EXPECT_LT(after, before);
        if (c.control == LoFreqTn && c.up)
            window.screenshot("wheel-knob");

        // Still one open gesture while the notches come; closed after a short rest.
        pumpMessagesFor(ConsoleSlider::wheelGesturePauseMs + 300);
        const auto events = window.hostHeard();
        const auto count = [&](HostEvent::Kind kind) {
            return std::count_if(events.begin(), events.end(), [&](const HostEvent& e) { return e.kind == kind; });
        };
        EXPECT_EQ(count(HostEvent::begin), 1) << ::testing::PrintToString(events);
        EXPECT_EQ(count(HostEvent::end), 1) << ::testing::PrintToString(events);
        EXPECT_GE(count(HostEvent::value), 1);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, HostEvent::begin);
        EXPECT_EQ(events.back().kind, HostEvent::end);
    }
}

// ---- Keyboard focus ----

namespace
{
// The window's controls that take the keyboard, panel by panel in the order a reader
// meets the panels (top row to bottom row, the channel options, then the fader strip
// at the right), each panel's own from top to bottom and left to right.
std::vector<juce::Component*> readingOrder(MainScreen& main)
{
    std::vector<juce::Component*> panels { &main.getEQTern(),       &main.getEQKest(),      &main.getMasterEvents(),
                                           &main.getDyn(),          &main.getMasterFaders(), &main.getAutom(),
                                           &main.getChannelOptions(), &main.getFader() };
    std::vector<juce::Component*> order;
    for (auto* panel : panels)
    {
        if (!panel->isVisible())
            continue;
        std::vector<juce::Component*> own;
        for (auto* child : panel->getChildren())
            if (child->isVisible() && child->getWantsKeyboardFocus() && child->isEnabled())
                own.push_back(child);
        std::stable_sort(own.begin(), own.end(), [](auto* a, auto* b) {
            return std::make_pair(a->getY(), a->getX()) < std::make_pair(b->getY(), b->getX());
        });
        order.insert(order.end(), own.begin(), own.end());
    }
    return order;
}

juce::String describe(juce::Component* c)
{
    return c == nullptr ? juce::String("nothing") : c->getName() + " (" + c->getTitle() + ")";
}
} // namespace

TEST_F(UserInput, TabVisitsEveryControlInReadingOrderWithAVisibleRing)
{
    for (const int channel : { testChannel, int(ZCP::masterChannel) })
    {
        SCOPED_TRACE("channel " + std::to_string(channel));
        DesktopWindow window(channel, Frame::ownWindow);
        auto& main = window.window.main();
        window.clickBackground();
        EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), &main);

        const auto expected = readingOrder(main);
        std::vector<juce::Component*> visited;
        for (size_t i = 0; i < expected.size() + 2; ++i)
        {
            desktop()->xdotool({ "key", "Tab" });
            pumpMessagesFor(30);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            if (!visited.empty())
            {
                if (auto* left = dynamic_cast<ConsoleSlider*>(visited.back()))
                {
                    EXPECT_FALSE(left->isValuePopupShowing()) << "Tab showed the value of " << describe(left);
                }
            }
            if (!visited.empty() && focused == visited.front())
                break;
            visited.push_back(focused);
            if (i == 3 && channel == testChannel)
                window.screenshot("focus-ring");
        }
        // The window's background takes its turn between rounds; it is no control.
        visited.erase(std::remove(visited.begin(), visited.end(), &main), visited.end());
        ASSERT_EQ(visited.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(visited[i], expected[i]) << "stop " << i << ": " << describe(visited[i]) << " instead of "
                                               << describe(expected[i]);
    }
}

TEST_F(UserInput, AClickOnTheBackgroundTakesTheKeyboardFromAControl)
{
    DesktopWindow window(testChannel, Frame::ownWindow);
    auto& knob = *window.window.main().getEQTern().findKnob(LoFreqTn);
    window.click(knob, { knob.getWidth() / 2, knob.getHeight() / 2 });
    EXPECT_TRUE(knob.hasKeyboardFocus(false));
    const float before = window.state().getVal(LoFreqTn);
    window.clickBackground();
    window.key("Up");
    window.key("Right");
    EXPECT_EQ(window.state().getVal(LoFreqTn), before) << "arrows moved a control the user had left";
    EXPECT_EQ(juce::Component::getCurrentlyFocusedComponent(), &window.window.main());
}

TEST_F(UserInput, ArrowsOnTheChannelListOpenItAndChangeNothingUntilAChoice)
{
    DesktopWindow window(testChannel, Frame::ownWindow);
    auto& box = window.window.main().getChannelOptions().getChannelBox();
    window.clickBackground();
    while (juce::Component::getCurrentlyFocusedComponent() != &box)
    {
        window.key("Tab");
        ASSERT_NE(juce::Component::getCurrentlyFocusedComponent(), &window.window.main()) << "Tab never reached it";
    }
    const juce::String nameBefore = window.state().getChannelName(ChFader);
    window.key("Up");
    EXPECT_EQ(window.state().channel.load(), testChannel);
    EXPECT_EQ(window.state().getChannelName(ChFader), nameBefore);
    EXPECT_TRUE(box.isPopupActive()) << "Up opens the list";
    window.key("Escape");
    pumpMessagesFor(100);
    EXPECT_FALSE(box.isPopupActive());
    EXPECT_EQ(window.state().channel.load(), testChannel);
}

// ---- Tooltips and pop-ups ----

namespace
{
juce::TooltipWindow* shownTooltip()
{
    auto& desktopComponents = juce::Desktop::getInstance();
    for (int i = 0; i < desktopComponents.getNumComponents(); ++i)
        if (auto* tip = dynamic_cast<juce::TooltipWindow*>(desktopComponents.getComponent(i)); tip != nullptr && tip->isVisible())
            return tip;
    return nullptr;
}
} // namespace

// The framework shows tooltips once the process has had the keyboard, and never forgets
// it: this holds in a process whose windows nobody clicked yet, as ctest runs each test.
TEST_F(UserInput, TooltipsShowBeforeAnyClickAndNeverOverTheValue)
{
    DesktopWindow window(testChannel, Frame::hostWindow);
    auto& knob = *window.window.main().getDyn().findKnob(CompThres);
    window.moveTo(knob);
    window.moveTo(knob, knob.getLocalBounds().getCentre().translated(1, 1)); // a pointer at rest
    EXPECT_TRUE(pumpMessagesUntil([] { return shownTooltip() != nullptr; }, 3000))
        << "a tooltip shows over a window nobody has clicked yet";
    window.wheel(true, 1);
    pumpMessagesFor(250);
    EXPECT_TRUE(knob.isValuePopupShowing());
    EXPECT_EQ(shownTooltip(), nullptr) << "the tooltip would cover the value pop-up";
    window.screenshot("wheel-popup-no-tooltip", { 0, 0, 40, 40 });
}

TEST_F(UserInput, TheFadersValuePopUpLeavesItsNameDisplayInSight)
{
    for (const int channel : { testChannel, int(ZCP::masterChannel) })
    {
        SCOPED_TRACE("channel " + std::to_string(channel));
        DesktopWindow window(channel, Frame::ownWindow);
        auto& main = window.window.main();
        const bool master = channel == ZCP::masterChannel;
        auto& fader = dynamic_cast<Fader&>(master ? *main.getMasterFaders().findKnob(MasterFader1)
                                                  : *main.getFader().findKnob(ChFader));
        auto& display = master ? main.getMasterFaders().getNameDisplay(0) : main.getFader().getNameDisplay(0);
        // The cap at the top of its travel, right under the name.
        window.state().getControl(fader.getParam())->setValueNotifyingHost(1.0f);
        pumpMessagesFor(100);
        window.moveTo(fader, { fader.getWidth() / 2, 30 });
        desktop()->xdotool({ "mousedown", "1" });
        pumpMessagesFor(actionSettleMs);
        window.moveTo(fader, { fader.getWidth() / 2, 36 });
        auto* popup = fader.getValuePopupComponent();
        ASSERT_NE(popup, nullptr);
        const auto shown = popup->getScreenBounds();
        EXPECT_FALSE(shown.intersects(display.getScreenBounds()))
            << shown.toString() << " over " << display.getScreenBounds().toString();
        // Beside the cap, which is near the top of the fader.
        EXPECT_LT(std::abs(shown.getCentreY() - fader.getScreenY() - fader.getFaderHeight() / 2), fader.getFaderHeight());
        window.screenshot(master ? "fader-popup-master" : "fader-popup");
        desktop()->xdotool({ "mouseup", "1" });
        pumpMessagesFor(actionSettleMs);
    }
}
