// Compiled on its own: Xlib's macros (None, Bool, Status) must not reach other files.
#include "XErrors.h"

#include <X11/Xlib.h>

namespace testing_support
{
    void IgnoreXErrors()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
} // namespace testing_support
