#pragma once

#include <juce_graphics/juce_graphics.h>

/** A user's mouse and keyboard on the X display, through the XTEST extension: the server
    takes the events as it takes a real device's, so they reach whichever window is under
    the pointer or has the keyboard focus, as the window manager decides. False when there
    is no display or it lacks the extension. A click returns once the server has delivered it,
    so that keys pressed next come after it. */
bool ClickInWindow (unsigned long window, juce::Point<int> point, unsigned int button = 1);

/** Presses and releases keys one after another, by their X names ("Down", "Return", "Escape"). */
bool PressKeys (const juce::StringArray& keyNames);

/** Types text as a keyboard does, with Shift held for the characters that need it. */
bool TypeText (const juce::String& text);

/** A shown window of this process with this name (its title), or 0 while there is none. */
unsigned long ShownWindowNamed (const juce::String& name);

/** The window that has the keyboard focus, or 0 (none, or the one under the pointer). */
unsigned long KeyboardFocus();

/** True while the keyboard focus is on this window or a window inside it. */
bool HasKeyboardFocus (unsigned long window);

/** The deepest window at a point of a window (in its own coordinates): the one a click there reaches. */
unsigned long WindowAt (unsigned long window, juce::Point<int> point);
