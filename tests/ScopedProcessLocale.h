#pragma once

#include <clocale>
#include <string>

/** Switches the whole process to a locale, as hosts built on GTK or Qt do at
    start-up, and back to the one before when it goes. */
class ScopedProcessLocale
{
public:
    explicit ScopedProcessLocale (const char* name)
        : previous (std::setlocale (LC_ALL, nullptr)),
          switched (std::setlocale (LC_ALL, name) != nullptr)
    {
    }

    ~ScopedProcessLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    /** False when the locale is not installed on this machine. */
    bool Switched() const { return switched; }

    ScopedProcessLocale (const ScopedProcessLocale&) = delete;
    ScopedProcessLocale& operator= (const ScopedProcessLocale&) = delete;

private:
    const std::string previous;
    const bool switched;
};

/** A locale whose decimal separator is a comma; the set-up installs it. */
inline constexpr const char* decimalCommaLocale = "de_DE.UTF-8";
