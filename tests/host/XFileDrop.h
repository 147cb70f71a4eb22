#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Drops files on a plug-in's window as a file manager does, through the X drag and drop
    protocol (XDND): the window is the deepest one below the host's window that takes drops,
    and the files go to the point given in the plug-in's own coordinates. Calls pump while
    it waits for the plug-in's answers; true once the plug-in has taken the drop. */
bool DropFilesOnPluginWindow (unsigned long hostWindow,
                              juce::Point<int> point,
                              const juce::StringArray& files,
                              const std::function<void()>& pump);
