#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>

namespace
{
// A host keeps X protocol errors from ending the process (JUCE installs no
// handler of its own inside a plug-in); so do the tests, which open windows
// on a bare Xvfb server without a window manager.
int ignore_x_error (Display*, XErrorEvent*) { return 0; }
} // namespace

// Processors, parameter states and editors need JUCE's message manager.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignore_x_error);
    juce::ScopedJuceInitialiser_GUI juce_init;
    return RUN_ALL_TESTS();
}
