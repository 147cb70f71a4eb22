#pragma once

namespace testing_support
{
    /** Hosts handle X errors for their plug-ins (JUCE sets a handler of its own only in a
        standalone program); without one, Xlib ends the process at the first error. The
        window manager brings them: it destroys the frame of a closing menu while JUCE
        walks up the window tree from the menu. A test program, as a host, ignores them. */
    void IgnoreXErrors();
} // namespace testing_support
