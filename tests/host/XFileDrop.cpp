/*
 * Plays the source side of an XDND drag onto a plug-in's window from a private display connection.
 * DropFilesOnPluginWindow picks the target with DeepestDropTarget and DropVersion, makes a hidden
 * window that owns XdndSelection, and sends XdndEnter and XdndPosition. It then pumps the caller's
 * loop, answering SelectionRequest through AnswerRequest and sending XdndDrop once the data is
 * taken and accepted, until XdndFinished arrives or ten seconds pass.
 */
#include "XFileDrop.h"

#include "XWindowTree.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <optional>

namespace
{
    Atom AtomNamed (Display* display, const char* name)
    {
        return XInternAtom (display, name, False);
    }

    /** The protocol version a window takes drops with, if it takes them. */
    std::optional<long> DropVersion (Display* display, Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;

        // Only the first 32-bit item of XdndAware is read, which is the version the window
        // supports. Without the property there is no data, so the result stays empty.
        if (XGetWindowProperty (display, window, AtomNamed (display, "XdndAware"), 0, 1, False, XA_ATOM,
                                &type, &format, &count, &left, &data) != Success)
            return std::nullopt;

        std::optional<long> version;

        if (data != nullptr && format == 32 && count == 1)
            version = (long) *reinterpret_cast<unsigned long*> (data);

        if (data != nullptr)
            XFree (data);

        return version;
    }

    /** The deepest window below this one (not itself) that takes drops, or None. */
    Window DeepestDropTarget (Display* display, Window window)
    {
        // Depth first, from the bottom of the stack to the top: a descendant that takes drops wins
        // over its ancestor.
        for (const auto child : ChildrenOf (display, window))
        {
            if (const auto found = DeepestDropTarget (display, child); found != None)
                return found;

            if (DropVersion (display, child).has_value())
                return child;
        }

        return None;
    }

    void SendClientMessage (Display* display, Window target, Atom type, long l1, long l2, long l3, long l4, Window source)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        // Every XDND message carries the source window first, and the four values follow in order.
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        // With no event mask the event goes to the client that created the target, and the flush
        // sends it at once.
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }

    /** Gives the requestor the dropped files as a list of URIs. */
    void AnswerRequest (Display* display, const XSelectionRequestEvent& request, const juce::String& uris, Atom uriList)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // A property of None tells the requestor that the target cannot be given, which is the
        // answer for anything but text/uri-list.
        reply.xselection.property = None;

        if (request.target == uriList)
        {
            XChangeProperty (display, request.requestor, request.property, uriList, 8, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (uris.toRawUTF8()), (int) uris.getNumBytesAsUTF8());
            reply.xselection.property = request.property;
        }

        XSendEvent (display, request.requestor, False, NoEventMask, &reply);
        XFlush (display);
    }
} // namespace

bool DropFilesOnPluginWindow (unsigned long hostWindow, juce::Point<int> point, const juce::StringArray& files, const std::function<void()>& pump)
{
    const DisplayConnection connection (XOpenDisplay (nullptr));
    auto* const display = connection.get();

    if (display == nullptr)
        return false;

    const auto target = DeepestDropTarget (display, (Window) hostWindow);
    const auto version = target != None ? DropVersion (display, target) : std::nullopt;

    if (! version.has_value())
        return false;

    const auto root = DefaultRootWindow (display);
    // An unmapped 1x1 window stands for the source; because it owns XdndSelection, the plug-in's
    // requests for the data come to it.
    const auto source = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
    const auto selection = AtomNamed (display, "XdndSelection");
    const auto uriList = AtomNamed (display, "text/uri-list");
    XSetSelectionOwner (display, selection, source, CurrentTime);

    int x = 0, y = 0;
    Window child = None;
    // XdndPosition wants root coordinates, while the point is in the target's.
    XTranslateCoordinates (display, target, root, point.x, point.y, &x, &y, &child);

    juce::StringArray uris;
    for (const auto& file : files)
        uris.add (juce::URL (juce::File (file)).toString (false));

    // The target's version, capped at 5, goes in the top byte: 5 << 24 = 0x05000000. The low bit
    // stays 0, so the uri list is the only type offered.
    SendClientMessage (display, target, AtomNamed (display, "XdndEnter"), std::min (*version, 5L) << 24, (long) uriList, None, None, source);
    // Root x sits in the high 16 bits and y in the low ones: x 300, y 200 gives 0x012C00C8.
    SendClientMessage (display, target, AtomNamed (display, "XdndPosition"), 0, (x << 16) | y, CurrentTime, (long) AtomNamed (display, "XdndActionCopy"), source);

    // The plug-in asks for the files while the pointer moves over it, says whether it
    // takes them, and once they are dropped says that it is done.
    auto answered = false, dropped = false, finished = false;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;

    while (! finished && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        // Lets the plug-in's side run, so it can read these messages and ask for the data.
        pump();

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == SelectionRequest)
            {
                AnswerRequest (display, event.xselectionrequest, uris.joinIntoString ("\r\n") + "\r\n", uriList);
                answered = true;
            }
            else if (event.type == ClientMessage && event.xclient.message_type == AtomNamed (display, "XdndStatus"))
            {
                // A clear bit 0 in the second item means the drop is refused: reading this batch
                // of events stops, and the outer loop waits on until the deadline.
                if ((event.xclient.data.l[1] & 1) == 0)
                    break;

                // XdndDrop is sent only once, after the data has been handed over and the target
                // accepts.
                if (answered && ! dropped)
                {
                    SendClientMessage (display, target, AtomNamed (display, "XdndDrop"), 0, CurrentTime, 0, 0, source);
                    dropped = true;
                }
            }
            else if (event.type == ClientMessage && event.xclient.message_type == AtomNamed (display, "XdndFinished"))
            {
                // An XdndFinished that comes before the drop does not end the wait.
                finished = dropped;
            }
        }

        // The plug-in says it takes the files before it has them: it says so again on the next move.
        if (answered && ! dropped)
            SendClientMessage (display, target, AtomNamed (display, "XdndPosition"), 0, (x << 16) | y, CurrentTime, (long) AtomNamed (display, "XdndActionCopy"), source);
    }

    // True only when the drop was sent and the target reported finishing it.
    XDestroyWindow (display, source);
    return finished;
}
