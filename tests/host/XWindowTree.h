#pragma once

// What the host tests' X helpers share. Only files kept out of unity builds include it:
// Xlib's macros clash with JUCE's names.
#include <X11/Xlib.h>

#include <memory>
#include <vector>

struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

/** A connection to the X display, closed with it. */
using DisplayConnection = std::unique_ptr<Display, DisplayCloser>;

/** The children of a window, from the bottom of the stack to the top; none if it cannot be read. */
inline std::vector<Window> ChildrenOf (Display* display, Window window)
{
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;

    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        list.assign (children, children + count);

    if (children != nullptr)
        XFree (children);

    return list;
}

/** The window a window is inside: None for the root, or if it cannot be read. */
inline Window ParentOf (Display* display, Window window)
{
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return None;

    if (children != nullptr)
        XFree (children);

    return parent;
}
