/*
 * Fakes mouse and keyboard input and reads window state on the X display, with each public call
 * opening its own connection that closes on return. Input calls open theirs through
 * OpenWithTestExtension and go through XTEST; PressKeys and TypeText both end in PressKey.
 * ShownWindowNamed searches the tree with FindNamed, and HasKeyboardFocus walks up from
 * KeyboardFocus with ParentOf.
 */
#include "XPointerAndKeys.h"

#include "XWindowTree.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

namespace
{
    /** A connection to the display that can fake input, or none. */
    DisplayConnection OpenWithTestExtension()
    {
        DisplayConnection connection (XOpenDisplay (nullptr));
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        // A display without XTEST counts as no display: the connection is closed and null is
        // returned.
        if (connection != nullptr && ! XTestQueryExtension (connection.get(), &eventBase, &errorBase, &major, &minor))
            connection.reset();

        return connection;
    }

    /** Presses a key, with Shift held when its symbol is on the key's shifted level; false for a symbol no key gives. */
    bool PressKey (Display* display, KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);

        if (code == 0)
            return false;

        // Level 0 of group 0 is the key's unshifted symbol, and Shift is held when that differs:
        // XK_A shares the key of XK_a, so 'A' is typed with Shift.
        const auto shifted = XkbKeycodeToKeysym (display, code, 0, 0) != symbol;
        const auto shift = XKeysymToKeycode (display, XK_Shift_L);

        if (shifted)
            XTestFakeKeyEvent (display, shift, True, CurrentTime);

        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);

        if (shifted)
            XTestFakeKeyEvent (display, shift, False, CurrentTime);

        // Waits until the server has processed the fake events, so they come before anything sent
        // afterwards.
        XSync (display, False);
        return true;
    }

    bool IsShownWindowOfThisProcessNamed (Display* display, Window window, const juce::String& name)
    {
        XWindowAttributes attributes;

        // Only windows that are mapped along with all their ancestors (IsViewable) count.
        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;

        XTextProperty title {};

        if (XGetWMName (display, window, &title) == 0)
            return false;

        // WM_NAME is compared as nitems bytes of UTF-8 text.
        const auto named = title.value != nullptr && juce::String::fromUTF8 (reinterpret_cast<const char*> (title.value), (int) title.nitems) == name;

        if (title.value != nullptr)
            XFree (title.value);

        if (! named)
            return false;

        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        auto ours = false;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                &type, &format, &count, &left, &data) == Success && data != nullptr)
        {
            // The window counts as ours only when _NET_WM_PID holds exactly this process's id, so
            // a window without the property never matches.
            ours = format == 32 && count == 1 && *reinterpret_cast<unsigned long*> (data) == (unsigned long) getpid();
            XFree (data);
        }

        return ours;
    }

    /** The window below this one, or itself, that is a shown window of this process with this name; None if none is. */
    Window FindNamed (Display* display, Window window, const juce::String& name)
    {
        // The window itself is checked before its children, and children are checked from the
        // bottom of the stack up, so the first match in that order is returned.
        if (IsShownWindowOfThisProcessNamed (display, window, name))
            return window;

        for (const auto child : ChildrenOf (display, window))
            if (const auto found = FindNamed (display, child, name); found != None)
                return found;

        return None;
    }
} // namespace

bool ClickInWindow (unsigned long window, juce::Point<int> point, unsigned int button)
{
    const auto connection = OpenWithTestExtension();
    auto* const display = connection.get();

    if (display == nullptr)
        return false;

    int x = 0, y = 0;
    Window child = None;

    // Fails when the window is not on the root's screen; otherwise x and y are the point on the
    // screen.
    if (XTranslateCoordinates (display, (Window) window, DefaultRootWindow (display), point.x, point.y, &x, &y, &child) == 0)
        return false;

    // Screen -1 moves the pointer on the current screen, so the press lands at the point.
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent (display, button, True, CurrentTime);
    XTestFakeButtonEvent (display, button, False, CurrentTime);
    XSync (display, False);

    // A window manager may hold the click for a moment before it passes it on (openbox does,
    // to focus the window it lands in): the button is up once the click has gone on.
    for (const auto deadline = juce::Time::getMillisecondCounter() + 5000; juce::Time::getMillisecondCounter() < deadline; juce::Thread::sleep (1))
    {
        Window rootReturn = None, childReturn = None;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int buttons = 0;
        XQueryPointer (display, DefaultRootWindow (display), &rootReturn, &childReturn, &rootX, &rootY, &windowX, &windowY, &buttons);

        // Any of the five buttons still down means the click has not gone through yet.
        if ((buttons & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) == 0)
            return true;
    }

    return false;
}

bool PressKeys (const juce::StringArray& keyNames)
{
    const auto connection = OpenWithTestExtension();

    if (connection == nullptr)
        return false;

    // Stops at the first name no key gives, and the keys before it have already been pressed.
    for (const auto& name : keyNames)
        if (! PressKey (connection.get(), XStringToKeysym (name.toRawUTF8())))
            return false;

    return true;
}

bool TypeText (const juce::String& text)
{
    const auto connection = OpenWithTestExtension();

    if (connection == nullptr)
        return false;

    // Latin-1 characters are their own key symbols.
    for (const auto character : text)
        if (character > 0xff || ! PressKey (connection.get(), (KeySym) character))
            return false;

    // Reached only when every character was typed: a character above 0xff, or one no key gives,
    // ends typing there with the earlier ones already sent.
    return true;
}

unsigned long ShownWindowNamed (const juce::String& name)
{
    const DisplayConnection connection (XOpenDisplay (nullptr));
    // The search starts at the root, so every top-level window is considered.
    return connection != nullptr ? FindNamed (connection.get(), DefaultRootWindow (connection.get()), name) : None;
}

unsigned long KeyboardFocus()
{
    const DisplayConnection connection (XOpenDisplay (nullptr));

    if (connection == nullptr)
        return None;

    Window focus = None;
    int revert = 0;
    XGetInputFocus (connection.get(), &focus, &revert);
    // PointerRoot, where focus follows the pointer, is reported as None, the same as no focus.
    return focus == PointerRoot ? None : focus;
}

bool HasKeyboardFocus (unsigned long window)
{
    const DisplayConnection connection (XOpenDisplay (nullptr));
    auto* const display = connection.get();

    // None is never reported as holding the focus, even when nothing has it.
    if (display == nullptr || window == None)
        return false;

    // Walks from the focused window up through its parents until ParentOf gives None at the root;
    // a focus of None skips the loop.
    for (auto focus = (Window) KeyboardFocus(); focus != None; focus = ParentOf (display, focus))
        if (focus == (Window) window)
            return true;

    return false;
}

unsigned long WindowAt (unsigned long window, juce::Point<int> point)
{
    const DisplayConnection connection (XOpenDisplay (nullptr));
    auto* const display = connection.get();

    if (display == nullptr)
        return None;

    auto found = (Window) window;
    int x = point.x, y = point.y;
    Window child = None, below = None;

    // Each step finds the child of the window found that holds the point, and the point in it.
    while (XTranslateCoordinates (display, found, found, x, y, &x, &y, &child) != 0 && child != None)
    {
        // Moves the point into the child's coordinates: a point at (10, 10) in a window whose
        // child's inside starts at (4, 6) becomes (6, 4).
        XTranslateCoordinates (display, found, child, x, y, &x, &y, &below);
        found = child;
    }

    // This is the window itself when no mapped child holds the point.
    return found;
}

