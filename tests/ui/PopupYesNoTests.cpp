// The confirmation popup: its messages, its buttons and its window state.
#include "WidgetTestSupport.h"
#include "popupYesNo.h"

#include <gtest/gtest.h>

using namespace widgetTest;

namespace
{
// The popup goes onto the desktop only when a primary display exists, so later checks compare
// against this.
bool hasScreen()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}
} // namespace

TEST(PopupYesNo, StartsHiddenAt500By150WithItsQuestionMark)
{
    popupYesNo popup;
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(popup.isOnDesktop());
    EXPECT_EQ(popup.getWidth(), 500);
    EXPECT_EQ(popup.getHeight(), 150);
    EXPECT_EQ(popup.getMessageText(), "?");
    // Yes and No sit side by side with a 42-pixel gap; Ok, which is shown alone, spans 208 to 280,
    // across that gap.
    EXPECT_EQ(popup.getYesButton().getBounds(), juce::Rectangle<int>(152, 100, 72, 24));
    EXPECT_EQ(popup.getNoButton().getBounds(), juce::Rectangle<int>(266, 100, 72, 24));
    EXPECT_EQ(popup.getOkButton().getBounds(), juce::Rectangle<int>(208, 100, 72, 24));
    EXPECT_EQ(popup.getYesButton().getButtonText(), "Yes");
    EXPECT_EQ(popup.getNoButton().getButtonText(), "No");
    EXPECT_EQ(popup.getOkButton().getButtonText(), "Ok");
}

TEST(PopupYesNo, AQuestionShowsYesAndNoAndANoteShowsOk)
{
    popupYesNo popup;
    // false asks a question with Yes and No.
    popup.setMessage(false, "Load Zemlark Store: Mix A?", [] {});
    EXPECT_EQ(popup.getMessageText(), "Load Zemlark Store: Mix A?");
    EXPECT_TRUE(popup.getYesButton().isVisible());
    EXPECT_TRUE(popup.getNoButton().isVisible());
    EXPECT_FALSE(popup.getOkButton().isVisible());

    // true makes an Ok-only note; an empty callback is accepted.
    popup.setMessage(true, "Console not found", {});
    EXPECT_TRUE(popup.isOkOnly());
    EXPECT_FALSE(popup.getYesButton().isVisible());
    EXPECT_FALSE(popup.getNoButton().isVisible());
    EXPECT_TRUE(popup.getOkButton().isVisible());
}

TEST(PopupYesNo, AnEmptyMessageLeavesTextsAndButtonsButStoresTheRest)
{
    popupYesNo popup;
    popup.setMessage(false, "First?", {});
    int runs = 0;
    // An empty message keeps the text and button visibility of "First?", but the Ok-only flag and
    // the callback are replaced.
    popup.setMessage(true, "", [&] { ++runs; });
    EXPECT_EQ(popup.getMessageText(), "First?");
    EXPECT_TRUE(popup.getYesButton().isVisible());
    EXPECT_FALSE(popup.getOkButton().isVisible());
    EXPECT_TRUE(popup.isOkOnly());
    // Yes is still visible, and clicking it runs the new callback.
    popup.buttonClicked(&popup.getYesButton());
    EXPECT_EQ(runs, 1); // the callback was stored
}

TEST(PopupYesNo, YesRunsTheCallbackOnceAndEveryButtonHidesThePopup)
{
    struct Case
    {
        const char* button;
        bool withCallback;
        int expectedRuns;
    };
    // Only Yes with a callback runs anything, and every button hides the popup and takes it off
    // the desktop.
    for (const auto& c : { Case { "Yes", true, 1 }, Case { "Yes", false, 0 }, Case { "No", true, 0 },
                           Case { "Ok", true, 0 } })
    {
        popupYesNo popup;
        int runs = 0;
        std::function<void()> callback;
        if (c.withCallback)
            callback = [&] { ++runs; };
        // The Ok case sets Ok-only so that the Ok button is the one shown.
        popup.setMessage(juce::String(c.button) == "Ok", "Load Zemlark Store: B?", callback);
        popup.setVisible(true);
        ASSERT_TRUE(popup.isVisible());
        auto& button = juce::String(c.button) == "Yes" ? popup.getYesButton()
                       : juce::String(c.button) == "No" ? popup.getNoButton()
                                                        : popup.getOkButton();
        popup.buttonClicked(&button);
        EXPECT_EQ(runs, c.expectedRuns) << c.button;
        EXPECT_FALSE(popup.isVisible()) << c.button;
        EXPECT_FALSE(popup.isOnDesktop()) << c.button;
    }
}

TEST(PopupYesNo, ACallbackMaySetTheNextQuestionWhileItRuns)
{
    popupYesNo popup;
    int second = 0;
    // The callback stores a new question while it runs; the second click must run that new
    // callback, so the old one must not be cleared after the call.
    popup.setMessage(false, "First?", [&] { popup.setMessage(false, "Second?", [&] { ++second; }); });
    popup.buttonClicked(&popup.getYesButton());
    EXPECT_EQ(popup.getMessageText(), "Second?");
    popup.buttonClicked(&popup.getYesButton());
    EXPECT_EQ(second, 1);
}

TEST(PopupYesNo, ShowingAVisiblePopupChangesNothing)
{
    popupYesNo popup;
    popup.setMessage(false, "Load Zemlark Store: C?", {});
    popup.setVisible(true);
    const bool onDesktop = popup.isOnDesktop();
    EXPECT_EQ(onDesktop, hasScreen());
    EXPECT_TRUE(popup.isAlwaysOnTop());
    // Showing again neither removes nor re-adds the window.
    popup.setVisible(true);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.isOnDesktop(), onDesktop);
    popup.setVisible(false);
    // Hiding twice leaves the popup hidden and off the desktop.
    popup.setVisible(false);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(popup.isOnDesktop());
}

TEST(PopupYesNo, PaintsItsPanelFrameAndMakersSign)
{
    popupYesNo popup;
    popup.setMessage(false, "Load Zemlark Store: D?", {});
    // Paints straight into an image of the popup's 500 by 150 size.
    juce::Image image = blankImage(500, 150);
    {
        juce::Graphics g(image);
        popup.paint(g);
    }
    // The corners show the yellow frame, and (10, 10) shows the panel fill.
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::yellow);
    EXPECT_EQ(image.getPixelAt(499, 149), juce::Colours::yellow);
    EXPECT_EQ(image.getPixelAt(10, 10), juce::Colour(0xff1f2f3a));
    int signPixels = 0;
    // The 15 by 12 area at x 465 to 479, y 15 to 26 matches PellSign.png's size; more than 100 of
    // its 180 pixels must differ from the panel fill.
    for (int y = 15; y < 27; ++y)
        for (int x = 465; x < 480; ++x)
            signPixels += image.getPixelAt(x, y) != juce::Colour(0xff1f2f3a) ? 1 : 0;
    EXPECT_GT(signPixels, 100);
}
